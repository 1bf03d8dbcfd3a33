"""Black-box fixtures: the real scanhost process in a sandbox, and clients.

Every test gets its own configuration, documents and temporary folders under
pytest's tmp_path and a free port, so tests never touch the user's folders and
never depend on each other. A scanhost that does not exit 0 on SIGTERM (a crash,
a sanitizer report, a hang) fails the test that started it.
"""
import asyncio
import functools
import http.server
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
from pathlib import Path

import pytest
import websockets

from vscanner import VirtualScanner

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("SCANHOST_BUILD_DIR", ROOT / "build"))
SCANHOST = BUILD / "service" / "scanhost"


DEFAULT_DEVICE = {"name": "JZ DS-520 USB", "vendor": "JZ Imaging", "model": "DS-520",
                  "type": "sheetfed scanner", "speed": 0, "paper": 50}


def sanitizer_build():
    """True when the scanhost under test is the sanitizer build (heavy suites skip it)."""
    cache = BUILD / "CMakeCache.txt"
    return cache.exists() and "SCANHOST_SANITIZE:BOOL=ON" in cache.read_text()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write_ini(path, sections):
    """sections: {"section": {"key": value}}"""
    lines = []
    for name, keys in sections.items():
        lines.append(f"[{name}]")
        lines += [f"{k}={v}" for k, v in keys.items()]
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")


