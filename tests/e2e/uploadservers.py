"""Upload targets on loopback for tests and benchmarks: an HTTP form handler
that parses and keeps every multipart part, and an FTP server (pyftpdlib)
that records the commands it was sent. Each runs on a thread of its own and
binds a free port on 127.0.0.1."""
import logging
import socket
import threading
import warnings
from email.parser import BytesParser
from email.policy import HTTP
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

with warnings.catch_warnings():  # Debian's pyftpdlib still imports asynchat and crypt
    warnings.simplefilter("ignore", DeprecationWarning)
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

# pyftpdlib logs every session at INFO unless its logger already has a handler.
logging.getLogger("pyftpdlib").addHandler(logging.NullHandler())
logging.getLogger("pyftpdlib").setLevel(logging.CRITICAL)


class FormPart:
    def __init__(self, name, filename, content_type, data):
        self.name, self.filename, self.content_type, self.data = name, filename, content_type, data

    def __repr__(self):
        return f"FormPart({self.name!r}, {self.filename!r}, {self.content_type!r}, {len(self.data)} bytes)"


class FormRequest:
    def __init__(self, path, host, parts):
        self.path, self.host, self.parts = path, host, parts

    def part(self, name):
        return next(p for p in self.parts if p.name == name)


class _FormHandler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        head = f"Content-Type: {self.headers.get('Content-Type', '')}\r\n\r\n".encode()
        message = BytesParser(policy=HTTP).parsebytes(head + body)
        parts = [FormPart(p.get_param("name", header="content-disposition"), p.get_filename(),
                          p.get_content_type(), p.get_payload(decode=True))
                 for p in message.iter_parts()] if message.is_multipart() else []
        self.server.requests.append(FormRequest(self.path, self.headers.get("Host"), parts))
        self.send_response(self.server.status)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")


class FormServer:
    """Every POST is parsed and kept in .requests; answers with .status."""

    def __init__(self, status=200):
        self.httpd = ThreadingHTTPServer(("127.0.0.1", 0), _FormHandler)
        self.httpd.requests = []
        self.httpd.status = status
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def requests(self):
        return self.httpd.requests

    def set_status(self, status):
        self.httpd.status = status

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class FtpServer:
    """pyftpdlib serving root for one user (and anonymous when asked); every
    command line it receives is kept in .commands as (user, command, arg)."""

    def __init__(self, root, user, password, anonymous_root=None):
        authorizer = DummyAuthorizer()
        authorizer.add_user(user, password, str(root), perm="elradfmwMT")
        if anonymous_root is not None:
            with warnings.catch_warnings():  # a writable anonymous login is the point here
                warnings.simplefilter("ignore", RuntimeWarning)
                authorizer.add_anonymous(str(anonymous_root), perm="elradfmwMT")
        commands = self.commands = []

        class Handler(FTPHandler):
            def pre_process_command(self, line, cmd, arg):
                commands.append((self.username, cmd, arg))
                return super().pre_process_command(line, cmd, arg)

        Handler.authorizer = authorizer
        Handler.auth_failed_timeout = 0.05  # refused logins answer at once
        Handler.banner = "ready"
        self.server = FTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.address[1]
        self.thread = threading.Thread(
            target=self.server.serve_forever, kwargs={"timeout": 0.05, "handle_exit": False},
            daemon=True)
        self.thread.start()

    def logins(self):
        return [arg for _, cmd, arg in self.commands if cmd == "USER"]

    def close(self):
        self.server.close_all()
        self.thread.join(5)


class Listener:
    """A listening socket that never accepts: counts who knocked."""

    def __init__(self, backlog=0):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(backlog)
        self.port = self.sock.getsockname()[1]

    def pending(self):
        """Connections waiting in the queue (taken, so they count once)."""
        self.sock.setblocking(False)
        count = 0
        try:
            while True:
                conn, _ = self.sock.accept()
                conn.close()
                count += 1
        except BlockingIOError:
            return count
        finally:
            self.sock.setblocking(True)

    def close(self):
        self.sock.close()
