"""The legacy REST endpoints under /WebScan/ against the real process
(protocol version 1, virtual scanner): replies byte for byte where the
format is fixed, parameters, folder operations and packs, and requests that
get no answer at all."""
import base64
import configparser
import io
import json
import subprocess
import zipfile

import pytest
from PIL import Image

from conftest import DEFAULT_DEVICE
from legacy import FORM, RestClient, SocketIoClient, data_url_image, form

DEVICE = DEFAULT_DEVICE["name"]


def stored_section(host, device=DEVICE):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(host.config_dir / "config1.ini", encoding="utf-8")
    return dict(parser[device])


def make_folder(host, pid, pages):
    """pages: [(name, (w, h), colour)]; listed in the given order."""
    folder = host.image_folder(pid)
    folder.mkdir(parents=True, exist_ok=True)
    for name, size, colour in pages:
        Image.new("RGB", size, colour).save(folder / name, "JPEG")
    (folder / "images.txt").write_text("".join(f"{n}\n" for n, _, _ in pages))
    return folder


def listed(folder):
    return (folder / "images.txt").read_text().split()


@pytest.fixture
def host(legacy_factory):
    h = legacy_factory()
    # The device opens after the servers do: wait until getVersionInfo names it.
    with RestClient(h.rest_port) as c:
        for _ in range(200):
            if c.call("POST", "/WebScan/getVersionInfo").data() == DEVICE:
                break
    return h


def test_get_devices_and_device_replies_are_exact(host):
    with RestClient(host.rest_port) as c:
        r = c.get("/WebScan/getDevices")
        assert r.status_line == "HTTP/1.1 200 OK"
        assert r.header("Content-Type") == "application/json"
        assert r.body == b'{"code":200, "msg":null, "data":["JZ DS-520 USB"]}'
        assert c.call("POST", "/WebScan/getVersionInfo").body == \
            b'{"code":200, "msg":null, "data":"JZ DS-520 USB"}'
        assert c.get("/WebScan/getLastBatch").data() == DEVICE
        assert c.get("/WebScan/getSerialNumber?pid=abc").data() == "abc"
        assert c.post("/WebScan/image/resetPatchIndex", {}).data() == "success"
        # Not a form, and still answered.
        assert c.call("POST", "/WebScan/image/resetPatchIndex").data() == "success"


def test_get_devices_in_backend_order_and_empty_while_scanning(legacy_factory):
    slow = {"name": "Slow One", "speed": 6, "paper": 3}
    host = legacy_factory(devices=[slow, {"name": "Second"}])
    with RestClient(host.rest_port) as c, SocketIoClient(host.sockio_port) as s:
        s.open()
        assert c.get("/WebScan/getDevices").data() == ["Slow One", "Second"]
        for _ in range(200):
            if c.call("POST", "/WebScan/getVersionInfo").data() == "Slow One":
                break
        s.emit("scan", "{}")
        for _ in range(100):  # the scan starts on the service thread
            if c.get("/WebScan/getDevices").data() == []:
                break
        assert c.get("/WebScan/getDevices").data() == []
        s.emit("scan", "{}")  # a second scan while one runs
        assert s.wait_event("error") == ["error", "scan error"]
        assert c.call("POST", "/WebScan/getVersionInfo").data() == ""
        params = c.get("/WebScan/getParams").data()
        assert params["device"] is None and params["resolution"] == 200
        s.emit("stop")
        assert s.wait_event("success") == ["success", "stop scan success!"]
        assert c.get("/WebScan/getDevices").data() == ["Slow One", "Second"]


def test_get_params_members_in_order(host):
    with RestClient(host.rest_port) as c:
        body = c.get("/WebScan/getParams?pid=x").body.decode()
    assert body.startswith('{"code":200, "msg":null, "data":{"device":"JZ DS-520 USB", '
                           '"autofeeder":true, ')
    assert body.endswith('"ftpPort":21, "ftpMode":2}}}')
    data = json.loads(body)["data"]
    assert list(data) == ["device", "autofeeder", "pixel", "white", "discardBlankThre", "single",
                          "format", "resolution", "orentation", "paperType", "splitImage",
                          "noiseDetachEnable", "noiseDetach", "upload"]
    assert list(data["upload"]) == ["uploadMode", "httpUrl", "fileName", "httpMethod", "header",
                                    "param", "ftpUrl", "ftpPath", "ftpUser", "ftpPassword",
                                    "ftpPort", "ftpMode"]


