#!/usr/bin/env python3
"""Command round trips over WebSocket: scanhost's get_global_config against a
reference echo server (python3-websockets), driven by the same raw-socket client
on loopback, so the ratio shows what our command path costs.

    bench/v2/ws_roundtrip.py [--count N] [--build DIR]
"""
import argparse
import asyncio
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from wsraw import RawClient, masked  # noqa: E402


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def measure(port, payload, count):
    c = RawClient(port)
    c.open(port, key="dGhlIHNhbXBsZSBub25jZQ==")
    frame = masked(0x81, payload)
    for _ in range(200):  # warm-up
        c.send(frame)
        c.read_frame()
    times = []
    start = time.perf_counter()
    for _ in range(count):
        t0 = time.perf_counter()
        c.send(frame)
        c.read_frame()
        times.append(time.perf_counter() - t0)
    total = time.perf_counter() - start
    c.close()
    times.sort()
    return {
        "rps": count / total,
        "p50_us": times[len(times) // 2] * 1e6,
        "p99_us": times[int(len(times) * 0.99)] * 1e6,
    }


def run_echo_server(port, ready):
    import websockets

    async def echo(ws, _path):
        async for msg in ws:
            await ws.send(msg)

    async def main():
        async with websockets.serve(echo, "127.0.0.1", port, ping_interval=None):
            ready.set()
            await asyncio.Future()

    asyncio.run(main())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--count", type=int, default=5000)
    ap.add_argument("--build", default=str(ROOT / "build"))
    args = ap.parse_args()
    payload = json.dumps({"func": "get_global_config", "iden": "bench"}).encode()

    with tempfile.TemporaryDirectory() as tmp:
        port = free_port()
        cfg = Path(tmp) / "config"
        cfg.mkdir()
        (cfg / "config2.ini").write_text(f"[connect]\nport={port}\n")
        env = dict(os.environ, SCANHOST_CONFIG_DIR=str(cfg), SCANHOST_DOCUMENTS_DIR=tmp, TMPDIR=tmp)
        proc = subprocess.Popen([str(Path(args.build) / "service" / "scanhost")], env=env)
        try:
            deadline = time.time() + 10
            while "open webserver success" not in (cfg / "scanhost.log").read_text() if (cfg / "scanhost.log").exists() else True:
                if time.time() > deadline:
                    raise SystemExit("scanhost did not start")
                time.sleep(0.02)
            ours = measure(port, payload, args.count)
        finally:
            proc.terminate()
            proc.wait()

    echo_port = free_port()
    ready = threading.Event()
    threading.Thread(target=run_echo_server, args=(echo_port, ready), daemon=True).start()
    ready.wait(10)
    ref = measure(echo_port, payload, args.count)

    print(f"{'server':<28}{'round trips/s':>15}{'p50 us':>10}{'p99 us':>10}")
    for name, r in (("scanhost get_global_config", ours), ("websockets echo (reference)", ref)):
        print(f"{name:<28}{r['rps']:>15.0f}{r['p50_us']:>10.1f}{r['p99_us']:>10.1f}")
    print(f"throughput ratio scanhost/reference: {ours['rps'] / ref['rps']:.2f}")


if __name__ == "__main__":
    main()
