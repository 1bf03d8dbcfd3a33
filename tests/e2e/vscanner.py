"""Client of the virtual scanner's control channel, for black-box tests.

The driver listens on the Unix stream socket named by SCANHOST_VSCANNER_CONTROL
while it is initialised. Each command is one line; the driver answers "ok" or
"error <reason>" once the command has taken effect (for plug and unplug, after
the host received the arrival or removal event).

    scanner = VirtualScanner("/tmp/run/control.sock")
    scanner.plug({"name": "Second Scanner", "speed": 0, "paper": 4})
    scanner.jam("Second Scanner")
"""

import json
import os
import socket
import time


class ControlError(RuntimeError):
    """The driver refused a command."""


class VirtualScanner:
    def __init__(self, path=None, timeout=10.0):
        self.path = path or os.environ["SCANHOST_VSCANNER_CONTROL"]
        self.timeout = timeout

    def command(self, line):
        """Sends one command line and returns the driver's reply without "ok".

        Waits up to `timeout` seconds for the socket to appear, since it only
        exists while the driver is initialised."""
        deadline = time.monotonic() + self.timeout
        while True:
            try:
                with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as conn:
                    conn.settimeout(self.timeout)
                    conn.connect(self.path)
                    conn.sendall(line.encode("utf-8") + b"\n")
                    reply = b""
                    while not reply.endswith(b"\n"):
                        chunk = conn.recv(4096)
                        if not chunk:
                            break
                        reply += chunk
                break
            except (FileNotFoundError, ConnectionRefusedError):
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        text = reply.decode("utf-8").rstrip("\n")
        if not text.startswith("ok"):
            raise ControlError(f"{line!r}: {text}")
        return text[2:].strip()

    def plug(self, device):
        """Attaches a device described like an entry of the device file."""
        self.command("plug " + json.dumps(device, ensure_ascii=False))

    def unplug(self, name):
        self.command(f"unplug {name}")

    def paper(self, name, sheets):
        """Loads `sheets` sheets (the feeder then no longer refills itself)."""
        self.command(f"paper {name} {int(sheets)}")

    def empty(self, name):
        self.command(f"empty {name}")

    def jam(self, name):
        """The next sheet fed jams."""
        self.command(f"jam {name}")

    def double_feed(self, name):
        """The next sheet is fed together with the one behind it."""
        self.command(f"doublefeed {name}")

    def cover(self, name, open_=True):
        self.command(f"cover {name} {'open' if open_ else 'closed'}")

    def reset(self):
        """Back to the configured devices with full feeders."""
        self.command("reset")
