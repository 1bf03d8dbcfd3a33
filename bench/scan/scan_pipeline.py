#!/usr/bin/python3
"""Scan pipeline benchmark: pages per second through scanhost's whole page path.

Usage: build `scanhost` and `scan_page_costs` in a Release build directory
(default build-bench), then run `/usr/bin/python3 bench/scan/scan_pipeline.py
[--build DIR] [--pages 300] [--every 50] [--scans 1] [--profile-pages 60]`. It starts the
real scanhost in a throw-away sandbox (own configuration, documents and
temporary folders, a free port, a virtual scanner at unlimited speed), connects
a WebSocket client, scans the sheets A4 colour 300 dpi as JPEG quality 80 and
counts scan_image events until scan_end, sampling scanhost's VmRSS/VmHWM every
`--every` pages. scan_page_costs runs before and after the scan: a plain
TurboJPEG encode of the very page the virtual scanner produces is the
reference. The scanner draws its pages inside scanhost, on the thread that then
encodes them, so the host side is split out in-process: a second, shorter scan
under perf (when installed) attributes scanhost's CPU samples to the driver's
drawing, the TurboJPEG encode, the rest of the page path and the other threads.
Medians and same-process shares keep the figures steady on a shared machine.
`--scans N` repeats the scan in the same service, which shows how the per-page
work of the other threads grows with the saved-files list.
Saved pages are deleted as their events arrive; nothing outside the sandbox is
touched.
"""
import argparse
import json
import os
import shutil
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
PERF_HZ = 499
# The peak may move by allocator noise, never by a page per page: a raw A4
# colour page at 300 dpi is 26 MB, its JPEG about 0.8 MB.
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


def minor_faults(pid):
    """Page faults served without I/O: each is a page the process touched for the first time."""
    return int(Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[7])


def thread_times(pid):
    """{tid: (seconds on a CPU, seconds waiting for one)} of the live threads of a
    process, from schedstat, which counts in nanoseconds where stat counts ticks."""
    out = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            run, wait, _ = (task / "schedstat").read_text().split()
        except (FileNotFoundError, ProcessLookupError, ValueError):
            continue
        out[int(task.name)] = (int(run) * 1e-9, int(wait) * 1e-9)
    return out


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


class Client:
    """JSON commands and events over one WebSocket connection."""

    def __init__(self, port):
        # The service has one client slot, freed a moment after the previous client left.
        deadline = time.monotonic() + 10
        while True:
            self.raw = RawClient(port, timeout=120)
            try:
                self.raw.open(port, key="dGhlIHNhbXBsZSBub25jZQ==")
                break
            except ConnectionError:
                self.raw.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)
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


