"""Connection layer under pressure: descriptor shortage, idle and competing
connections, clients that do not read, and the closing handshake."""
import json
import os
import resource
import signal
import socket
import subprocess
import time

import pytest

from conftest import DEFAULT_DEVICE, SCANHOST
from wsraw import RawClient, masked


def open_descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def serves_a_client(host, within):
    deadline = time.monotonic() + within
    while True:
        try:
            with host.ws(timeout=2) as ws:
                return ws.command("get_global_config")["ret"] == 0
        except Exception:
            if time.monotonic() > deadline:
                return False
            time.sleep(0.1)


def sanitizer_build():
    listing = subprocess.run(["ldd", str(SCANHOST)], capture_output=True, text=True).stdout
    return "libasan.so" in listing


# UBSan checks object types through a cache and, on a miss, probes memory
# with a pipe, which a process out of descriptors cannot open: every such
# check would be reported as a bad object. The normal build runs it.
@pytest.mark.skipif(sanitizer_build(), reason="UBSan needs descriptors for its type checks")
def test_descriptor_shortage_in_accept_is_logged_and_accepting_goes_on(scanhost):
    pid = scanhost.proc.pid
    soft, hard = resource.prlimit(pid, resource.RLIMIT_NOFILE)
    # Room for two more descriptors, then a burst of twenty connections.
    resource.prlimit(pid, resource.RLIMIT_NOFILE, (open_descriptors(pid) + 2, hard))
    burst = []
    try:
        for _ in range(20):
            s = socket.socket()
            s.setblocking(False)  # the backlog fills while accept cannot take them
            s.connect_ex(("127.0.0.1", scanhost.port))
            burst.append(s)
        scanhost.wait_log("accept failed", timeout=5)
    finally:
        for s in burst:
            s.close()
        resource.prlimit(pid, resource.RLIMIT_NOFILE, (soft, hard))
    assert serves_a_client(scanhost, within=10)


def test_idle_connections_neither_hold_the_client_slot_nor_stay_open(scanhost_factory):
    host = scanhost_factory(config={"connect": {"handshakeTimeoutMs": 600}})
    idle = [socket.create_connection(("127.0.0.1", host.port), timeout=5) for _ in range(3)]
    partial = RawClient(host.port)
    partial.send(b"GET / HTTP/1.1\r\n")  # never finishes its request
    time.sleep(0.1)
    with host.ws() as ws:  # served at once, beside the idle ones
        assert ws.command("get_global_config")["ret"] == 0
        started = time.monotonic()
        assert partial.at_end(timeout=3)
        for s in idle:
            s.settimeout(3)
            assert s.recv(1) == b""
        assert time.monotonic() - started < 2
        assert ws.command("get_global_config")["ret"] == 0  # the client stays
    host.wait_log("sent no complete request in time")


def test_second_client_is_told_another_is_connected_and_the_first_goes_on(scanhost):
    first = scanhost.ws()
    second = RawClient(scanhost.port)
    assert second.open(scanhost.port).startswith("HTTP/1.1 101")
    assert second.read_close() == (1013, "another client is connected")
    second.send(masked(0x88, b"\x03\xf5"))
    assert second.at_end()
    scanhost.wait_log("another client is connected")
    assert first.command("get_global_config")["ret"] == 0
    first.close()
    assert serves_a_client(scanhost, within=5)


def test_close_from_the_client_is_answered_with_its_code(scanhost):
    c = RawClient(scanhost.port)
    c.open(scanhost.port)
    c.send(masked(0x88, b"\x03\xe8bye"))
    assert c.read_close() == (1000, "")
    assert c.at_end()
    assert serves_a_client(scanhost, within=5)


def test_stopping_the_service_sends_going_away(scanhost):
    c = RawClient(scanhost.port)
    c.open(scanhost.port)
    c.send(masked(0x81, b'{"func":"get_global_config"}'))
    c.read_frame()
    scanhost.proc.send_signal(signal.SIGTERM)
    assert c.read_close()[0] == 1001
    c.send(masked(0x88, b"\x03\xe9"))
    assert scanhost.proc.wait(timeout=5) == 0


@pytest.mark.parametrize("limit", [{"sendTimeoutMs": 500}, {"sendQueueMiB": 1}])
def test_client_that_never_reads_is_disconnected_and_sigterm_still_works(scanhost_factory, limit):
    host = scanhost_factory(config={"connect": limit})
    hog = socket.socket()
    hog.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    hog.connect(("127.0.0.1", host.port))
    raw = RawClient.__new__(RawClient)
    raw.sock, raw.buf = hog, b""
    raw.open(host.port)
    # Commands whose replies echo a 256 KiB iden, sent until the service stops
    # reading them (at most 64 MiB); the replies are never read.
    command = masked(0x81, json.dumps({"func": "get_global_config",
                                       "iden": "x" * 256 * 1024}).encode())
    hog.settimeout(0.5)
    try:
        for _ in range(256):
            hog.sendall(command)
    except (socket.timeout, OSError):
        pass
    host.wait_log("closed", timeout=10)
    assert serves_a_client(host, within=10)
    hog.close()
    started = time.monotonic()
    assert host.stop() == 0
    assert time.monotonic() - started < 3


def test_slow_steady_reader_gets_every_page_with_base64(scanhost_factory):
    host = scanhost_factory(config={"connect": {"sendTimeoutMs": 1000}})
    with host.ws() as ws:
        assert ws.command("init_device")["ret"] == 0
        ws.wait_event("device_arrive")
        assert ws.command("open_device")["ret"] == 0
        params = {"扫描页面": "单面", "分辨率": 200, "纸张尺寸": "A4", "颜色模式": "24位彩色"}
        assert ws.command("set_device_param", device_param=[
            {"name": k, "value": v} for k, v in params.items()])["ret"] == 0
        host.scanner().paper(DEFAULT_DEVICE["name"], 6)
        assert ws.command("start_scan", get_base64=True, local_save=False)["ret"] == 0
        pages = 0
        while True:
            # The scanner is much faster: its pages wait in the service while
            # this client takes one message at a time, pausing in between.
            event = ws.wait_event_any(timeout=20)
            if event["func"] == "scan_image":
                assert event["image_base64"].startswith("data:image/jpeg;base64,")
                pages += 1
            if event["func"] == "scan_end":
                break
            time.sleep(0.3)
    assert pages == 6
