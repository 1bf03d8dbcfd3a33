#!/usr/bin/python3
"""Scan pipeline benchmark: pages per second through scanhost's whole page path.

Usage: build the targets `scanhost` and `scan_page_costs` in a Release build
directory (default build-bench), then run `/usr/bin/python3
bench/scan/scan_pipeline.py [--build DIR] [--pages 300] [--every 50]`. The
script starts the real scanhost in a throw-away sandbox (its own configuration,
documents and temporary folders, a free port, a virtual scanner device at
unlimited speed), connects a WebSocket client, scans N sheets A4 colour at
300 dpi saved as JPEG quality 80, and counts the scan_image events until
scan_end, sampling scanhost's VmRSS/VmHWM every `--every` pages. Around the scan
it runs scan_page_costs twice, which measures, on the same page the virtual
scanner produces, the driver's own page generation and a plain TurboJPEG encode
(the reference). The table gives wall-clock and CPU milliseconds per page; the
host side is the whole path minus the driver's page generation. CPU times are
the steadier figures on a shared machine. Nothing outside the sandbox is
touched; saved pages are deleted as their events arrive.
"""
import argparse
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from wsraw import RawClient, masked  # noqa: E402

DEVICE = "Bench Scanner"
# The driver's defaults match the benchmark's settings, so scan_page_costs,
# which talks to the driver without scanhost, scans the very same page.
SETTINGS = {"纸张尺寸": "A4", "分辨率": 300, "颜色模式": "24位彩色", "扫描页面": "单面"}
QUALITY = 80
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
MIB = 1024.0 * 1024.0
# The resident set may move by allocator noise, never by a page per page: a
# raw A4 colour page at 300 dpi is 26 MB.
FLAT_LIMIT_MIB = 16


def device_file(path, paper):
    device = {"name": DEVICE, "vendor": "JZ Imaging", "model": "DS-520", "type": "sheetfed scanner",
              "speed": 0, "paper": paper, "source": {"paper": "A4"}, "defaults": SETTINGS}
    path.write_text(json.dumps({"devices": [device]}, ensure_ascii=False), encoding="utf-8")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def proc_status(pid):
    """VmRSS and VmHWM of a process, in MiB."""
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0]) / 1024.0
    return values


def cpu_seconds(stat_path):
    """utime + stime of a /proc stat file; a process's own counts its ended threads too."""
    fields = Path(stat_path).read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def thread_cpu(pid, seen):
    """Records in `seen` the CPU seconds of every live thread of a process."""
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            seen[int(task.name)] = cpu_seconds(task / "stat")
        except (FileNotFoundError, ProcessLookupError):
            continue


class Client:
    """JSON commands and events over one WebSocket connection."""

    def __init__(self, port):
        self.raw = RawClient(port, timeout=120)
        self.raw.open(port, key="dGhlIHNhbXBsZSBub25jZQ==")
        self.events = []

    def send(self, obj):
        self.raw.send(masked(0x81, json.dumps(obj, ensure_ascii=False).encode("utf-8")))

    def recv(self):
        while True:
            head, payload = self.raw.read_frame()
            if head[0] & 0x0F == 0x1:
                return json.loads(payload.decode("utf-8"))

    def command(self, func, **args):
        self.send({"func": func, **args})
        while True:
            msg = self.recv()
            if msg.get("func") == func and "ret" in msg:
                if msg["ret"] != 0:
                    raise SystemExit(f"{func} failed: {msg}")
                return msg
            self.events.append(msg)

    def event(self):
        return self.events.pop(0) if self.events else self.recv()

    def wait_event(self, func):
        while True:
            msg = self.event()
            if msg.get("func") == func:
                return msg

    def close(self):
        self.raw.close()