def start_profile(pid, path):
    """perf's software clock sampler on scanhost (a VM has no hardware counters);
    DWARF call chains, since release builds keep no frame pointers."""
    return subprocess.Popen(["perf", "record", "-q", "-e", "cpu-clock", "-F", str(PERF_HZ),
                             "--call-graph", "dwarf,16384", "-p", str(pid), "-o", str(path)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stop_profile(perf):
    perf.send_signal(signal.SIGINT)
    perf.wait(timeout=60)


def profile_shares(path):
    """Where scanhost's samples went: the scan thread's page generation
    (vscanner frames), its TurboJPEG encode (any libturbojpeg frame: chains do
    not unwind past TurboJPEG's assembly, so its frames, not the caller's, mark
    it), the rest of its page path (OnPageEvent frames) and the other threads.
    Shares of one process in one time window do not move with the machine's load."""
    done = subprocess.run(["perf", "script", "-i", str(path), "-F", "tid,ip,sym,dso"],
                          capture_output=True, text=True)
    if done.returncode != 0 or not done.stdout.strip():
        print(f"perf recorded nothing usable ({done.stderr.strip()[:200]}); no host-side split", file=sys.stderr)
        return None
    out = done.stdout
    threads = {}
    for block in out.split("\n\n"):
        lines = block.strip().splitlines()
        if len(lines) < 2:
            continue
        chain = lines[1:]
        threads.setdefault(lines[0].strip(), []).append(chain)
    scan_tid = max(threads, key=lambda t: len(threads[t]))
    kinds = {"generation": 0, "turbojpeg": 0, "page path": 0, "unattributed": 0}
    leaves = {}
    for chain in threads[scan_tid]:
        text = "\n".join(chain)
        if "libturbojpeg" in text:
            kind = "turbojpeg"
        elif "OnPageEvent" in text:
            kind = "page path"
            leaf = chain[0].split(None, 1)[1] if len(chain[0].split(None, 1)) > 1 else chain[0]
            leaves[leaf] = leaves.get(leaf, 0) + 1
        elif "vscanner::" in text:
            kind = "generation"
        else:
            kind = "unattributed"
        kinds[kind] += 1
    # The other threads' samples go to the innermost service function on their chain.
    served = {}
    for tid, chains in threads.items():
        if tid == scan_tid:
            continue
        for chain in chains:
            names = [frame.split(None, 1)[-1] for frame in chain]
            name = next((n for n in names if "ver_2::" in n), names[0])
            served[name] = served.get(name, 0) + 1
    kinds["other threads"] = sum(served.values())
    return kinds, sorted(leaves.items(), key=lambda kv: -kv[1])[:5], sorted(served.items(), key=lambda kv: -kv[1])[:5]


def scan(host, pages, every, profile=None):
    """One scan of `pages` sheets; returns its timings and memory samples."""
    client = Client(host.port)
    client.command("init_device", iden="bench")
    client.wait_event("device_arrive")
    client.command("open_device")
    params = {**SETTINGS, "扫描张数": "扫描指定张数", "扫描数量": pages}
    client.command("set_device_param", device_param=[{"name": k, "value": v} for k, v in params.items()])
    client.command("set_global_config", image_format="jpg", image_jpeg_quality=QUALITY)

    pid = host.proc.pid
    perf = start_profile(pid, profile) if profile else None
    before = proc_status(pid)
    samples = []  # (page, VmRSS/VmHWM)
    marks = []    # (wall clock, thread times) at each scan_image event
    first_jpeg = 0
    faults = minor_faults(pid)
    start = time.perf_counter()
    client.command("start_scan", iden="bench")
    while True:
        ev = client.event()
        if ev["func"] == "scan_image":
            # The driver's scan thread ends with the scan, so threads are read while it runs.
            marks.append((time.perf_counter(), thread_times(pid)))
            path = Path(ev["image_path"])
            if len(marks) == 1:
                first_jpeg = path.stat().st_size
            path.unlink()
            if len(marks) % every == 0:
                samples.append((len(marks), proc_status(pid)))
        elif ev["func"] == "scan_info" and ev.get("is_error"):
            raise SystemExit(f"the scan failed: {ev}")
        elif ev["func"] == "scan_end":
            break
    seconds = time.perf_counter() - start
    faults = minor_faults(pid) - faults
    after = proc_status(pid)
    if perf:
        stop_profile(perf)
    client.command("close_device")
    client.close()
    if len(marks) != pages or pages < 3:
        raise SystemExit(f"{len(marks)} scan_image events for {pages} sheets")

    # Per page: from one page's event to the next, so starting the scan does
    # not count. The scan thread may be gone by the time the last event is read.
    seen_first, seen_last = {}, {}
    for _, times in marks:
        for tid, value in times.items():
            seen_first.setdefault(tid, value)
            seen_last[tid] = value
    used = {tid: seen_last[tid][0] - seen_first[tid][0] for tid in seen_last}
    scan_tid = max(used, key=used.get)
    pairs = [(a, b) for a, b in zip(marks, marks[1:]) if scan_tid in a[1] and scan_tid in b[1]]
    scan_pages = len(pairs)
    return {
        "pages": pages,
        "seconds": seconds,
        "wall": median(b[0] - a[0] for a, b in zip(marks, marks[1:])),
        "scan_thread": median(b[1][scan_tid][0] - a[1][scan_tid][0] for a, b in pairs),
        "scan_thread_waits": (seen_last[scan_tid][1] - seen_first[scan_tid][1]) / scan_pages,
        "other_threads": (sum(used.values()) - used[scan_tid]) / (pages - 1),
        "before": before,
        "after": after,
        "samples": samples,
        "first_jpeg_bytes": first_jpeg,
        "faults": faults / pages,
    }


def with_scanhost(build, root, devices, control, work):
    """Runs work(host) on a scanhost in its own sandbox folder; it must exit cleanly."""
    root.mkdir()
    host = ScanHost(build, root)
    host.start(devices, control)
    try:
        result = work(host)
    finally:
        rc = host.stop()
    if rc != 0:
        raise SystemExit(f"scanhost exited with {rc}")
    return result


def page_costs(build, devices, control):
    """Medians of the benchmarks of scan_page_costs, by name without the BM_ prefix."""
    env = dict(os.environ, SCANHOST_VSCANNER_DEVICES=str(devices), SCANHOST_VSCANNER_CONTROL=str(control))
    out = subprocess.run([str(build / "bench" / "scan_page_costs"), "--benchmark_format=json",
                          "--benchmark_report_aggregates_only=true"],
                         env=env, capture_output=True, text=True, check=True).stdout
    results = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            raise SystemExit(f"{b['name']}: {b.get('error_message')}")
        if b["run_type"] == "iteration" or b.get("aggregate_name") == "median":
            results[b["name"].split("/")[0].removeprefix("BM_")] = b
    return results


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", type=Path, default=ROOT / "build-bench")
    ap.add_argument("--pages", type=int, default=300, help="sheets to scan (1..500)")
    ap.add_argument("--every", type=int, default=50, help="memory sample interval in pages")
    ap.add_argument("--scans", type=int, default=1,
                    help="scans of --pages sheets in a row; every page saved stays in the saved-files list")
    ap.add_argument("--profile-pages", type=int, default=60,
                    help="sheets of a second scan recorded with perf for the host-side split (0: none)")
    ap.add_argument("--keep-profile", type=Path, help="where to keep that scan's perf.data for perf report")
    args = ap.parse_args()
    for target in (args.build / "service" / "scanhost", args.build / "bench" / "scan_page_costs"):
        if not target.exists():
            raise SystemExit(f"{target} is missing: build it first")

    # Unix socket paths are short, so the control socket gets its own folder in /tmp.
    with tempfile.TemporaryDirectory(prefix="scan-bench-") as tmp, \
            tempfile.TemporaryDirectory(prefix="vsc-", dir="/tmp") as short:
        root = Path(tmp)
        devices = root / "devices.json"
        device_file(devices, args.pages * args.scans + args.profile_pages)
        control = Path(short) / "ctl"
        # The reference runs before and after the scan, so a change in the
        # machine's load during the run shows in both sides of the ratio.
        costs = [page_costs(args.build, devices, control)]
        runs = with_scanhost(args.build, root / "scans", devices, control,
                             lambda host: [scan(host, args.pages, args.every) for _ in range(max(args.scans, 1))])
        profiled = None
        if args.profile_pages and shutil.which("perf"):
            # A service of its own, so the saved-files list starts empty as in the first scan.
            recording = root / "perf.data"
            profiled = with_scanhost(args.build, root / "profiled", devices, control,
                                     lambda host: scan(host, args.profile_pages, args.profile_pages, recording))
            profiled["shares"] = profile_shares(recording)
            if args.keep_profile and profiled["shares"]:
                shutil.copyfile(recording, args.keep_profile)
        costs.append(page_costs(args.build, devices, control))
    report(runs[0], costs)
    if len(runs) > 1:
        report_repeats(runs)
    if profiled and profiled["shares"]:
        report_profile(profiled, costs)


def report(run, costs):
    n = run["pages"]
    wall = run["wall"] * 1000.0
    cpu = (run["scan_thread"] + run["other_threads"]) * 1000.0

    def cost(name, key):
        return sum(c[name][key] for c in costs) / len(costs)

    tj_wall, tj_cpu = cost("TurboJpegEncode", "real_time"), cost("TurboJpegEncode", "cpu_time")
    rows = [
        ("whole page path (scanhost)", wall, cpu),
        ("TurboJPEG encode, same page (reference)", tj_wall, tj_cpu),
        ("TurboJPEG encode + write to a new file", cost("TurboJpegEncodeFile", "real_time"),
         cost("TurboJpegEncodeFile", "cpu_time")),
        ("JzImgFmt_SaveImage outside the service", cost("JzImgFmtSaveJpegFile", "real_time"),
         cost("JzImgFmtSaveJpegFile", "cpu_time")),
        ("page generation by the driver alone", cost("DriverPage", "ms_per_page"),
         cost("DriverPage", "cpu_ms_per_page")),
    ]
    print(f"Scan pipeline: {n} pages A4 colour 300 dpi, JPEG quality {QUALITY}, "
          f"scan_image events to a connected client")
    print(f"pages/s: {n / run['seconds']:.2f} (start_scan to scan_end, {run['seconds']:.1f} s)")
    print()
    print(f"{'per page (medians)':<44}{'wall ms':>10}{'CPU ms':>10}")
    for name, w, c in rows:
        print(f"{name:<44}{w:>10.1f}{c:>10.1f}")
    print(f"{'whole page path / TurboJPEG reference':<44}{wall / tj_wall:>10.2f}{cpu / tj_cpu:>10.2f}")
    print(f"scanhost per page: scan thread {run['scan_thread'] * 1000.0:.1f} CPU ms (median), other threads "
          f"{run['other_threads'] * 1000.0:.1f} CPU ms, {run['scan_thread_waits'] * 1000.0:.1f} ms waiting "
          f"for a CPU, {run['faults']:.0f} page faults")
    tj_bytes = costs[0]["TurboJpegEncode"]["jpeg_bytes"]
    print(f"same page check: first scanned JPEG {run['first_jpeg_bytes']} bytes, "
          f"TurboJPEG reference {tj_bytes:.0f} bytes")
    print()
    print(f"{'memory (scanhost)':<20}{'VmRSS MiB':>12}{'VmHWM MiB':>12}")
    print(f"{'before the scan':<20}{run['before']['VmRSS']:>12.1f}{run['before']['VmHWM']:>12.1f}")
    for page, status in run["samples"]:
        print(f"{'page ' + str(page):<20}{status['VmRSS']:>12.1f}{status['VmHWM']:>12.1f}")
    print(f"{'after scan_end':<20}{run['after']['VmRSS']:>12.1f}{run['after']['VmHWM']:>12.1f}")
    if run["samples"]:
        # VmRSS depends on whether a page is in flight at the sampling instant;
        # the peak is what has to stay put once the pipeline is full.
        first_page, first = run["samples"][0]
        growth = run["after"]["VmHWM"] - first["VmHWM"]
        rss = [s["VmRSS"] for _, s in run["samples"]]
        verdict = "flat" if growth < FLAT_LIMIT_MIB else "GROWING"
        print(f"peak VmHWM {run['after']['VmHWM']:.1f} MiB, {growth:+.1f} MiB after page {first_page} "
              f"({verdict}; limit {FLAT_LIMIT_MIB} MiB); VmRSS between {min(rss):.1f} and {max(rss):.1f} MiB")



def report_repeats(runs):
    print()
    print(f"{'scans in a row':<20}{'saved before':>14}{'pages/s':>10}{'other threads CPU ms/page':>28}")
    saved = 0
    for i, run in enumerate(runs, 1):
        print(f"{'scan ' + str(i):<20}{saved:>14}{run['pages'] / run['seconds']:>10.2f}"
              f"{run['other_threads'] * 1000.0:>28.2f}")
        saved += run["pages"]


def report_profile(run, costs):
    kinds, leaves, served = run["shares"]
    total, pages = sum(kinds.values()), run["pages"]
    host = kinds["turbojpeg"] + kinds["page path"] + kinds["other threads"]
    per_page = 1000.0 / PERF_HZ / pages
    tj_cpu = sum(c["TurboJpegEncode"]["cpu_time"] for c in costs) / len(costs)
    names = {"generation": "page generation (virtual scanner)", "turbojpeg": "TurboJPEG encode",
             "page path": "rest of the page path", "other threads": "other threads (events, database)",
             "unattributed": "unattributed"}
    print()
    print(f"where scanhost's CPU went: perf over a {pages}-page scan, {total} samples")
    print(f"{'':<44}{'share':>10}{'CPU ms':>10}")
    for kind in ("generation", "turbojpeg", "page path", "other threads", "unattributed"):
        print(f"{'  ' + names[kind]:<44}{100.0 * kinds[kind] / total:>9.1f}%{kinds[kind] * per_page:>10.1f}")
    print(f"{'host side (all but generation)':<44}{'':>10}{host * per_page:>10.1f}")
    print(f"{'host side / TurboJPEG reference (<= 1.25)':<44}{'':>10}{host * per_page / tj_cpu:>10.2f}")
    print(f"{'whole path / TurboJPEG reference':<44}{'':>10}{total * per_page / tj_cpu:>10.2f}")
    if kinds["turbojpeg"]:
        print(f"{'host side / its own TurboJPEG encode':<44}{'':>10}{host / kinds['turbojpeg']:>10.2f}")
    print("rest of the page path, by leaf function:")
    for leaf, count in leaves:
        print(f"  {count * per_page:6.2f} ms  {leaf}")
    print("other threads, by innermost service function:")
    for name, count in served:
        print(f"  {count * per_page:6.2f} ms  {name}")

if __name__ == "__main__":
    main()