class ScanHost:
    def __init__(self, root, port, env, devices=None, config_dir=None):
        self.root = root
        self.config_dir = config_dir or root / "config"
        self.documents_dir = root / "documents"
        self.tmp_dir = root / "tmp"
        for d in (self.config_dir, self.documents_dir, self.tmp_dir):
            d.mkdir(parents=True, exist_ok=True)
        self.port = port
        self.env = env
        self.proc = None
        self.log_offset = 0
        # The virtual scanner: its devices (fast by default, so tests don't
        # wait on a simulated feeder) and its control channel.
        # Unix socket paths are limited to 107 bytes, so it lives in a short folder.
        self.control_path = Path(tempfile.mkdtemp(prefix="vsc-")) / "ctl"
        self.devices_path = root / "devices.json"
        self.devices_path.write_text(json.dumps(
            {"devices": devices if devices is not None else [DEFAULT_DEVICE]}), encoding="utf-8")

    @property
    def log_path(self):
        return self.config_dir / "scanhost.log"

    def log(self):
        try:
            return self.log_path.read_text(encoding="utf-8", errors="replace")
        except FileNotFoundError:
            return ""

    def start(self, wait=True):
        env = dict(os.environ)
        env.update(
            SCANHOST_CONFIG_DIR=str(self.config_dir),
            SCANHOST_DOCUMENTS_DIR=str(self.documents_dir),
            TMPDIR=str(self.tmp_dir),
            SCANHOST_VSCANNER_CONTROL=str(self.control_path),
            SCANHOST_VSCANNER_DEVICES=str(self.devices_path),
            SCANHOST_VSCANNER_LOG=str(self.root / "vscanner.log"),
        )
        # Sanitizer builds: fontconfig's process-lifetime cache is not our leak.
        env.setdefault("LSAN_OPTIONS", f"suppressions={ROOT / 'tests/sanitizers/lsan.supp'}")
        env.update(self.env)
        self.stderr_path = self.root / "stderr.txt"
        self.log_offset = len(self.log())  # lines of an earlier run don't count
        self.proc = subprocess.Popen(
            # Its working folder is the sandbox, so a file it makes there by
            # mistake is seen by the test and never lands in the checkout.
            [str(SCANHOST)], env=env, cwd=self.root, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=open(self.stderr_path, "ab"))
        if wait:
            self.wait_listening()
        return self

    def wait_listening(self, timeout=20):
        # The log line comes after listen(); a probe connection would take the
        # one client slot and race with the test's own client.
        deadline = time.monotonic() + timeout
        want = f"open webserver success, port={self.port}"
        while time.monotonic() < deadline:
            if want in self.log()[self.log_offset:]:
                return
            if self.proc.poll() is not None:
                raise AssertionError(f"scanhost exited with {self.proc.returncode}:\n{self.log()}")
            time.sleep(0.02)
        raise AssertionError(f"scanhost did not listen on {self.port}:\n{self.log()}")

    def wait_log(self, text, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in self.log():
                return
            time.sleep(0.05)
        raise AssertionError(f"log never showed {text!r}:\n{self.log()}")

    def stop(self, sig=signal.SIGTERM, timeout=15):
        """Stops the process and returns its exit code."""
        if self.proc is None:
            return None
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                raise AssertionError("scanhost did not stop on SIGTERM")
        return self.proc.returncode

    def stderr(self):
        return self.stderr_path.read_text(errors="replace") if self.stderr_path.exists() else ""

    def scanner(self):
        return VirtualScanner(str(self.control_path))

    def ws(self, **kw):
        return WsClient(f"ws://127.0.0.1:{self.port}/", **kw)


class WsClient:
    """A synchronous face over the websockets asyncio client.

    command() sends one JSON command and returns its reply; events that arrive
    meanwhile are kept in self.events in arrival order.
    """

    def __init__(self, url, origin=None, timeout=10, max_size=2**28):
        self.loop = asyncio.new_event_loop()
        asyncio.set_event_loop(self.loop)
        self.timeout = timeout
        headers = {"Origin": origin} if origin else None
        self.conn = self.loop.run_until_complete(
            websockets.connect(url, extra_headers=headers, max_size=max_size,
                               ping_interval=None, open_timeout=timeout))
        self.events = []

    def send_text(self, text):
        self.loop.run_until_complete(self.conn.send(text))

    def send(self, obj):
        self.send_text(json.dumps(obj, ensure_ascii=False))

    def recv_text(self, timeout=None):
        return self.loop.run_until_complete(
            asyncio.wait_for(self.conn.recv(), timeout or self.timeout))

    def recv(self, timeout=None):
        return json.loads(self.recv_text(timeout))

    def command(self, func, timeout=None, **args):
        self.send({"func": func, **args})
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no reply to {func}")
            msg = self.recv(left)
            if msg.get("func") == func and "ret" in msg:
                return msg
            self.events.append(msg)

    def wait_event(self, func, timeout=None):
        """Returns the first not yet taken event named func."""
        for i, ev in enumerate(self.events):
            if ev.get("func") == func:
                return self.events.pop(i)
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no {func} event; got {self.events}")
            msg = self.recv(left)
            if msg.get("func") == func:
                return msg
            self.events.append(msg)

    def wait_event_any(self, timeout=None):
        """The next event in arrival order (kept ones first)."""
        if self.events:
            return self.events.pop(0)
        return self.recv(timeout)

    def close(self):
        try:
            self.loop.run_until_complete(self.conn.close())
        finally:
            self.loop.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


@pytest.fixture
def scanhost_factory(tmp_path):
    """Makes sandboxed scanhost instances: factory(config=..., config2=..., env=...).

    config_dir: another configuration folder than <root>/config.

    config/config2: {"section": {"key": value}} written to config.ini/config2.ini
    before start. The port is free and written to config2.ini unless given.
    """
    hosts = []

    def make(config=None, config2=None, env=None, start=True, name=None, devices=None,
             config_dir=None):
        root = tmp_path / (name or f"host{len(hosts)}")
        root.mkdir(parents=True, exist_ok=True)
        port = free_port()
        host = ScanHost(root, port, env or {}, devices, config_dir)
        c2 = {"connect": {"port": port}}
        for section, keys in (config2 or {}).items():
            c2.setdefault(section, {}).update(keys)
        host.port = int(c2["connect"]["port"])
        write_ini(host.config_dir / "config2.ini", c2)
        if config:
            write_ini(host.config_dir / "config.ini", config)
        hosts.append(host)
        return host.start() if start else host

    yield make
    failures = []
    for host in hosts:
        rc = host.stop()
        shutil.rmtree(host.control_path.parent, ignore_errors=True)
        if rc not in (0, None, -signal.SIGKILL):
            failures.append(f"scanhost exited with {rc}\n{host.stderr()[-4000:]}")
    assert not failures, "\n".join(failures)


@pytest.fixture
def legacy_factory(scanhost_factory):
    """Makes sandboxed scanhost instances that speak protocol version 1 on free
    ports: factory(devices=..., connect={...}, start=True). The host gets
    rest_port, sockio_port and image_folder(name)."""

    def make(devices=None, connect=None, start=True):
        rest, sockio = free_port(), free_port()
        keys = {"restPort": rest, "socketIoPort": sockio, **(connect or {})}
        host = scanhost_factory(config={"version": {"verNum": 1}, "connect": keys},
                                devices=devices, start=False)
        host.rest_port, host.sockio_port = rest, sockio
        host.port = sockio  # the second server to open: both listen once it does
        host.image_folder = lambda name: host.documents_dir / "scanhost" / name
        return host.start() if start else host

    return make


@pytest.fixture
def scanhost(scanhost_factory):
    """One running scanhost with default settings."""
    return scanhost_factory()


BROWSER_DIR = ROOT / "tests" / "browser"


@pytest.fixture
def web_pages():
    """Serves tests/browser/pages over HTTP on loopback; yields the base URL
    (an origin the service allows by default)."""
    handler = functools.partial(http.server.SimpleHTTPRequestHandler,
                                directory=str(BROWSER_DIR / "pages"))
    handler.log_message = lambda *a: None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield f"http://127.0.0.1:{server.server_address[1]}"
    server.shutdown()
    server.server_close()


def run_in_browser(scenario, *args, timeout=120):
    """Runs a puppeteer scenario of tests/browser in headless chromium and
    returns the JSON object it printed (scripts/browser-deps.sh installs
    what it needs)."""
    proc = subprocess.run(["node", str(BROWSER_DIR / scenario), *map(str, args)],
                          capture_output=True, text=True, timeout=timeout, cwd=BROWSER_DIR)
    lines = proc.stdout.strip().splitlines()
    result = json.loads(lines[-1]) if lines else {}
    assert proc.returncode == 0 and "error" not in result, (
        f"{scenario} failed ({proc.returncode}): {result.get('error')}\n{proc.stderr[-3000:]}")
    return result
