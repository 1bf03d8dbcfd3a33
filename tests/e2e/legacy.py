"""Clients of the legacy protocol for black-box tests: raw HTTP/1.1 over one
keep-alive socket for the REST endpoints, and raw socket.io over WebSocket
frames for the event channel, so tests see the exact bytes."""
import base64
import io
import json
import queue
import socket
import threading
import urllib.parse

from wsraw import RawClient, masked

FORM = "application/x-www-form-urlencoded"


def form(pairs):
    """URL-encodes a list of (name, value) pairs (or a dict) as a form body,
    blanks as %20: the service keeps "+" as it is."""
    items = pairs.items() if isinstance(pairs, dict) else pairs
    return urllib.parse.urlencode(list(items), quote_via=urllib.parse.quote).encode()


def request_bytes(method, path, body=b"", headers=None, port=0, version="HTTP/1.1"):
    headers = {"Host": f"127.0.0.1:{port}", **(headers or {})}
    lines = [f"{method} {path} {version}".rstrip()]
    for name, value in headers.items():
        lines.append(f"{name}: {value}")
    if body:
        lines.append(f"Content-Length: {len(body)}")
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


class Connection(RawClient):
    """A raw client that closes its socket at the end of a with block."""

    def __init__(self, port, timeout=20):
        super().__init__(port, timeout)
        self.port = port

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def silent(self, timeout=0.5):
        """True when nothing arrives within timeout and the connection stays open."""
        self.sock.settimeout(timeout)
        try:
            data = self.sock.recv(1)
        except socket.timeout:
            return True
        finally:
            self.sock.settimeout(20)
        self.buf += data
        return False


class Response:
    def __init__(self, status_line, headers, body):
        self.status_line = status_line
        self.status = int(status_line.split()[1])
        self.headers = headers  # list of (name, value) as sent
        self.body = body

    def header(self, name):
        for n, v in self.headers:
            if n.lower() == name.lower():
                return v
        return None

    def json(self):
        return json.loads(self.body)

    def data(self):
        return self.json()["data"]


class RestClient(Connection):
    """One keep-alive connection to the REST port."""

    def send_request(self, method, path, body=b"", headers=None, **kw):
        self.send(request_bytes(method, path, body, headers, self.port, **kw))

    def read_response(self):
        head = self.read_until(b"\r\n\r\n").decode()
        lines = head.split("\r\n")
        headers = [tuple(p.strip() for p in line.split(":", 1)) for line in lines[1:] if line]
        response = Response(lines[0], headers, b"")
        length = response.header("Content-Length")
        if length:
            response.body = self.read_exact(int(length))
        return response

    def call(self, method, path, body=b"", headers=None):
        self.send_request(method, path, body, headers)
        return self.read_response()

    def get(self, path, headers=None):
        return self.call("GET", path, headers=headers)

    def post(self, path, pairs, headers=None):
        return self.call("POST", path, form(pairs), {"Content-Type": FORM, **(headers or {})})


def upgrade_request(port, path="/socket.io/?EIO=3&transport=websocket", headers=None):
    base = {"Host": f"127.0.0.1:{port}", "Upgrade": "websocket", "Connection": "Upgrade",
            "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==", "Sec-WebSocket-Version": "13"}
    for name, value in (headers or {}).items():
        base = {k: v for k, v in base.items() if k.lower() != name.lower()}
        if value is not None:
            base[name] = value
    lines = [f"GET {path} HTTP/1.1"] + [f"{k}: {v}" for k, v in base.items()]
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


class SocketIoClient(Connection):
    """A raw socket.io client: open() reads the 101, the open packet and "40"."""

    def open(self, **kw):
        self.send(upgrade_request(self.port, **kw))
        self.response = self.read_until(b"\r\n\r\n").decode()
        assert self.response.startswith("HTTP/1.1 101 "), self.response
        self.open_packet = self.text()
        assert self.text() == "40"
        return self

    def send_text(self, text):
        self.send(masked(0x81, text.encode()))

    def emit(self, *args):
        self.send_text("42" + json.dumps(list(args)))

    def text(self):
        head, body = self.read_frame()
        assert head[0] == 0x81, head
        return body.decode()

    def event(self):
        """The next "42" event as a list."""
        text = self.text()
        assert text.startswith("42"), text
        return json.loads(text[2:])

    def wait_event(self, name):
        """The next "42" event with that name; others before it are kept."""
        self.skipped = getattr(self, "skipped", [])
        while True:
            event = self.event()
            if event[0] == name:
                return event
            self.skipped.append(event)


def data_url_image(url):
    from PIL import Image
    prefix = "data:image/jpeg;base64,"
    assert url.startswith(prefix), url[:40]
    return Image.open(io.BytesIO(base64.b64decode(url[len(prefix):])))


class NodeSocketIo:
    """The socket.io-client package run by node (tests/socketio/client.js)."""

    def __init__(self, port):
        import subprocess
        from pathlib import Path
        folder = Path(__file__).resolve().parents[1] / "socketio"
        self.proc = subprocess.Popen(["node", str(folder / "client.js"), f"http://127.0.0.1:{port}"],
                                     cwd=folder, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line)
        self.lines.put("")

    def next(self, timeout=20):
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError("no event from the socket.io client") from None
        assert line, f"socket.io client ended ({self.proc.wait()})"
        message = json.loads(line)
        return message["event"], message.get("data")

    def wait(self, name, timeout=20):
        """Data of the next event with that name; returns (data, events before it)."""
        before = []
        while True:
            event, data = self.next(timeout)
            if event == name:
                return data, before
            before.append((event, data))

    def emit(self, name, *args):
        self.proc.stdin.write(json.dumps({"emit": name, "args": list(args)}) + "\n")

    def close(self):
        if self.proc.poll() is None:
            self.proc.stdin.write(json.dumps({"close": True}) + "\n")
            self.proc.stdin.flush()
            try:
                self.proc.wait(timeout=10)
            except Exception:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdin.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
