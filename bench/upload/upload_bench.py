#!/usr/bin/env python3
"""Upload throughput: a 50 MiB file sent by scanhost (upload_local_file, over
HTTP as a multipart form and over FTP) against the curl command line doing the
same transfer to the same loopback servers in the same run. Runs alternate
between the two clients; the table shows the median of each.

    bench/upload/upload_bench.py [--mib N] [--runs N] [--build DIR]

The HTTP server is a sink that reads the body and answers 200 (with an early
"100 Continue"), so the measure is the client side, not a form parser; the FTP
server is pyftpdlib writing into a temporary folder.
"""
import argparse
import json
import os
import shutil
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
sys.path.insert(0, str(ROOT / "bench"))
from benchservice import start_scanhost  # noqa: E402
from uploadservers import FtpServer  # noqa: E402
from wsraw import RawClient, masked  # noqa: E402

USER, PASSWORD = "bench", "b@nch:pw"


class SinkServer:
    """HTTP/1.1 POST sink: reads Content-Length bytes, answers 200."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.received = []
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self.handle, args=(conn,), daemon=True).start()

    def handle(self, conn):
        with conn:
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = conn.recv(65536)
                if not chunk:
                    return
                head += chunk
            head, body = head.split(b"\r\n\r\n", 1)
            headers = {k.strip().lower(): v.strip() for k, _, v in
                       (line.partition(b":") for line in head.split(b"\r\n")[1:])}
            if headers.get(b"expect", b"").lower() == b"100-continue":
                conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            left = int(headers.get(b"content-length", b"0")) - len(body)
            buf = bytearray(1 << 20)
            while left > 0:
                n = conn.recv_into(buf, min(left, len(buf)))
                if not n:
                    return
                left -= n
            self.received.append(int(headers.get(b"content-length", b"0")))
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")

    def close(self):
        self.sock.close()


class Service:
    def __init__(self, build, tmp):
        self.proc, self.port, self.log = start_scanhost(build, tmp)
        self.client = RawClient(self.port, timeout=120)
        self.client.open(self.port, key="dGhlIHNhbXBsZSBub25jZQ==")

    def upload(self, **args):
        self.client.send(masked(0x81, json.dumps({"func": "upload_local_file", **args}).encode()))
        while True:
            reply = json.loads(self.client.read_frame()[1])
            if reply.get("func") == "upload_local_file":
                if reply["ret"] != 0:
                    raise SystemExit(f"upload failed: {reply}")
                return

    def close(self):
        self.client.close()
        self.proc.terminate()
        self.proc.wait()
        self.progress_lines = self.log.read_text().count("ulnow=")


def timed(action):
    """Seconds the transfer took: curl's own figure (so its process start does
    not count against it), the command's round trip for scanhost."""
    start = time.perf_counter()
    own = action()
    return own if own is not None else time.perf_counter() - start


def curl(*args):
    done = subprocess.run(["curl", "-s", "-S", "-f", "-o", "/dev/null", "-w", "%{time_total}",
                           *args], check=True, capture_output=True, text=True)
    return float(done.stdout)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mib", type=int, default=50)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--build", default=str(ROOT / "build"))
    args = ap.parse_args()
    if not shutil.which("curl"):
        raise SystemExit("the curl command line is needed (Debian package curl)")

    with tempfile.TemporaryDirectory() as tmp:
        data = Path(tmp) / "page.bin"
        data.write_bytes(os.urandom(args.mib << 20))
        ftp_root = Path(tmp) / "ftp"
        ftp_root.mkdir()
        sink, ftp = SinkServer(), FtpServer(ftp_root, USER, PASSWORD)
        service = Service(args.build, tmp)
        http_url = f"http://127.0.0.1:{sink.port}/upload.cgi"
        ftp_url = f"ftp://127.0.0.1:{ftp.port}/curl.bin"
        cases = {
            ("HTTP form", "scanhost"): lambda: service.upload(
                file_path=str(data), http_host="127.0.0.1", http_port=sink.port),
            ("HTTP form", "curl"): lambda: curl(
                "-F", f"filename=@{data}", "-F", "remote_filename=/page.bin", "-F",
                "submit=Submit", http_url),
            ("FTP", "scanhost"): lambda: service.upload(
                file_path=str(data), upload_mode="ftp", ftp_host="127.0.0.1", ftp_port=ftp.port,
                ftp_user=USER, ftp_password=PASSWORD, remote_file_path="/scanhost.bin"),
            ("FTP", "curl"): lambda: curl("-T", str(data), "--user", f"{USER}:{PASSWORD}",
                                          ftp_url),
        }
        times = {key: [] for key in cases}
        try:
            for action in cases.values():  # warm-up: page cache, first connects
                action()
            for _ in range(args.runs):
                for key, action in cases.items():
                    times[key].append(timed(action))
        finally:
            service.close()
            ftp.close()
            sink.close()
        for name in ("scanhost.bin", "curl.bin"):
            if (ftp_root / name).stat().st_size != data.stat().st_size:
                raise SystemExit(f"FTP upload {name} is incomplete")

    mib = args.mib
    print(f"{args.mib} MiB over loopback, median of {args.runs} runs")
    print(f"{'transfer':<12}{'client':<10}{'MiB/s':>10}{'seconds':>10}")
    for (proto, client), values in times.items():
        med = statistics.median(values)
        print(f"{proto:<12}{client:<10}{mib / med:>10.0f}{med:>10.3f}")
    for proto in ("HTTP form", "FTP"):
        ratio = statistics.median(times[(proto, "curl")]) / statistics.median(
            times[(proto, "scanhost")])
        print(f"{proto}: scanhost/curl rate {ratio:.2f}")
    print(f"progress lines in scanhost's log: {service.progress_lines} for "
          f"{len(cases) // 2 * (args.runs + 1)} uploads")


if __name__ == "__main__":
    main()