@pytest.mark.parametrize("params, expect", [
    # Members not given are zeroed, the upload fields keep their defaults.
    ({"autofeeder": True}, {"autofeeder": "1", "pixel": "0", "resolution": "0", "format": "",
                            "paperType": "", "noiseDetach": "0", "uploadMode": "2",
                            "ftpPath": "/images", "ftpPort": "21", "ftpMode": "2"}),
    ({"upload": {"ftpPath": "scans", "ftpPort": "2121"}},
     {"ftpPath": "/scans", "ftpPort": "2121", "uploadMode": "0", "ftpMode": "0"}),
    ({"resolution": "300", "pixel": "2", "device": "Other"}, {"resolution": "300", "pixel": "0"}),
    ({"upload": "not an object", "format": 7}, {"ftpPath": "/images", "format": ""}),
])
def test_set_params_reads_members_as_given(host, params, expect):
    with RestClient(host.rest_port) as c:
        r = c.post("/WebScan/setParams", {"pid": "x", "params": json.dumps(params)})
    assert r.body == b'{"code":200, "msg":null, "data":""}'
    stored = stored_section(host)
    bools = {"1": {"1", "true"}, "0": {"0", "false"}}
    for key, value in expect.items():
        assert stored[key] in bools.get(value, {value}), (key, stored[key])
    assert "Other" not in json.dumps(stored)  # "device" is never read


@pytest.mark.parametrize("first", [
    b"GET /WebScan/downLoadZip?pid=x HTTP/1.1\r\n\r\n",             # a form endpoint without a form
    b"GET /webscan/getDevices HTTP/1.1\r\n\r\n",                    # letter case
    b"GET /WebScan/getDevices/ HTTP/1.1\r\n\r\n",
    b"PUT /WebScan/getDevices HTTP/1.1\r\n\r\n",
    b"OPTIONS /WebScan/getDevices HTTP/1.1\r\n\r\n",
    b"GET /WebScan/getDevices\r\n\r\n",                             # no version: nothing to answer with
    b"POST /WebScan/setParams HTTP/1.1\r\nContent-Type: application/json\r\n"
    b"Content-Length: 2\r\n\r\n{}",
])
def test_requests_that_get_no_answer_leave_the_connection_open(host, first):
    with RestClient(host.rest_port) as c:
        c.send(first)
        assert c.silent()
        assert c.get("/WebScan/getDevices").data() == [DEVICE]


def test_upload_image_with_unparsable_form_data_fails_with_201(host):
    with RestClient(host.rest_port) as c:
        r = c.post("/WebScan/uploadImage", {"formDataString": "{not json"})
    assert r.status == 200
    assert r.body == b'{"code":201, "msg":"uploadImage failed", "data":"fail"}'


def test_file_endpoint_without_pages_sends_an_empty_response(host):
    with RestClient(host.rest_port) as c:
        r = c.get("/WebScan/majorPdfFile?pid=nothing")
        assert r.status_line == "HTTP/1.1 200 OK"
        assert r.headers == [("Content-Length", "0")] and r.body == b""
        assert c.get("/WebScan/getSerialNumber?pid=next").data() == "next"


def test_folder_operations(host):
    folder = make_folder(host, "batch", [("1.jpg", (40, 30), "red"), ("2.jpg", (20, 30), "blue"),
                                         ("10.jpg", (50, 60), "green")])
    with RestClient(host.rest_port) as c:
        items = c.get("/WebScan/image/getImageByPid?pid=batch").data()
        assert [i["imageName"] for i in items] == ["1.jpg", "2.jpg", "10.jpg"]
        assert data_url_image(items[2]["src"]).size == (50, 60)
        url = c.get("/WebScan/getImageByName?pid=batch&imageName=2.jpg").data()
        assert data_url_image(url).size == (20, 30)
        assert c.get("/WebScan/getImageByName?pid=batch&imageName=9.jpg").data() == ""

        # Only the exact text "false" means vertical.
        for flag, size in [("False", (60, 30)), ("", (60, 30)), ("false", (40, 60))]:
            merged = c.post("/WebScan/image/mergeHorizontal",
                            [("pid", "batch"), ("isHorizontal", flag), ("indexs[]", "0"),
                             ("indexs[]", " +1x")]).data()
            assert data_url_image(merged["src"]).size == size, flag
            assert (folder / merged["imageName"]).exists()
        nothing = c.post("/WebScan/image/mergeHorizontal", {"pid": "batch"}).data()
        assert nothing == {"imageName": "", "src": ""}

        parts = c.post("/WebScan/image/split", {"pid": "batch", "imageName": "10.jpg",
                                                "x1": "20", "y1": "0", "x2": "q"}).data()
        assert list(parts) == ["oneSrc", "oneName", "twoSrc", "twoName"]
        assert data_url_image(parts["oneSrc"]).size == (20, 60)
        assert data_url_image(parts["twoSrc"]).size == (30, 60)
        none = c.post("/WebScan/image/split", {"pid": "batch", "imageName": "10.jpg",
                                               "x1": "0"}).data()
        assert none == {"oneSrc": "", "oneName": "", "twoSrc": "", "twoName": ""}

        base = ["1.jpg", "2.jpg", "10.jpg"]
        assert listed(folder)[:3] == base
        swap = c.post("/WebScan/image/exchangeImage",
                      [("pid", "batch"), ("indexs[]", "0"), ("indexs[]", "2")])
        assert swap.data() == "success"
        assert listed(folder)[:3] == ["10.jpg", "2.jpg", "1.jpg"]
        c.post("/WebScan/image/exchangeImage", [("pid", "batch"), ("indexs[]", "0")])
        assert listed(folder)[:3] == ["10.jpg", "2.jpg", "1.jpg"]  # one index: nothing

        names = [i["imageName"] for i in c.post("/WebScan/image/bookSort", {"pid": "batch"}).data()]
        assert names[:3] == base and names == sorted(names, key=lambda n: int(n.split(".")[0]))

        green = Image.new("RGB", (7, 9), "green")
        out = io.BytesIO()
        green.save(out, "JPEG")
        image = "data:image/jpeg;base64," + base64.b64encode(out.getvalue()).decode()
        assert c.post("/WebScan/image/saveImage", {"pid": "batch", "imageName": "2.jpg",
                                                   "image": image}).data() == "success"
        assert Image.open(folder / "2.jpg").size == (7, 9)

        assert c.post("/WebScan/image/deleteImage",
                      {"pid": "batch", "imageName": "2.jpg"}).data() == "success"
        assert "2.jpg" not in listed(folder) and not (folder / "2.jpg").exists()
        assert c.post("/WebScan/image/deleteAllImage", {"pid": "batch"}).data() == "success"
        assert c.get("/WebScan/image/getImageByPid?pid=batch").data() == []


