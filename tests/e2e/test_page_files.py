"""Files of scanned pages after a crash: never a cut-off page under a page's
name."""
import os
import signal
import subprocess
import time

from test_scanning import open_scanner

MANY = {"name": "JZ DS-520 USB", "speed": 0, "paper": 50}


def complete_tiff(path):
    run = subprocess.run(["tiffinfo", "-D", str(path)], capture_output=True, text=True)
    return run.returncode == 0 and "Image Width: 2480" in run.stdout and not run.stderr


def test_sigkill_during_a_page_write_leaves_only_complete_pages(scanhost_factory):
    host = scanhost_factory(devices=[MANY])
    ws = host.ws()
    open_scanner(ws, 纸张尺寸="A4", 分辨率=300, 颜色模式="24位彩色")
    # A TIFF page is written strip by strip while it is coded: the write
    # takes long enough to be caught in the middle.
    ws.command("set_global_config", image_format="tif", image_tiff_compression="lzw")
    folder = host.documents_dir / "scanhost"
    assert ws.command("start_scan")["ret"] == 0
    ws.wait_event("scan_image", timeout=30)
    known = set(os.listdir(folder))
    deadline = time.monotonic() + 30
    while not set(os.listdir(folder)) - known:  # the next page's write has begun
        assert time.monotonic() < deadline, "no second page"
        time.sleep(0.001)
    host.proc.send_signal(signal.SIGKILL)
    host.proc.wait()
    try:
        ws.close()
    except Exception:  # the peer is gone; nothing to close cleanly
        pass
    pages = sorted(folder.glob("Oskel*"))
    assert pages
    assert [p.name for p in pages if not complete_tiff(p)] == []
