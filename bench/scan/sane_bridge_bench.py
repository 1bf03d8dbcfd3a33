#!/usr/bin/python3
"""SANE bridge benchmark: pages per second from SANE's `test` backend through
scanhost (SCANHOST_DRIVER=sane) against scanimage on the same device writing
PNM, with the same options, in the same run.

Usage: `/usr/bin/python3 bench/scan/sane_bridge_bench.py [--build build-bench]
[--rounds 3] [--dpi 300]`. Both sides scan the test backend's feeder (ten pages
per batch) in colour, A6 (105 x 148 mm), its colour test picture; scanhost
saves its pages as BMP, the cheapest file it writes (scanimage writes PNM).
Rounds alternate between the two and the median batch time counts. Everything
runs in a throw-away folder.
"""
import argparse
import os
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
            ours, theirs = [], []
            scan_scanhost(ws)  # warm-up: caches, first file writes
            for _ in range(args.rounds):
                ours.append(scan_scanhost(ws))
                theirs.append(scan_scanimage(config, out, args.dpi))
            ws.close()
        finally:
            proc.terminate()
            proc.wait()
    ours.sort()
    theirs.sort()
    rate_ours = PAGES / ours[len(ours) // 2]
    rate_theirs = PAGES / theirs[len(theirs) // 2]
    print(f"A6 colour {args.dpi} dpi, {PAGES}-page feeder batches, median of {args.rounds}")
    print(f"  scanhost over the SANE bridge (BMP pages): {rate_ours:7.1f} pages/s")
    print(f"  scanimage on the test device (PNM pages):  {rate_theirs:7.1f} pages/s")
    print(f"  ratio: {rate_ours / rate_theirs:.2f} (target >= 0.9)")


if __name__ == "__main__":
    main()
