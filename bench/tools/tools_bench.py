#!/usr/bin/env python3
"""Image tool costs through the real service: multi-page PDF and TIFF of 20
and 200 A4 pages (ms per page, and the service's peak memory during each
command, which must not grow with the page count), a merge of 10 A4 pages,
and a zip of 200 page files against `zip -0` and `zip -6` of the same files in
the same run.

    bench/tools/tools_bench.py [--build DIR] [--runs N]

The page is one A4 page at 200 dpi scanned from the virtual scanner (JPEG).
Peak memory is the process's VmHWM, reset before each command through
/proc/PID/clear_refs, so each figure is that command's own peak.
"""
import argparse
import json
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench"))
from benchservice import start_scanhost  # noqa: E402
from conftest import WsClient  # noqa: E402


class Service:
    def __init__(self, build, tmp):
        self.proc, self.port, _ = start_scanhost(build, tmp)
        self.ws = WsClient(f"ws://127.0.0.1:{self.port}/", timeout=600)

    def peak_kib(self):
        for line in Path(f"/proc/{self.proc.pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
        return 0

    def run(self, func, **args):
        """(seconds, peak KiB during the command, reply)."""
        Path(f"/proc/{self.proc.pid}/clear_refs").write_text("5")
        start = time.perf_counter()
        reply = self.ws.command(func, **args)
        seconds = time.perf_counter() - start
        if reply["ret"] != 0:
            raise SystemExit(f"{func} failed: {reply}")
        return seconds, self.peak_kib(), reply

    def scan_one_page(self):
        ws = self.ws
        ws.command("init_device")
        ws.wait_event("device_arrive")
        ws.command("open_device")
        params = {"扫描页面": "单面", "分辨率": 200, "纸张尺寸": "A4", "颜色模式": "24位彩色"}
        ws.command("set_device_param",
                   device_param=[{"name": k, "value": v} for k, v in params.items()])
        ws.command("start_scan")
        path = ws.wait_event("scan_image", timeout=60)["image_path"]
        ws.command("stop_scan")  # one page is enough; the rest of the feeder stays
        return Path(path)

    def close(self):
        self.ws.close()
        self.proc.terminate()
        self.proc.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    if not shutil.which("zip"):
        raise SystemExit("the zip command line is needed (Debian package zip)")

    rows = []
    with tempfile.TemporaryDirectory() as tmp:
        service = Service(args.build, tmp)
        try:
            page = service.scan_one_page()
            pages = Path(tmp) / "pages"
            pages.mkdir()
            files = []
            for i in range(200):
                files.append(pages / f"page{i:03}.jpg")
                shutil.copyfile(page, files[-1])
            paths = [str(f) for f in files]
            for fmt in ("pdf", "tif"):
                for count in (20, 200):
                    runs = [service.run("local_make_multi_image", format=fmt, local_save=False,
                                        tiff_compression="jpeg", image_path_list=paths[:count])
                            for _ in range(args.runs)]
                    secs = statistics.median(r[0] for r in runs)
                    peak = max(r[1] for r in runs)
                    rows.append((f"multi-page {fmt}, {count} pages", f"{secs * 1000 / count:.1f} ms/page",
                                 f"peak {peak / 1024:.0f} MiB"))
            runs = [service.run("merge_local_image",
                                local_save=False, mode="vert", image_path_list=paths[:10])
                    for _ in range(args.runs)]
            rows.append(("merge of 10 A4 pages", f"{statistics.median(r[0] for r in runs) * 1000:.0f} ms",
                         f"peak {max(r[1] for r in runs) / 1024:.0f} MiB"))
            # libzip deflates every entry by default, so zip's own deflate is
            # the like-for-like reference; -0 (stored) is the floor.
            zip_times, refs = [], {"-0": [], "-6": []}
            for _ in range(args.runs):
                zip_times.append(service.run("local_make_zip_file", local_save=False,
                                             file_path_list=paths))
                for level, times in refs.items():
                    out = Path(tmp) / "ref.zip"
                    start = time.perf_counter()
                    subprocess.run(["zip", level, "-q", "-j", str(out), *paths], check=True)
                    times.append(time.perf_counter() - start)
                    out.unlink()
            rows.append(("zip of 200 pages", f"{statistics.median(r[0] for r in zip_times) * 1000:.0f} ms",
                         f"peak {max(r[1] for r in zip_times) / 1024:.0f} MiB"))
            for level, times in refs.items():
                rows.append((f"zip {level} of the same files",
                             f"{statistics.median(times) * 1000:.0f} ms", ""))
            size = page.stat().st_size
        finally:
            service.close()
    print(f"A4 page at 200 dpi, JPEG of {size // 1024} KiB; median of {args.runs} runs")
    for row in rows:
        print(f"{row[0]:<32}{row[1]:>14}  {row[2]}")


if __name__ == "__main__":
    main()
