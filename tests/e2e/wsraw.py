"""Raw WebSocket bytes over a plain socket, for tests that must send what a
client library refuses to send (unmasked frames, reserved bits, bad lengths)."""
import base64
import os
import socket
import struct
import time

RFC_KEY = "dGhlIHNhbXBsZSBub25jZQ=="
RFC_ACCEPT = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo="


def handshake_request(port, key=RFC_KEY, origin=None, host=None, extra=""):
    lines = [
        "GET / HTTP/1.1",
        f"Host: {host or f'127.0.0.1:{port}'}",
        "Upgrade: websocket",
        "Connection: Upgrade",
        f"Sec-WebSocket-Key: {key}",
        "Sec-WebSocket-Version: 13",
    ]
    if origin:
        lines.append(f"Origin: {origin}")
    return ("\r\n".join(lines) + "\r\n" + extra + "\r\n").encode()


def masked(b0, payload=b"", mask=b"\x01\x02\x03\x04", length=None):
    n = len(payload) if length is None else length
    if n <= 125:
        head = bytes([b0, 0x80 | n])
    elif n <= 0xFFFF:
        head = bytes([b0, 0x80 | 126]) + struct.pack(">H", n)
    else:
        head = bytes([b0, 0x80 | 127]) + struct.pack(">Q", n)
    return head + mask + bytes(c ^ mask[i % 4] for i, c in enumerate(payload))


class RawClient:
    def __init__(self, port, timeout=10):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.buf = b""

    def send(self, data):
        self.sock.sendall(data)

    def read_until(self, marker):
        while marker not in self.buf:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buf += chunk
        at = self.buf.index(marker) + len(marker)
        out, self.buf = self.buf[:at], self.buf[at:]
        return out

    def read_exact(self, n):
        while len(self.buf) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buf += chunk
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def open(self, port, **kw):
        self.send(handshake_request(port, **kw))
        return self.read_until(b"\r\n\r\n").decode()

    def read_frame(self):
        """Returns (header bytes, payload)."""
        b0, b1 = self.read_exact(2)
        head = bytes([b0, b1])
        n = b1 & 0x7F
        if n == 126:
            ext = self.read_exact(2)
            head += ext
            n = struct.unpack(">H", ext)[0]
        elif n == 127:
            ext = self.read_exact(8)
            head += ext
            n = struct.unpack(">Q", ext)[0]
        return head, self.read_exact(n)

    def read_close(self):
        """Reads one frame that must be a close; returns (code, reason)."""
        head, body = self.read_frame()
        assert head[0] == 0x88, f"expected a close frame, got {head!r} {body[:60]!r}"
        if not body:
            return None, ""
        return struct.unpack(">H", body[:2])[0], body[2:].decode()

    def at_end(self, timeout=5):
        """True when the server ends the TCP connection within timeout."""
        self.sock.settimeout(timeout)
        try:
            return self.sock.recv(1) == b""
        except ConnectionResetError:
            return True
        except socket.timeout:
            return False

    def closed_without_frame(self, timeout=5):
        """True when the server ends the connection without sending anything."""
        self.sock.settimeout(timeout)
        try:
            data = self.sock.recv(16)
        except ConnectionResetError:
            return True
        return data == b"" and self.buf == b""

    def close(self):
        self.sock.close()
