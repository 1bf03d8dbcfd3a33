"""Scanning over WebSocket on the virtual scanner: events, files, options,
faults, stopping, unplugging and disconnecting mid-scan."""
import base64
import os
import sqlite3
import subprocess
import threading
import time
from pathlib import Path

import pytest

NAME = "JZ DS-520 USB"
SLOW = {"name": "Slow Scanner", "speed": 240, "paper": 500}


def setp(ws, **values):
    r = ws.command("set_device_param",
                   device_param=[{"name": k, "value": v} for k, v in values.items()])
    assert r["ret"] == 0, r
    return r


def open_scanner(ws, **values):
    assert ws.command("init_device", iden="dev")["ret"] == 0
    ws.wait_event("device_arrive")
    assert ws.command("open_device")["ret"] == 0
    # small pages keep the tests quick unless a test asks otherwise
    setp(ws, **{"扫描页面": "单面", "分辨率": 100, "纸张尺寸": "A6", **values})


def collect_scan(ws, timeout=60):
    """Events of one scan, up to and including scan_end."""
    events = []
    while True:
        ev = ws.wait_event_any(timeout)
        events.append(ev)
        if ev["func"] == "scan_end":
            return events


def saved_rows(host):
    db = sqlite3.connect(host.config_dir / "newConfig2.db")
    return [r[0] for r in db.execute("select filename from save_filenames")]


def file_info(path):
    return subprocess.run(["file", "-b", str(path)], capture_output=True, text=True).stdout


def test_colour_a4_page_at_300_dpi(scanhost):
    with scanhost.ws() as ws:
        open_scanner(ws, 纸张尺寸="A4", 分辨率=300, 颜色模式="24位彩色")
        scanhost.scanner().paper(NAME, 2)
        assert ws.command("start_scan", iden="s1")["ret"] == 0
        events = collect_scan(ws)
    funcs = [e["func"] for e in events]
    assert funcs == ["scan_begin", "scan_info", "scan_image", "scan_image", "scan_info", "scan_end"]
    assert all(e["iden"] == "s1" for e in events)
    assert events[1]["is_error"] is False and events[-2]["is_error"] is False
    images = [e for e in events if e["func"] == "scan_image"]
    assert all(list(e) == ["func", "iden", "image_path"] for e in images)
    for e in images:
        info = file_info(e["image_path"])
        assert "JPEG image data" in info and "2480x3508" in info and "density 300x300" in info
    assert saved_rows(scanhost) == [e["image_path"] for e in images]


@pytest.mark.parametrize("mode,expect", [("256级灰度", "2480x3508, components 1"),
                                         ("黑白", "1-bit")])
def test_grey_and_black_and_white_pages(scanhost, mode, expect):
    with scanhost.ws() as ws:
        open_scanner(ws, 纸张尺寸="A4", 分辨率=300, 颜色模式=mode)
        fmt = "jpg" if mode != "黑白" else "png"
        ws.command("set_global_config", image_format=fmt)
        scanhost.scanner().paper(NAME, 1)
        ws.command("start_scan")
        image = [e for e in collect_scan(ws) if e["func"] == "scan_image"][0]
    assert expect in file_info(image["image_path"])


def test_pdf_pages_keep_the_physical_size(scanhost):
    with scanhost.ws() as ws:
        open_scanner(ws, 纸张尺寸="A4", 分辨率=200)
        ws.command("set_global_config", image_format="pdf")
        scanhost.scanner().paper(NAME, 1)
        ws.command("start_scan")
        image = [e for e in collect_scan(ws) if e["func"] == "scan_image"][0]
    out = subprocess.run(["pdfinfo", image["image_path"]], capture_output=True, text=True).stdout
    size = [l for l in out.splitlines() if l.startswith("Page size")][0].split()
    assert abs(float(size[2]) - 595.3) < 1 and abs(float(size[4]) - 841.9) < 1  # A4 in points