def test_packs_as_base64_and_as_files(host):
    make_folder(host, "docs", [("1.jpg", (40, 30), "red"), ("2.jpg", (20, 30), "blue")])
    fds = json.dumps({"pid": "docs", "isAuto": True})
    with RestClient(host.rest_port) as c:
        texts = {
            "pdf": c.post("/WebScan/majorPdf", {"formDataString": fds}).data(),
            "ofd": c.post("/WebScan/majorOfd", {"formDataString": fds}).data(),
            "tiff": c.post("/WebScan/majorTiff", {"pid": "docs"}).data(),
            "zip": c.call("GET", "/WebScan/downLoadZip", form({"pid": "docs"}),
                          {"Content-Type": FORM}).data(),
        }
        files = {kind: c.get(f"/WebScan/{path}?pid=docs")
                 for kind, path in [("pdf", "majorPdfFile"), ("ofd", "majorOfdFile"),
                                    ("tiff", "majorTiffFile"), ("zip", "downLoadZipFile")]}
    magic = {"pdf": b"%PDF", "ofd": b"PK", "tiff": b"II*\0", "zip": b"PK"}
    types = {"pdf": "application/pdf", "ofd": "application/zip", "tiff": "application/x-tif",
             "zip": "application/zip"}
    for kind, text in texts.items():
        assert base64.b64decode(text).startswith(magic[kind]), kind
        assert files[kind].body.startswith(magic[kind]), kind
        assert files[kind].header("Content-Type") == types[kind]
    assert sorted(zipfile.ZipFile(io.BytesIO(files["zip"].body)).namelist()) == ["1.jpg", "2.jpg"]


def test_curl_as_a_web_developer_uses_it(host):
    base = f"http://127.0.0.1:{host.rest_port}/WebScan"

    def curl(*args):
        out = subprocess.run(["curl", "-s", "--max-time", "10", *args], capture_output=True,
                             check=True)
        return json.loads(out.stdout)

    assert curl(f"{base}/getDevices")["data"] == [DEVICE]
    assert curl(f"{base}/getSerialNumber?pid=a%20b")["data"] == "a b"
    # curl -d sends the form content type; + stays +, %2B is decoded.
    assert curl("-d", "pid=x&params={\"pixel\":2,\"format\":\"a+b%2B\"}",
                f"{base}/setParams")["code"] == 200
    assert stored_section(host)["format"] == "a+b+"


@pytest.mark.parametrize("origin, allowed, expect", [
    (None, None, (200, None)),
    ("http://localhost:8080", None, (200, "http://localhost:8080")),
    ("https://example.com", None, (403, None)),
    ("null", None, (403, None)),
    ("null", "null", (200, "null")),
    ("https://app.example.com", "https://app.example.com", (200, "https://app.example.com")),
])
def test_origin_check_and_cors_answer(legacy_factory, origin, allowed, expect):
    host = legacy_factory(connect={"allowedOrigins": allowed} if allowed else None)
    with RestClient(host.rest_port) as c:
        r = c.get("/WebScan/getSerialNumber?pid=p", headers={"Origin": origin} if origin else {})
        assert (r.status, r.header("Access-Control-Allow-Origin")) == expect
        if r.status == 200:
            assert r.header("Vary") == ("Origin" if origin else None)
        else:
            assert c.at_end()


def test_host_check(host):
    with RestClient(host.rest_port) as c:
        assert c.get("/WebScan/getDevices", headers={"Host": "evil.example:80"}).status == 403
