#!/usr/bin/env python3
"""/WebScan/getDevices requests per second and latency on one keep-alive
connection, against Python's http.server answering the same fixed body over
HTTP/1.1 in the same run, driven by the same raw-socket client on loopback.

    bench/rest/get_devices.py [--count N] [--build DIR]
"""
import argparse
import http.server
import os
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "bench"))
from benchservice import free_port  # noqa: E402
from legacy import RestClient  # noqa: E402


def measure(port, count):
    c = RestClient(port)
    for _ in range(200):  # warm-up
        c.get("/WebScan/getDevices")
    times = []
    start = time.perf_counter()
    for _ in range(count):
        t0 = time.perf_counter()
        r = c.get("/WebScan/getDevices")
        times.append(time.perf_counter() - t0)
    total = time.perf_counter() - start
    c.close()
    assert r.status == 200
    times.sort()
    return {"rps": count / total, "p50_us": times[len(times) // 2] * 1e6,
            "p99_us": times[int(len(times) * 0.99)] * 1e6, "body": r.body}


def start_reference(body):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # Headers and body leave in one write, without waiting for delayed
        # acknowledgements: the reference is not held back by Nagle.
        disable_nagle_algorithm = True
        wbufsize = 64 * 1024

        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Content-Type", "application/json")
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--count", type=int, default=5000)
    ap.add_argument("--build", default=str(ROOT / "build"))
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        rest, sockio = free_port(), free_port()
        cfg = Path(tmp) / "config"
        cfg.mkdir()
        (cfg / "config.ini").write_text(
            f"[version]\nverNum=1\n[connect]\nrestPort={rest}\nsocketIoPort={sockio}\n")
        env = dict(os.environ, SCANHOST_CONFIG_DIR=str(cfg), SCANHOST_DOCUMENTS_DIR=tmp,
                   TMPDIR=tmp)
        proc = subprocess.Popen([str(Path(args.build) / "service" / "scanhost")], env=env,
                                stderr=subprocess.DEVNULL)
        try:
            log = cfg / "scanhost.log"
            deadline = time.time() + 10
            while not (log.exists() and f"success, port={sockio}" in log.read_text()):
                if time.time() > deadline or proc.poll() is not None:
                    raise SystemExit("scanhost did not start")
                time.sleep(0.02)
            ours = measure(rest, args.count)
        finally:
            proc.terminate()
            proc.wait()

    server = start_reference(ours["body"])
    ref = measure(server.server_address[1], args.count)
    server.shutdown()

    print(f"{'server':<32}{'requests/s':>12}{'p50 us':>10}{'p99 us':>10}")
    for name, r in (("scanhost getDevices", ours), ("python http.server (reference)", ref)):
        print(f"{name:<32}{r['rps']:>12.0f}{r['p50_us']:>10.1f}{r['p99_us']:>10.1f}")
    print(f"throughput ratio scanhost/reference: {ours['rps'] / ref['rps']:.2f}")


if __name__ == "__main__":
    main()