def test_base64_without_local_save_leaves_no_file(scanhost):
    with scanhost.ws() as ws:
        open_scanner(ws)
        scanhost.scanner().paper(NAME, 2)
        assert ws.command("start_scan", local_save=False, get_base64=True)["ret"] == 0
        images = [e for e in collect_scan(ws) if e["func"] == "scan_image"]
    assert len(images) == 2
    for e in images:
        assert list(e) == ["func", "image_base64"]
        prefix, data = e["image_base64"].split(",", 1)
        assert prefix == "data:image/jpeg;base64"
        assert base64.b64decode(data)[:2] == b"\xff\xd8"
    assert list(scanhost.tmp_dir.glob("Oskel*")) == []
    assert saved_rows(scanhost) == []


def test_options_read_only_as_booleans(scanhost):
    with scanhost.ws() as ws:
        open_scanner(ws)
        scanhost.scanner().paper(NAME, 1)
        ws.command("start_scan", local_save="false", blank_check=True)
        image = [e for e in collect_scan(ws) if e["func"] == "scan_image"][0]
        assert image["is_blank"] is False and Path(image["image_path"]).exists()
        assert saved_rows(scanhost) == [image["image_path"]]
        scanhost.scanner().paper(NAME, 1)
        ws.command("start_scan", blank_check=False)
        image = [e for e in collect_scan(ws) if e["func"] == "scan_image"][0]
        assert "is_blank" not in image


def test_start_refusals(scanhost_factory):
    host = scanhost_factory(devices=[SLOW])
    with host.ws() as ws:
        assert ws.command("start_scan")["ret"] == -1  # no device open
        assert ws.command("stop_scan")["ret"] == -1
        open_scanner(ws)
        assert ws.command("start_scan", iden="first")["ret"] == 0
        r = ws.command("start_scan", iden="second")
        assert (r["ret"], r["err_info"]) == (-1, "错误")
        # The second start reset the scan fields: later events carry no iden.
        ev = ws.wait_event("scan_image")
        assert "iden" not in ev
        assert ws.command("set_device_param", device_param=[{"name": "分辨率", "value": 200}])["ret"] == -1
        assert ws.command("stop_scan")["ret"] == 0
        host.scanner().empty("Slow Scanner")
        assert ws.command("start_scan")["ret"] == -1
        host.scanner().paper("Slow Scanner", 5)
        host.scanner().cover("Slow Scanner", True)
        assert ws.command("start_scan")["ret"] == -1
        host.scanner().cover("Slow Scanner", False)
        assert ws.command("start_scan")["ret"] == 0


def test_stop_returns_after_the_end_and_the_service_goes_on(scanhost_factory):
    host = scanhost_factory(devices=[SLOW])
    with host.ws() as ws:
        open_scanner(ws)
        assert ws.command("start_scan", iden="s")["ret"] == 0
        ws.wait_event("scan_image")
        assert ws.command("stop_scan")["ret"] == 0
        end = ws.wait_event("scan_end")
        assert ws.command("stop_scan")["ret"] == -1
        # nothing of the stopped scan comes after its end
        with pytest.raises(Exception):
            ws.recv(timeout=0.5)
        assert ws.command("start_scan", iden="again")["ret"] == 0
        assert ws.wait_event("scan_image")["iden"] == "again"
        assert ws.command("stop_scan")["ret"] == 0
        ws.wait_event("scan_end")
    assert "iden" not in end or end["iden"] == "s"


@pytest.mark.parametrize("fault", ["jam", "double_feed", "cover"])
def test_faults_end_with_an_error_and_the_service_keeps_serving(scanhost_factory, fault):
    host = scanhost_factory(devices=[SLOW])
    with host.ws() as ws:
        open_scanner(ws)
        ws.command("start_scan", iden="f")
        ws.wait_event("scan_image")
        scanner = host.scanner()
        {"jam": lambda: scanner.jam("Slow Scanner"),
         "double_feed": lambda: scanner.double_feed("Slow Scanner"),
         "cover": lambda: scanner.cover("Slow Scanner", True)}[fault]()
        events = collect_scan(ws)
        assert events[-2]["func"] == "scan_info" and events[-2]["is_error"] is True
        assert events[-1] == {"func": "scan_end", "iden": "f"}
        if fault == "cover":
            scanner.cover("Slow Scanner", False)
        assert ws.command("get_curr_device_name")["device_name"] == "Slow Scanner"
        host.scanner().paper("Slow Scanner", 1)
        assert ws.command("start_scan")["ret"] == 0
        assert collect_scan(ws)[-2]["is_error"] is False


