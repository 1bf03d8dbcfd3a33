"""The real scanhost for benchmarks, with its folders under a temporary one."""
import os
import socket
import subprocess
import time
from pathlib import Path


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_scanhost(build, tmp, env=None):
    """(process, port, log path) once the service listens. env: more variables
    for the service (a virtual scanner's devices, for example)."""
    port = free_port()
    cfg = Path(tmp) / "config"
    cfg.mkdir()
    (cfg / "config2.ini").write_text(f"[connect]\nport={port}\n")
    log = cfg / "scanhost.log"
    env = dict(os.environ, SCANHOST_CONFIG_DIR=str(cfg), SCANHOST_DOCUMENTS_DIR=str(tmp),
               TMPDIR=str(tmp), **(env or {}))
    proc = subprocess.Popen([str(Path(build) / "service" / "scanhost")], env=env,
                            stderr=subprocess.DEVNULL)
    deadline = time.time() + 10
    while not (log.exists() and "open webserver success" in log.read_text()):
        if time.time() > deadline or proc.poll() is not None:
            raise SystemExit("scanhost did not start")
        time.sleep(0.02)
    return proc, port, log
