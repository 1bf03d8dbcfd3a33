"""Connection layer under pressure: descriptor shortage, idle and competing
connections, clients that do not read, and the closing handshake."""
import os
import resource
import socket
import time

from wsraw import RawClient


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
