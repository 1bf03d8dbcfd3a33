"""Uploads over HTTP forms and FTP against real servers on loopback."""
import base64
import io
import os
import socket
import threading
import time
from pathlib import Path

import pytest
from PIL import Image

from uploadservers import FormServer, FtpServer, Listener

PASSWORD = "p@ss:w/o%rd x"
JPEG = b"\xff\xd8\xff\xe0" + bytes(range(256)) * 4 + b"\xff\xd9"


@pytest.fixture
def form_server():
    server = FormServer()
    yield server
    server.close()


@pytest.fixture
def ftp_server(tmp_path):
    root = tmp_path / "ftp-root"
    anonymous = tmp_path / "ftp-anonymous"
    root.mkdir()
    anonymous.mkdir()
    server = FtpServer(root, "scan user", PASSWORD, anonymous_root=anonymous)
    server.root, server.anonymous = root, anonymous
    yield server
    server.close()


@pytest.fixture
def page(tmp_path):
    path = tmp_path / "page1.jpg"
    path.write_bytes(JPEG)
    return path


def http_args(server, **extra):
    return {"http_host": "127.0.0.1", "http_port": server.port, **extra}


def ftp_args(server, **extra):
    return {"upload_mode": "ftp", "ftp_host": "127.0.0.1", "ftp_port": server.port,
            "ftp_user": "scan user", "ftp_password": PASSWORD, **extra}


def temp_files(host):
    return sorted(p.name for p in host.tmp_dir.iterdir())


def test_http_form_from_each_source(scanhost, form_server, page):
    data_url = "data:image/jpeg;base64," + base64.b64encode(JPEG).decode()
    remote = "/目录 a/#1?%.jpg"
    with scanhost.ws() as ws:
        r = ws.command("upload_local_file", iden="a", file_path=str(page), **http_args(form_server))
        assert (r["func"], r["iden"], r["ret"]) == ("upload_local_file", "a", 0)
        assert "err_info" not in r
        r = ws.command("upload_image_base64", image_base64=data_url, remote_file_path=remote,
                       **http_args(form_server, http_path="/cgi/in box.cgi?token=a%20b&x=1"))
        assert r["ret"] == 0
    local, inline = form_server.requests
    assert local.path == "/upload.cgi"
    assert [p.name for p in local.parts] == ["filename", "remote_filename", "submit"]
    assert local.part("filename").data == JPEG
    assert local.part("filename").filename == "page1.jpg"
    assert local.part("filename").content_type == "image/jpeg"
    assert local.part("remote_filename").data == b"/page1.jpg"
    assert local.part("submit").data == b"Submit"

    assert inline.path == "/cgi/in%20box.cgi?token=a%20b&x=1"
    assert inline.part("filename").data == JPEG
    assert inline.part("filename").filename.endswith(".jpg")
    assert inline.part("remote_filename").data == remote.encode()
    assert temp_files(scanhost) == []  # the decoded copy is gone


@pytest.mark.parametrize("status", [404, 500])
def test_any_http_answer_counts_as_sent(scanhost, form_server, page, status):
    form_server.set_status(status)
    with scanhost.ws() as ws:
        assert ws.command("upload_local_file", file_path=str(page),
                          **http_args(form_server))["ret"] == 0
    assert len(form_server.requests) == 1


def test_ftp_creates_folders_and_keeps_names(scanhost, ftp_server, page):
    remote = "/新 文件夹/sub dir/扫描 #1?%41.jpg"
    with scanhost.ws() as ws:
        assert ws.command("upload_local_file", file_path=str(page), remote_file_path=remote,
                          **ftp_args(ftp_server))["ret"] == 0
        # No remote path: the local file's name at the top of the login folder.
        assert ws.command("upload_local_file", file_path=str(page),
                          **ftp_args(ftp_server))["ret"] == 0
        # A user without a password logs in anonymously, as without credentials.
        assert ws.command("upload_local_file", file_path=str(page), remote_file_path="/anon.jpg",
                          **ftp_args(ftp_server, ftp_password=""))["ret"] == 0
        wrong = ws.command("upload_local_file", file_path=str(page), remote_file_path="/no.jpg",
                           **ftp_args(ftp_server, ftp_password=PASSWORD + "!"))
        assert (wrong["ret"], wrong["err_info"]) == (-1, "错误")
    assert (ftp_server.root / "新 文件夹" / "sub dir" / "扫描 #1?%41.jpg").read_bytes() == JPEG
    assert (ftp_server.root / "page1.jpg").read_bytes() == JPEG
    assert (ftp_server.anonymous / "anon.jpg").read_bytes() == JPEG
    assert ftp_server.logins() == ["scan user", "scan user", "anonymous", "scan user"]
    # Neither the log, the error stream nor a reply may show the password.
    scanhost.stop()
    for text in (scanhost.log(), scanhost.stderr(), str(wrong)):
        assert PASSWORD not in text and "w/o%rd" not in text
    assert "ulnow=" in scanhost.log()


REFUSED = [
    ("upload_local_file", {"remote_file_path": ""}),
    ("upload_local_file", {"upload_mode": "HTTP"}),
    ("upload_local_file", {"upload_mode": "smb"}),
    ("upload_local_file", {"file_path": "/no/such/file.jpg"}),
    ("upload_local_file", {"file_path": "/tmp"}),
    ("upload_local_file", {"file_path": ""}),
    ("upload_local_file", {"http_port": 0}),
    ("upload_image_base64", {"image_base64": "data:image/jpeg;base64,@@@"}),
    ("upload_image_base64", {}),
]


