"""Plain GET requests on the WebSocket port serve the web folder's files, and
only those."""
import http.client
import os

import pytest


def request(host, method, path, headers=None):
    conn = http.client.HTTPConnection("127.0.0.1", host.port, timeout=10)
    try:
        conn.request(method, path, headers=headers or {})
        response = conn.getresponse()
        return response.status, dict(response.getheaders()), response.read()
    finally:
        conn.close()


@pytest.fixture
def web_host(scanhost_factory, tmp_path):
    web = tmp_path / "web"
    (web / "app").mkdir(parents=True)
    (web / "index.html").write_text("<p>index</p>")
    (web / "app" / "index.html").write_text("<p>app</p>")
    (web / "app" / "main.js").write_text("export const x = 1;\n")
    (web / ".hidden").write_text("hidden")
    (tmp_path / "secret.txt").write_text("secret")
    os.symlink(tmp_path / "secret.txt", web / "app" / "out.txt")
    os.mkfifo(web / "app" / "pipe.js")
    return scanhost_factory(config={"connect": {"webFolder": str(web)}})


def test_files_of_the_folder_are_served(web_host):
    status, headers, body = request(web_host, "GET", "/")
    assert (status, headers["Content-Type"], body) == (200, "text/html; charset=utf-8", b"<p>index</p>")
    assert headers["X-Content-Type-Options"] == "nosniff"
    status, headers, _ = request(web_host, "GET", "/app")
    assert (status, headers["Location"]) == (301, "/app/")
    assert request(web_host, "GET", "/app/?v=1")[2] == b"<p>app</p>"
    status, headers, body = request(web_host, "GET", "/app/main.js")
    assert (status, headers["Content-Type"]) == (200, "text/javascript; charset=utf-8")
    status, headers, body = request(web_host, "HEAD", "/app/main.js")
    assert (status, headers["Content-Length"], body) == (200, "20", b"")
    assert request(web_host, "POST", "/app/main.js")[0] == 405
    # The WebSocket on the same port is unchanged.
    with web_host.ws() as client:
        assert client.command("get_global_config")["ret"] == 0


@pytest.mark.parametrize("path", [
    "/../secret.txt", "/%2e%2e/secret.txt", "/app/..%2f..%2fsecret.txt", "/app/%2e%2e/%2e%2e/secret.txt",
    "//secret.txt", "/.hidden", "/app/out.txt", "/app/pipe.js", "/app/main.js%00.html", "/missing",
    "/app/main.js/", "secret.txt"])
def test_nothing_outside_the_folder_and_nothing_but_regular_files(web_host, path):
    status, _, body = request(web_host, "GET", path)
    assert status in (400, 404), path
    assert b"secret" not in body and b"hidden" not in body


def test_the_host_check_holds_and_the_built_app_is_the_default(scanhost):
    assert request(scanhost, "GET", "/", {"Host": "evil.example"})[0] == 403
    # Files are no secret: a browser's module request from any page may have them.
    assert request(scanhost, "GET", "/", {"Origin": "https://elsewhere.example"})[0] == 200
    status, headers, body = request(scanhost, "GET", "/sdk/scanhost.js")
    assert status == 200 and b"export class ScanhostClient" in body
    # The service's address leads to the app.
    status, headers, body = request(scanhost, "GET", "/")
    assert status == 200 and b'url=app/' in body
