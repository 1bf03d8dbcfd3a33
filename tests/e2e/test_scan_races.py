"""Repeated start/stop and unplug-during-scan cycles: no deadlock, no crash, no
lost event, and no acknowledged page missing. Run them under the sanitizer
build (scripts/test.sh --sanitize) to catch races and memory errors too."""
import sqlite3
import time
from pathlib import Path

FAST = {"name": "Fast Scanner", "speed": 0, "paper": 100000}


def open_fast_scanner(ws):
    assert ws.command("init_device")["ret"] == 0
    ws.wait_event("device_arrive")
    assert ws.command("open_device")["ret"] == 0
    r = ws.command("set_device_param", device_param=[
        {"name": "扫描页面", "value": "单面"}, {"name": "分辨率", "value": 100},
        {"name": "纸张尺寸", "value": "A6"}])
    assert r["ret"] == 0


def test_start_stop_cycles(scanhost_factory):
    host = scanhost_factory(devices=[FAST])
    acknowledged = []
    with host.ws(timeout=30) as ws:
        open_fast_scanner(ws)
        for cycle in range(200):
            assert ws.command("start_scan", iden=f"c{cycle}")["ret"] == 0, cycle
            if cycle % 2:
                time.sleep(0.002 * (cycle % 7))
            assert ws.command("stop_scan")["ret"] == 0, cycle
            # Exactly one end per scan, and it comes.
            end = ws.wait_event("scan_end")
            assert end.get("iden") in (None, f"c{cycle}")
            acknowledged += [e["image_path"] for e in ws.events if e["func"] == "scan_image"]
            ws.events.clear()
        assert ws.command("get_curr_device_name")["ret"] == 0
    db = sqlite3.connect(host.config_dir / "newConfig2.db")
    saved = {r[0] for r in db.execute("select filename from save_filenames")}
    for path in acknowledged:
        assert Path(path).exists() and path in saved


def test_unplug_during_scan_cycles(scanhost_factory):
    host = scanhost_factory(devices=[FAST])
    scanner = host.scanner()
    with host.ws(timeout=30) as ws:
        open_fast_scanner(ws)
        for cycle in range(40):
            assert ws.command("start_scan")["ret"] == 0, cycle
            if cycle % 2:
                ws.wait_event("scan_image")
            scanner.unplug("Fast Scanner")
            assert ws.wait_event("device_remove")["device_name"] == "Fast Scanner"
            ws.wait_event("scan_end")
            deadline = time.monotonic() + 10
            while ws.command("get_curr_device_name")["ret"] == 0:
                assert time.monotonic() < deadline, cycle
                time.sleep(0.01)
            scanner.plug(FAST)
            ws.wait_event("device_arrive")
            assert ws.command("open_device", device_name="Fast Scanner")["ret"] == 0, cycle
            ws.events.clear()


def test_late_end_of_a_stopped_scan_leaves_the_next_scan_running(scanhost_factory):
    # stop_scan and start_scan sent back to back: the stopped scan's end
    # reaches the service after the new scan started and must not end it.
    host = scanhost_factory(devices=[{"name": "Paced", "speed": 600, "paper": 100000}])
    with host.ws(timeout=30) as ws:
        open_fast_scanner(ws)
        for cycle in range(8):
            assert ws.command("start_scan", iden="first")["ret"] == 0
            ws.wait_event("scan_image")
            ws.send({"func": "stop_scan"})
            assert ws.command("start_scan", iden="second")["ret"] == 0, cycle
            ws.events.clear()
            ws.wait_event("scan_image", timeout=5)  # the second scan delivers pages
            assert ws.command("stop_scan")["ret"] == 0, cycle
            ws.wait_event("scan_end")
            ws.events.clear()