class ScanHost:
    def __init__(self, build, root):
        self.binary = build / "service" / "scanhost"
        self.config = root / "config"
        for d in ("config", "documents", "tmp"):
            (root / d).mkdir()
        self.port = free_port()
        (self.config / "config2.ini").write_text(f"[connect]\nport={self.port}\n")
        self.env = dict(os.environ,
                        SCANHOST_CONFIG_DIR=str(self.config),
                        SCANHOST_DOCUMENTS_DIR=str(root / "documents"),
                        TMPDIR=str(root / "tmp"))
        self.proc = None

    def start(self, devices, control):
        env = dict(self.env, SCANHOST_VSCANNER_DEVICES=str(devices), SCANHOST_VSCANNER_CONTROL=str(control))
        self.proc = subprocess.Popen([str(self.binary)], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        log = self.config / "scanhost.log"
        deadline = time.monotonic() + 20
        while f"open webserver success, port={self.port}" not in (log.read_text(errors="replace")
                                                                  if log.exists() else ""):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise SystemExit(f"scanhost did not start listening on {self.port}")
            time.sleep(0.02)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                return self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                raise SystemExit("scanhost did not stop on SIGTERM")
        return self.proc.returncode if self.proc else None


def scan(host, pages, every):
    """One scan of `pages` sheets; returns its timings and memory samples."""
    client = Client(host.port)
    client.command("init_device", iden="bench")
    client.wait_event("device_arrive")
    client.command("open_device")
    params = {**SETTINGS, "扫描张数": "扫描指定张数", "扫描数量": pages}
    client.command("set_device_param", device_param=[{"name": k, "value": v} for k, v in params.items()])
    client.command("set_global_config", image_format="jpg", image_jpeg_quality=QUALITY)

    pid = host.proc.pid
    before = proc_status(pid)
    # The driver's scan thread ends with the scan, so threads are read while it runs.
    threads_before, threads = {}, {}
    thread_cpu(pid, threads_before)
    cpu_before = cpu_seconds(f"/proc/{pid}/stat")
    samples = []
    images, first_jpeg, funcs = 0, 0, []
    start = time.perf_counter()
    client.command("start_scan", iden="bench")
    first = last = None
    while True:
        ev = client.event()
        funcs.append(ev["func"])
        if ev["func"] == "scan_image":
            last = time.perf_counter()
            first = first or last
            images += 1
            path = Path(ev["image_path"])
            if images == 1:
                first_jpeg = path.stat().st_size
            path.unlink()
            thread_cpu(pid, threads)
            if images % every == 0:
                samples.append((images, proc_status(pid)))
        elif ev["func"] == "scan_info" and ev.get("is_error"):
            raise SystemExit(f"the scan failed: {ev}")
        elif ev["func"] == "scan_end":
            break
    end = time.perf_counter()
    cpu_after = cpu_seconds(f"/proc/{pid}/stat")
    thread_cpu(pid, threads)
    after = proc_status(pid)
    client.command("close_device")
    client.close()
    if images != pages:
        raise SystemExit(f"{images} scan_image events for {pages} sheets")
    return {
        "pages": images,
        "seconds": end - start,
        "steady_seconds": last - first,
        "cpu_seconds": cpu_after - cpu_before,
        "threads": sorted((t - threads_before.get(tid, 0.0) for tid, t in threads.items()), reverse=True),
        "before": before,
        "after": after,
        "samples": samples,
        "first_jpeg_bytes": first_jpeg,
    }


def page_costs(build, devices, control):
    """The benchmarks of scan_page_costs, by name without the BM_ prefix."""
    env = dict(os.environ, SCANHOST_VSCANNER_DEVICES=str(devices), SCANHOST_VSCANNER_CONTROL=str(control))
    out = subprocess.run([str(build / "bench" / "scan_page_costs"), "--benchmark_format=json"],
                         env=env, capture_output=True, text=True, check=True).stdout
    results = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            raise SystemExit(f"{b['name']}: {b.get('error_message')}")
        results[b["name"].split("/")[0].removeprefix("BM_")] = b
    return results


def mean(values):
    values = list(values)
    return sum(values) / len(values)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", type=Path, default=ROOT / "build-bench")
    ap.add_argument("--pages", type=int, default=300, help="sheets to scan (1..500)")
    ap.add_argument("--every", type=int, default=50, help="memory sample interval in pages")
    args = ap.parse_args()
    for target in (args.build / "service" / "scanhost", args.build / "bench" / "scan_page_costs"):
        if not target.exists():
            raise SystemExit(f"{target} is missing: build it first")

    # Unix socket paths are short, so the control socket gets its own folder in /tmp.
    with tempfile.TemporaryDirectory(prefix="scan-bench-") as tmp, \
            tempfile.TemporaryDirectory(prefix="vsc-", dir="/tmp") as short:
        root = Path(tmp)
        devices = root / "devices.json"
        device_file(devices, args.pages + 100)
        control = Path(short) / "ctl"
        # The reference runs before and after the scan, so a change in the
        # machine's load during the run shows in both sides of the ratio.
        costs = [page_costs(args.build, devices, control)]
        host = ScanHost(args.build, root)
        host.start(devices, control)
        try:
            run = scan(host, args.pages, args.every)
        finally:
            rc = host.stop()
        if rc != 0:
            raise SystemExit(f"scanhost exited with {rc}")
        costs.append(page_costs(args.build, devices, control))
    report(run, costs)


def report(run, costs):
    n = run["pages"]
    wall = run["seconds"] * 1000.0 / n
    cpu = run["cpu_seconds"] * 1000.0 / n

    def cost(name, key):
        return mean(c[name][key] for c in costs)

    gen_wall, gen_cpu = cost("DriverPage", "ms_per_page"), cost("DriverPage", "cpu_ms_per_page")
    tj_wall, tj_cpu = cost("TurboJpegEncode", "real_time"), cost("TurboJpegEncode", "cpu_time")
    rows = [
        ("whole page path (scanhost)", wall, cpu),
        ("  page generation (virtual scanner)", gen_wall, gen_cpu),
        ("  host side (whole path - generation)", wall - gen_wall, cpu - gen_cpu),
        ("TurboJPEG encode, same page (reference)", tj_wall, tj_cpu),
        ("TurboJPEG encode + file write", cost("TurboJpegEncodeFile", "real_time"),
         cost("TurboJpegEncodeFile", "cpu_time")),
        ("JzImgFmt_SaveImage outside the service", cost("JzImgFmtSaveJpegFile", "real_time"),
         cost("JzImgFmtSaveJpegFile", "cpu_time")),
    ]
    print(f"Scan pipeline: {n} pages A4 colour 300 dpi, JPEG quality {QUALITY}, "
          f"scan_image events to a connected client")
    print(f"pages/s: {n / run['seconds']:.2f} (start_scan to scan_end, {run['seconds']:.1f} s); "
          f"first to last page {(n - 1) / run['steady_seconds']:.2f} pages/s")
    print()
    print(f"{'per page':<42}{'wall ms':>10}{'CPU ms':>10}")
    for name, w, c in rows:
        print(f"{name:<42}{w:>10.1f}{c:>10.1f}")
    print(f"{'  scanhost threads (CPU ms/page)':<42}{'':>10}"
          + "".join(f"{s * 1000.0 / n:>7.1f}" for s in run["threads"][:3] if s > 0))
    print()
    print(f"{'ratio to the TurboJPEG encode':<42}{'wall':>10}{'CPU':>10}")
    print(f"{'whole page path':<42}{wall / tj_wall:>10.2f}{cpu / tj_cpu:>10.2f}")
    print(f"{'host side (target <= 1.25)':<42}{(wall - gen_wall) / tj_wall:>10.2f}"
          f"{(cpu - gen_cpu) / tj_cpu:>10.2f}")
    tj_bytes = mean(c["TurboJpegEncode"]["jpeg_bytes"] for c in costs)
    print(f"same page check: first scanned JPEG {run['first_jpeg_bytes']} bytes, "
          f"TurboJPEG reference {tj_bytes:.0f} bytes")
    print()
    print(f"{'memory (scanhost)':<20}{'VmRSS MiB':>12}{'VmHWM MiB':>12}")
    print(f"{'before the scan':<20}{run['before']['VmRSS']:>12.1f}{run['before']['VmHWM']:>12.1f}")
    for page, status in run["samples"]:
        print(f"{'page ' + str(page):<20}{status['VmRSS']:>12.1f}{status['VmHWM']:>12.1f}")
    print(f"{'after scan_end':<20}{run['after']['VmRSS']:>12.1f}{run['after']['VmHWM']:>12.1f}")
    if len(run["samples"]) >= 2:
        rss = [s["VmRSS"] for _, s in run["samples"]]
        growth = max(rss) - rss[0]
        verdict = "flat" if growth < FLAT_LIMIT_MIB else "GROWING"
        print(f"VmRSS growth from page {run['samples'][0][0]} on: {growth:+.1f} MiB ({verdict}; "
              f"limit {FLAT_LIMIT_MIB} MiB); peak VmHWM {run['after']['VmHWM']:.1f} MiB")


if __name__ == "__main__":
    main()
