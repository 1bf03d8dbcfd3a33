"""Hostile input on the legacy REST port: oversized headers and bodies, a
body that never completes, a flood of pipelined requests and path tricks in
"pid" and "imageName". The service stays up, answers the next client and
touches no file outside its image folders."""
import base64
import hashlib
import time
import urllib.parse

import pytest
from PIL import Image

from legacy import RestClient


def answers(host):
    with RestClient(host.rest_port) as c:
        return c.get("/WebScan/getSerialNumber?pid=alive").data() == "alive"


@pytest.mark.parametrize("first", [
    b"GET /WebScan/getDevices HTTP/1.1\r\nX-Big: " + b"a" * (64 * 1024) + b"\r\n\r\n",
    b"POST /WebScan/setParams HTTP/1.1\r\nContent-Length: 314572800\r\n\r\n",
])
def test_oversized_requests_end_the_connection(legacy_factory, first):
    host = legacy_factory()
    with RestClient(host.rest_port) as c:
        try:
            c.send(first)
        except (BrokenPipeError, ConnectionResetError):
            pass  # closed while the header was still being sent
        assert c.at_end()
    assert answers(host)
    assert "request over the size bounds" in host.log()


def test_body_that_never_completes_is_dropped_without_holding_others(legacy_factory):
    host = legacy_factory(connect={"handshakeTimeoutMs": 700})
    with RestClient(host.rest_port) as stuck:
        stuck.send(b"POST /WebScan/setParams HTTP/1.1\r\nContent-Type: "
                   b"application/x-www-form-urlencoded\r\nContent-Length: 100\r\n\r\npid=x")
        assert answers(host)  # served while the other waits
        started = time.monotonic()
        assert stuck.at_end(timeout=5)
        assert time.monotonic() - started < 3
    # An idle keep-alive connection ends the same way; one in use does not.
    with RestClient(host.rest_port) as c:
        for _ in range(3):
            assert c.get("/WebScan/getSerialNumber?pid=a").data() == "a"
            time.sleep(0.4)
        assert c.at_end(timeout=3)


def test_a_path_cannot_add_lines_to_the_log(legacy_factory):
    host = legacy_factory()
    with RestClient(host.rest_port) as c:
        c.send(b"GET /WebScan/x%0A2026-01-01%2000:00:00.000%20[8]%20forged%0D HTTP/1.1\r\n\r\n")
        assert c.get("/WebScan/getSerialNumber?pid=a").data() == "a"
    assert "path=/WebScan/x%0A2026-01-01 00:00:00.000 [8] forged%0D," in host.log()
    assert not any(line.startswith("2026-01-01") for line in host.log().splitlines())


def test_a_thousand_pipelined_requests_are_answered_in_order(legacy_factory):
    host = legacy_factory()
    with RestClient(host.rest_port) as c:
        c.send(b"".join(f"GET /WebScan/getSerialNumber?pid={i} HTTP/1.1\r\n\r\n".encode()
                        for i in range(1000)))
        assert [c.read_response().data() for _ in range(1000)] == [str(i) for i in range(1000)]


TRAVERSALS = ["../x", "/etc", "a/b", "..", ".", "", "%00", "x" * 300, "../canary.jpg",
              "..%2Fcanary.jpg", "..\\canary.jpg", "../../config"]


def snapshot(root, skip):
    """{path: digest} of every file under root, folders in skip and the
    virtual scanner's own log left out."""
    out = {}
    for path in root.rglob("*"):
        if path.is_file() and path.name != "vscanner.log" and \
                not any(s in path.parents for s in skip):
            out[path] = hashlib.sha256(path.read_bytes()).hexdigest()
    return out


def test_traversal_names_touch_nothing_outside_the_image_folders(legacy_factory):
    host = legacy_factory()
    images = host.documents_dir / "scanhost"
    folder = host.image_folder("p")
    folder.mkdir(parents=True)
    Image.new("RGB", (10, 10), "red").save(folder / "1.jpg", "JPEG")
    (folder / "images.txt").write_text("1.jpg\n")
    canary = host.documents_dir / "canary.jpg"
    Image.new("RGB", (10, 10), "blue").save(canary, "JPEG")
    (host.root / "canary.jpg").write_bytes(canary.read_bytes())
    skip = [images, host.config_dir, host.tmp_dir]
    before = snapshot(host.root, skip)
    page = "data:image/jpeg;base64," + base64.b64encode(canary.read_bytes()).decode()

    with RestClient(host.rest_port) as c:
        for bad in TRAVERSALS:
            q = urllib.parse.quote(bad, safe="%")
            for pid, name in [(bad, "1.jpg"), ("p", bad)]:
                form = {"pid": pid, "imageName": name}
                assert c.get(f"/WebScan/image/getImageByPid?pid={q}").status == 200
                assert c.get(f"/WebScan/getImageByName?pid={q}&imageName={q}").data() == ""
                for file in ("majorPdfFile", "downLoadZipFile", "majorTiffFile", "majorOfdFile"):
                    c.get(f"/WebScan/{file}?pid={q}")
                c.post("/WebScan/image/saveImage", {**form, "image": page})
                c.post("/WebScan/image/split", {**form, "x1": "5"})
                c.post("/WebScan/image/mergeHorizontal", [("pid", pid), ("indexs[]", "0")])
                c.post("/WebScan/image/exchangeImage",
                       [("pid", pid), ("indexs[]", "0"), ("indexs[]", "0")])
                c.post("/WebScan/image/bookSort", {"pid": pid})
                c.post("/WebScan/majorTiff", {"pid": pid})
                c.post("/WebScan/image/deleteImage", form)
            c.post("/WebScan/image/deleteAllImage", {"pid": bad})
        assert c.get("/WebScan/image/getImageByPid?pid=p").data()[0]["imageName"] == "1.jpg"
    assert snapshot(host.root, skip) == before
    assert all(images in p.parents for p in images.rglob("*"))


def test_a_slow_answer_is_not_cut_by_the_request_deadline(legacy_factory):
    host = legacy_factory(connect={"handshakeTimeoutMs": 200})
    folder = host.image_folder("big")
    folder.mkdir(parents=True)
    # Large plain pages: slow to decode and code again, small to send.
    Image.new("RGB", (3000, 3000), "white").save(folder / "1.jpg", "JPEG")
    for i in range(2, 25):
        (folder / f"{i}.jpg").write_bytes((folder / "1.jpg").read_bytes())
    (folder / "images.txt").write_text("".join(f"{i}.jpg\n" for i in range(1, 25)))
    with RestClient(host.rest_port) as c:
        started = time.monotonic()
        r = c.get("/WebScan/image/getImageByPid?pid=big")
        took = time.monotonic() - started
        assert len(r.data()) == 24
        assert c.get("/WebScan/getSerialNumber?pid=after").data() == "after"
    assert took > 0.4, "the answer came sooner than the test needs"
