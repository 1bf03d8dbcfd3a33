#!/usr/bin/python3
"""Pages per second and time to the first page of a 10-page scan as a web page
in headless chromium sees it (the SDK, loaded from the service), with and
without Base64, against the same scan read by a Python WebSocket client in the
same run and the same service.

Usage: /usr/bin/python3 bench/web/sdk_scan_bench.py [--build build-bench] [--runs 5]
(scripts/browser-deps.sh installs puppeteer-core; chromium is Debian's). The
virtual scanner feeds 5 sheets on both sides at unlimited speed, A4 colour at
200 dpi. Medians over the runs; each client scans in turn, so they never
compete for the service.
"""
import argparse
import asyncio
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import websockets

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from benchservice import start_scanhost  # noqa: E402

HERE = Path(__file__).resolve().parent
DEVICE = {"name": "JZ DS-520 USB", "vendor": "JZ Imaging", "model": "DS-520",
          "type": "sheetfed scanner", "speed": 0, "paper": 5}


async def python_runs(port, runs, base64):
    out = []
    async with websockets.connect(f"ws://127.0.0.1:{port}/", max_size=2**28,
                                  ping_interval=None) as ws:
        async def command(func, **args):
            await ws.send(json.dumps({"func": func, **args}))
            while True:
                msg = json.loads(await ws.recv())
                if msg.get("func") == func and "ret" in msg:
                    return msg
        await command("init_device")
        # The device arrives on the scanner layer's own thread.
        while not (await command("get_device_name_list")).get("device_name_list"):
            await asyncio.sleep(0.01)
        reply = await command("open_device")
        if reply["ret"] != 0:
            raise SystemExit(f"python client: {reply}")
        for _ in range(runs):
            started = time.perf_counter()
            first = None
            pages = 0
            reply = await command("start_scan", local_save=not base64, get_base64=base64)
            if reply["ret"] != 0:
                raise SystemExit(f"python client: {reply}")
            while True:
                msg = json.loads(await ws.recv())
                if msg["func"] == "scan_image":
                    pages += 1
                    if first is None:
                        first = (time.perf_counter() - started) * 1000
                    if not base64:
                        os.unlink(msg["image_path"])
                elif msg["func"] == "scan_end":
                    break
            out.append({"firstPageMs": first, "totalMs": (time.perf_counter() - started) * 1000,
                        "pages": pages})
    return out


def chromium_runs(port, runs, base64):
    proc = subprocess.run(["node", str(HERE / "chromium_scan.js"), str(port), str(runs),
                           "1" if base64 else "0"], capture_output=True, text=True, timeout=600)
    if proc.returncode != 0:
        raise SystemExit(f"chromium run failed:\n{proc.stderr}")
    return json.loads(proc.stdout.strip().splitlines()[-1])


def summary(name, runs):
    first = statistics.median(r["firstPageMs"] for r in runs)
    total = statistics.median(r["totalMs"] for r in runs)
    pages = runs[0]["pages"]
    assert all(r["pages"] == pages for r in runs), runs
    print(f"{name:<28} {pages:>3} pages  first page {first:7.1f} ms  "
          f"{pages / total * 1000:6.2f} pages/s  (median of {len(runs)})")
    return pages / total * 1000, first


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build-bench")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        devices = Path(tmp) / "devices.json"
        devices.write_text(json.dumps({"devices": [DEVICE]}))
        proc, port, _ = start_scanhost(args.build, tmp, {"SCANHOST_VSCANNER_DEVICES": str(devices)})
        try:
            for base64 in (True, False):
                label = "Base64" if base64 else "paths only"
                py = summary(f"python, {label}", asyncio.run(python_runs(port, args.runs, base64)))
                js = summary(f"chromium SDK, {label}", chromium_runs(port, args.runs, base64))
                print(f"{'':<28} chromium/python: {js[0] / py[0]:.2f} of the page rate, "
                      f"first page {js[1] - py[1]:+.1f} ms")
        finally:
            proc.terminate()
            proc.wait()


if __name__ == "__main__":
    main()