def test_refused_requests_send_nothing(scanhost, form_server, page, tmp_path):
    os.mkfifo(tmp_path / "pipe.jpg")  # opening it for reading would wait for a writer
    with scanhost.ws(timeout=5) as ws:
        r = ws.command("upload_local_file", file_path=str(tmp_path / "pipe.jpg"),
                       **http_args(form_server))
        assert r["ret"] == -1
        for func, args in REFUSED:
            r = ws.command(func, **{"file_path": str(page), **http_args(form_server), **args})
            assert (r["ret"], r["err_info"]) == (-1, "错误"), (func, args)
    assert form_server.requests == []
    assert temp_files(scanhost) == []


def test_unreachable_servers_fail_within_the_connect_timeout(scanhost, page):
    closed = Listener()
    closed_port = closed.port
    closed.close()
    # A backlog of 0 still queues one connection; once it is full the
    # kernel drops further handshakes, as a host that never answers does.
    full = Listener(backlog=0)
    fillers = []
    for _ in range(3):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", full.port))
        fillers.append(s)
    time.sleep(0.2)
    try:
        with scanhost.ws() as ws:
            for port in (closed_port, full.port):
                started = time.monotonic()
                r = ws.command("upload_local_file", file_path=str(page), http_host="127.0.0.1",
                               http_port=port, timeout=15)
                elapsed = time.monotonic() - started
                assert r["ret"] == -1
                assert elapsed < 3.5, (port, elapsed)
            assert elapsed > 1.5  # the silent one waited for the time-out
    finally:
        for s in fillers:
            s.close()
        full.close()


def test_stalled_transfer_ends_and_service_goes_on(scanhost_factory, tmp_path):
    host = scanhost_factory(config={"connect": {"uploadStallSeconds": 1}})
    big = tmp_path / "big.bin"
    big.write_bytes(b"\0" * (16 << 20))
    stalled = socket.socket()
    stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    stalled.bind(("127.0.0.1", 0))
    stalled.listen(1)
    taken = []
    threading.Thread(target=lambda: taken.append(stalled.accept()), daemon=True).start()
    try:
        with host.ws() as ws:
            started = time.monotonic()
            r = ws.command("upload_local_file", file_path=str(big), http_host="127.0.0.1",
                           http_port=stalled.getsockname()[1], timeout=30)
            elapsed = time.monotonic() - started
            assert r["ret"] == -1
            assert 0.9 < elapsed < 10
            assert ws.command("get_global_config")["ret"] == 0
    finally:
        for conn, _ in taken:
            conn.close()
        stalled.close()


HOSTILE_HTTP_HOSTS = [
    "evil.example@127.0.0.1", "127.0.0.1/../x", "127.0.0.1:{port}#", "127.0.0.1:{port}/x?",
    "127.0.0.1\nHost: evil.example", "user:pw@127.0.0.1:{port}",
]


def test_hostile_http_hosts_cannot_move_the_upload(scanhost, form_server, page):
    with scanhost.ws() as ws:
        for http_host in HOSTILE_HTTP_HOSTS:
            r = ws.command("upload_local_file", file_path=str(page),
                           http_host=http_host.format(port=form_server.port),
                           http_port=form_server.port)
            assert r["ret"] == -1, http_host
    assert form_server.requests == []


def test_hostile_ftp_users_cannot_move_or_add_commands(scanhost, ftp_server, page):
    decoy = Listener(backlog=8)
    victim = ftp_server.root / "keep.txt"
    victim.write_text("keep")
    users = [f"x@127.0.0.1:{decoy.port}/", "scan user\r\nDELE keep.txt", "scan user\nDELE keep.txt"]
    try:
        with scanhost.ws() as ws:
            for user in users:
                r = ws.command("upload_local_file", file_path=str(page),
                               remote_file_path="/x.jpg", **ftp_args(ftp_server, ftp_user=user))
                assert r["ret"] == -1, user
            r = ws.command("upload_local_file", file_path=str(page),
                           remote_file_path="/a\r\nDELE keep.txt", **ftp_args(ftp_server))
            assert r["ret"] == -1
        assert decoy.pending() == 0
    finally:
        decoy.close()
    assert victim.exists()
    assert not (ftp_server.root / "x.jpg").exists()
    assert all(cmd != "DELE" for _, cmd, _ in ftp_server.commands)
    # The odd user name reached the right server as a name; the line breaks
    # were refused before connecting; the odd path only after logging in.
    assert ftp_server.logins() == [f"x@127.0.0.1:{decoy.port}/", "scan user"]


def test_upload_image_sends_the_stored_image_by_index(scanhost, form_server, ftp_server):
    stored = []
    for fmt in ("JPEG", "PNG"):
        out = io.BytesIO()
        Image.new("RGB", (5, 3), (1, 2, 3)).save(out, fmt)
        stored.append(out.getvalue())
    with scanhost.ws() as ws:
        for data, kind in zip(stored, ("jpeg", "png")):
            url = f"data:image/{kind};base64," + base64.b64encode(data).decode()
            assert ws.command("insert_image", image_base64=url)["ret"] == 0
        assert ws.command("upload_image", image_index=1, **http_args(form_server))["ret"] == 0
        assert ws.command("upload_image", image_index=1, remote_file_path="/b/c.png",
                          **ftp_args(ftp_server))["ret"] == 0
        for index in (2, -1):
            r = ws.command("upload_image", image_index=index, **http_args(form_server))
            assert (r["ret"], r["err_info"]) == (-1, "错误")
    [sent] = form_server.requests
    assert sent.part("filename").data == stored[1]
    assert sent.part("filename").filename.endswith(".png")
    assert sent.part("remote_filename").data == b"/" + sent.part("filename").filename.encode()
    assert (ftp_server.root / "b" / "c.png").read_bytes() == stored[1]
    assert temp_files(scanhost) == []