def test_unplug_mid_scan_stops_it_and_closes_the_device(scanhost_factory):
    host = scanhost_factory(devices=[SLOW])
    with host.ws() as ws:
        open_scanner(ws)
        ws.command("start_scan")
        ws.wait_event("scan_image")
        host.scanner().unplug("Slow Scanner")
        assert ws.wait_event("device_remove")["device_name"] == "Slow Scanner"
        ws.wait_event("scan_end")
        deadline = time.monotonic() + 5
        while ws.command("get_curr_device_name")["ret"] == 0:
            assert time.monotonic() < deadline
            time.sleep(0.05)
        assert ws.command("start_scan")["ret"] == -1


def test_each_page_is_listed_before_its_event_and_in_order(scanhost):
    # Pages that arrive quickly join the saved-files list together, yet none
    # may reach the client before it is stored.
    seen = []
    with scanhost.ws() as ws:
        open_scanner(ws)
        scanhost.scanner().paper(NAME, 12)
        assert ws.command("start_scan")["ret"] == 0
        for ev in iter(lambda: ws.wait_event_any(60), None):
            if ev["func"] == "scan_end":
                break
            if ev["func"] == "scan_image":
                seen.append(ev["image_path"])
                assert saved_rows(scanhost)[:len(seen)] == seen
    assert len(seen) == 12 and saved_rows(scanhost) == seen


def test_disconnect_mid_scan_loses_no_acknowledged_page(scanhost_factory):
    host = scanhost_factory(devices=[SLOW])
    acknowledged = []
    ws = host.ws()
    open_scanner(ws)
    ws.command("start_scan")
    for _ in range(3):
        acknowledged.append(ws.wait_event("scan_image")["image_path"])
    ws.close()  # gone mid-scan: the service stops the scan and closes the device
    time.sleep(0.5)
    with host.ws() as ws:
        assert ws.command("init_device")["ret"] == 0
        ws.wait_event("device_arrive")
        assert ws.command("open_device")["ret"] == 0
        ws.command("start_scan")
        ws.wait_event("scan_image")
        ws.command("stop_scan")
    saved = saved_rows(host)
    for path in acknowledged:
        assert Path(path).exists() and path in saved
    assert all(Path(p).exists() for p in saved)


def unsaved_page_events(host, ws, sheets=2):
    host.scanner().paper(NAME, sheets)
    assert ws.command("start_scan", iden="u")["ret"] == 0
    events = collect_scan(ws)
    assert not [e for e in events if e["func"] == "scan_image"]
    errors = [e for e in events[:-2] if e["func"] == "scan_info" and e["is_error"]]
    assert len(errors) == sheets and all(e["iden"] == "u" for e in errors)
    return errors


def test_a_page_that_cannot_be_written_is_reported(scanhost, tmp_path):
    blocker = tmp_path / "file"
    blocker.write_text("a file where the save folder should be")
    with scanhost.ws() as ws:
        open_scanner(ws)
        r = ws.command("set_global_config", file_save_path=str(blocker / "pages"),
                       image_format="png")
        assert r["ret"] == 0
        errors = unsaved_page_events(scanhost, ws)
    assert [e["info"] for e in errors] == ["图像未能保存：Not a directory"] * 2
    assert f"scanned page could not be saved, folder={blocker}/pages/, format=png" in scanhost.log()


@pytest.mark.skipif(os.geteuid() != 0, reason="mounting a small file system needs root")
def test_a_page_on_a_full_file_system_is_reported(scanhost, tmp_path):
    full = tmp_path / "full"
    full.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(full)], check=True)
    try:
        fd = os.open(full / "filler", os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(fd, b"\0" * 4096):  # fill it up
                pass
        except OSError:
            pass
        os.close(fd)
        with scanhost.ws() as ws:
            open_scanner(ws)
            assert ws.command("set_global_config", file_save_path=str(full))["ret"] == 0
            errors = unsaved_page_events(scanhost, ws)
        assert [e["info"] for e in errors] == ["图像未能保存：No space left on device"] * 2
        assert sorted(p.name for p in full.iterdir()) == ["filler"]
    finally:
        subprocess.run(["umount", "-l", str(full)], check=True)
