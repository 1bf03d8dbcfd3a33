#!/usr/bin/python3
"""SANE bridge benchmark: pages per second from SANE's `test` backend through
scanhost (SCANHOST_DRIVER=sane) against scanimage on the same device writing
PNM, with the same options, in the same run.

Usage: `/usr/bin/python3 bench/scan/sane_bridge_bench.py [--build build-bench]
[--rounds 3] [--dpi 300]`. Both sides scan the test backend's feeder (ten pages
per batch) in colour, A6 (105 x 148 mm), its colour test picture; scanhost
saves its pages as BMP, the cheapest file it writes (scanimage writes PNM).
The driver on its own is measured too: the same batches through the driver
contract (libscanner-sane.so called directly, pages taken as events and
dropped), which shows what the bridge costs and what scanhost's page path
(copy, encode, write, list) adds. Rounds alternate between the three and the
median batch time counts. Everything runs in a throw-away folder.
"""
import argparse
import ctypes
import json
import os
import threading
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "bench"))
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from benchservice import start_scanhost  # noqa: E402
from conftest import WsClient  # noqa: E402

PAGES = 10  # the test backend's feeder


def scan_scanhost(ws):
    start = time.monotonic()
    assert ws.command("start_scan", timeout=300)["ret"] == 0
    pages = 0
    while True:
        ev = ws.wait_event_any(300)
        if ev["func"] == "scan_image":
            pages += 1
            os.unlink(ev["image_path"])
        elif ev["func"] == "scan_end":
            break
    assert pages == PAGES, pages
    return time.monotonic() - start


def scan_scanimage(config, out, dpi):
    env = dict(os.environ, SANE_CONFIG_DIR=str(config))
    start = time.monotonic()
    subprocess.run(["scanimage", "-d", "test:0", "--mode", "Color", "--resolution", str(dpi),
                    "--source", "Automatic Document Feeder", "--test-picture", "Color pattern",
                    "-x", "105", "-y", "148", f"--batch={out}/p%d.pnm", "--format=pnm"],
                   env=env, check=True, capture_output=True)
    elapsed = time.monotonic() - start
    assert len(list(out.iterdir())) == PAGES
    for f in out.iterdir():
        f.unlink()
    return elapsed


class DriverOnly:
    """The bridge through the driver contract, without a host."""

    CALLBACK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p,
                                ctypes.c_void_p, ctypes.c_void_p)

    def __init__(self, library, params):
        self.lib = ctypes.CDLL(str(library))
        self.done = threading.Event()
        self.pages = 0
        self.callback = self.CALLBACK(self.event)
        assert self.lib.jz_scanner_initialize(self.callback, None) == 0
        self.handle = ctypes.c_void_p()
        resource = ctypes.create_string_buffer(128)
        assert self.lib.jz_scanner_open(ctypes.byref(self.handle), b"test:0", 0, None, None,
                                        None, resource) == 0
        titles = self.titles()
        for title, value in params.items():
            if isinstance(value, int):
                data, size = ctypes.c_int32(value), 4
            else:
                data = ctypes.create_string_buffer(value.encode(), 64)
                size = 64
            result = self.lib.jz_scanner_set_parameter(self.handle, titles[title],
                                                       ctypes.byref(data), size)
            assert result in (0, 0x105, 0x106), (title, hex(result))

    def event(self, handle, event, data, length, param):
        if event == 10:
            self.pages += 1
        elif event == 11:
            self.done.set()
        return 0

    def titles(self):
        count = ctypes.c_uint(0)
        self.lib.jz_scanner_get_parameter(self.handle, 0, None, ctypes.byref(count))
        found = {}
        for n in range(1, count.value):
            size = ctypes.c_uint(0)
            self.lib.jz_scanner_get_parameter(self.handle, n, None, ctypes.byref(size))
            text = ctypes.create_string_buffer(size.value)
            self.lib.jz_scanner_get_parameter(self.handle, n, text, ctypes.byref(size))
            found.setdefault(json.loads(text.value.decode())["title"], n)
        return found

    def scan(self):
        self.pages = 0
        self.done.clear()
        start = time.monotonic()
        assert self.lib.jz_scanner_start(self.handle, None, -1) == 0
        assert self.done.wait(300)
        assert self.pages == PAGES, self.pages
        return time.monotonic() - start

    def close(self):
        self.lib.jz_scanner_close(self.handle, 1)
        self.lib.jz_scanner_uninitialize()


def rate(times):
    times = sorted(times)
    return PAGES / times[len(times) // 2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT / "build-bench"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--dpi", type=int, default=300)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        config = tmp / "sane.d"
        config.mkdir()
        (config / "dll.conf").write_text("test\n")
        (config / "test.conf").write_text("number_of_devices 1\n")
        out = tmp / "pnm"
        out.mkdir()
        os.environ.update(SCANHOST_DRIVER="sane", SANE_CONFIG_DIR=str(config),
                          SCANHOST_SANE_RESCAN_MS="0")
        proc, port, _ = start_scanhost(args.build, tmp)
        try:
            ws = WsClient(f"ws://127.0.0.1:{port}/", timeout=60)
            assert ws.command("init_device")["ret"] == 0
            ws.wait_event("device_arrive")
            assert ws.command("open_device", device_name="test:0")["ret"] == 0
            assert ws.command("set_global_config", image_format="bmp")["ret"] == 0
            params = {"颜色模式": "24位彩色", "分辨率": args.dpi, "扫描页面": "单面",
                      "Select the test picture": "Color pattern", "纸张尺寸": "A6"}
            r = ws.command("set_device_param",
                           device_param=[{"name": k, "value": v} for k, v in params.items()])
            assert r["ret"] == 0, r
            driver = DriverOnly(Path(args.build) / "platform" / "scanner" / "libscanner-sane.so",
                                params)
            ours, driver_only, theirs = [], [], []
            scan_scanhost(ws)  # warm-up: caches, first file writes
            for _ in range(args.rounds):
                ours.append(scan_scanhost(ws))
                driver_only.append(driver.scan())
                theirs.append(scan_scanimage(config, out, args.dpi))
            driver.close()
            ws.close()
        finally:
            proc.terminate()
            proc.wait()
    scanimage = rate(theirs)
    print(f"A6 colour {args.dpi} dpi, {PAGES}-page feeder batches, median of {args.rounds}")
    print(f"  scanimage on the test device (PNM pages):  {scanimage:7.1f} pages/s")
    print(f"  scanhost over the SANE bridge (BMP pages): {rate(ours):7.1f} pages/s, "
          f"ratio {rate(ours) / scanimage:.2f} (target >= 0.9)")
    print(f"  the bridge alone (pages as events):        {rate(driver_only):7.1f} pages/s, "
          f"ratio {rate(driver_only) / scanimage:.2f}")


if __name__ == "__main__":
    main()
