"""Local file commands, data URLs and the saved-files list."""
import base64
import os
import re
import socket
import sqlite3
import struct
import subprocess
import zlib
from pathlib import Path

import pytest

from conftest import SCANHOST


def tiny_png():
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"\x00\xff\x00\x00" + b"\x00\x00\x00\xff"  # two rows of one RGB pixel
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 2, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def bmp(width, height):
    """An uncompressed 24-bit BMP (rows of a multiple of 4 bytes)."""
    pixels = width * 3 * height
    head = b"BM" + struct.pack("<IHHI", 54 + pixels, 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, pixels, 2835, 2835, 0, 0)
    return head + info + b"\x80" * pixels


def data_url(prefix, data):
    return prefix + base64.b64encode(data).decode()


def saved_rows(host):
    db = sqlite3.connect(host.config_dir / "newConfig2.db")
    return [r[0] for r in db.execute("select filename from save_filenames")]


def test_save_then_delete_a_png_data_url(scanhost):
    png = tiny_png()
    with scanhost.ws() as ws:
        r = ws.command("save_local_image", image_base64=data_url("data:image/png;base64,", png))
        assert r["ret"] == 0
        path = Path(r["image_path"])
        assert path.suffix == ".png" and path.read_bytes() == png
        assert path.parent == Path(ws.command("get_global_config")["file_save_path"])
        assert re.fullmatch(r"Oskel\d{17}\.png", path.name)
        assert saved_rows(scanhost) == [str(path)]
        assert ws.command("load_local_image", image_path=str(path))["image_base64"] == \
            data_url("data:image/png;base64,", png)
        assert ws.command("delete_local_file", file_path=str(path))["ret"] == 0
        assert not path.exists() and saved_rows(scanhost) == []
        r = ws.command("delete_local_file", file_path=str(path))
        assert (r["ret"], r["err_info"]) == (-1, "错误")


@pytest.mark.parametrize("text", ["no comma here", "data:image/png;base64,", "data:image/png;base64,@@@@"])
def test_save_refuses_bad_data_urls_and_leaves_no_file(scanhost, text):
    with scanhost.ws() as ws:
        r = ws.command("save_local_image", image_base64=text)
        assert r["ret"] == -1 and "image_path" not in r
    save_dir = scanhost.documents_dir / "scanhost"
    assert not save_dir.exists() or list(save_dir.iterdir()) == []


def test_unknown_prefix_is_written_as_jpg_and_random_names(scanhost):
    with scanhost.ws() as ws:
        ws.command("set_global_config", file_name_mode="random", file_name_prefix="p_")
        r = ws.command("save_local_image", image_base64=data_url("data:image/gif;base64,", b"GIF89a"))
        path = Path(r["image_path"])
        assert path.suffix == ".jpg" and path.read_bytes() == b"GIF89a"
        assert re.fullmatch(r"p_[0-9a-f-]{36}\.jpg", path.name)


def test_files_not_written_by_the_service_cannot_be_deleted(scanhost, tmp_path):
    victim = tmp_path / "keep.txt"
    victim.write_text("mine")
    with scanhost.ws() as ws:
        assert ws.command("delete_local_file", file_path=str(victim))["ret"] == -1
        assert ws.command("delete_local_file")["ret"] == -1
    assert victim.exists()


def test_load_local_image_refusals(scanhost, tmp_path):
    (tmp_path / "empty.png").write_bytes(b"")
    (tmp_path / "text.png").write_text("not an image")
    with scanhost.ws() as ws:
        for p in ("empty.png", "text.png", "missing.png"):
            r = ws.command("load_local_image", image_path=str(tmp_path / p))
            assert r["ret"] == -1 and "image_base64" not in r


def test_load_local_image_opens_regular_files_only(scanhost, tmp_path):
    os.mkfifo(tmp_path / "pipe.png")  # opening it for reading would wait for a writer
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(str(tmp_path / "sock.png"))
    (tmp_path / "dir.png").mkdir()
    (tmp_path / "real.png").write_bytes(tiny_png())
    (tmp_path / "link.png").symlink_to(tmp_path / "real.png")
    with scanhost.ws(timeout=5) as ws:
        for p in ("pipe.png", "sock.png", "dir.png", "/dev/zero", "/dev/null"):
            r = ws.command("load_local_image", image_path=str(tmp_path / p))
            assert r["ret"] == -1 and "image_base64" not in r, p
        r = ws.command("load_local_image", image_path=str(tmp_path / "link.png"))
        assert r["image_base64"] == data_url("data:image/png;base64,", tiny_png())
    listener.close()


def peak_rss_kib(pid):
    status = Path(f"/proc/{pid}/status").read_text()
    return int(re.search(r"VmHWM:\s+(\d+) kB", status).group(1))


def sanitized():
    out = subprocess.run(["ldd", str(SCANHOST)], capture_output=True, text=True).stdout
    return "libasan" in out


@pytest.mark.skipif(sanitized(), reason="the sanitizer's allocator keeps freed memory back; "
                    "peak memory is checked in the normal build")
def test_load_local_image_holds_the_file_about_once(scanhost, tmp_path):
    big = tmp_path / "big.bmp"
    big.write_bytes(bmp(2048, 4096))  # 24 MiB
    size = big.stat().st_size
    with scanhost.ws(max_size=2**26) as ws:
        assert ws.command("get_global_config")["ret"] == 0
        before = peak_rss_kib(scanhost.proc.pid)
        r = ws.command("load_local_image", image_path=str(big), timeout=30)
        grown = peak_rss_kib(scanhost.proc.pid) - before
    assert len(r["image_base64"]) == len("data:image/bmp;base64,") + 4 * ((size + 2) // 3)
    # The reply text is 4/3 of the file; it and the send queue's copy of it
    # (a slow reader's bytes wait there), and nothing else of that size.
    assert grown * 1024 < 3 * size, grown


def test_clear_deletes_only_listed_files_and_restart_prunes(scanhost):
    png = tiny_png()
    with scanhost.ws() as ws:
        paths = [Path(ws.command("save_local_image",
                                 image_base64=data_url("data:image/png;base64,", png))["image_path"])
                 for _ in range(3)]
    other = paths[0].parent / "other.txt"
    other.write_text("not ours")
    paths[1].unlink()  # removed behind the service's back
    assert scanhost.stop() == 0
    scanhost.start()
    assert saved_rows(scanhost) == [str(paths[0]), str(paths[2])]
    with scanhost.ws() as ws:
        assert ws.command("clear_global_file_save_path")["ret"] == 0
    assert not paths[0].exists() and not paths[2].exists()
    assert other.exists() and saved_rows(scanhost) == []
