"""WebSocket transport: handshake, framing, protocol violations, one client at a time."""
import json
import socket
import time

import pytest

from wsraw import RFC_ACCEPT, RFC_KEY, RawClient, masked


def command_bytes(func, **kw):
    return json.dumps({"func": func, **kw}).encode()


def test_rfc6455_key_gives_the_printed_accept_value_without_a_space(scanhost):
    c = RawClient(scanhost.port)
    response = c.open(scanhost.port)
    assert response.startswith("HTTP/1.1 101 Switching Protocols\r\n")
    assert f"Sec-WebSocket-Accept:{RFC_ACCEPT}\r\n" in response
    c.close()


def test_reply_frame_headers_for_126_and_65536_bytes(scanhost):
    c = RawClient(scanhost.port)
    c.open(scanhost.port)
    # An empty set_global_config replies with little more than the echoed iden,
    # so the iden's length sets the reply length.
    c.send(masked(0x81, command_bytes("set_global_config", iden="x")))
    head, body = c.read_frame()
    base = len(body) - 1
    sizes = {}
    for target in (126, 65536):
        iden = "y" * (target - base)
        c.send(masked(0x81, command_bytes("set_global_config", iden=iden)))
        head, body = c.read_frame()
        sizes[target] = (head, len(body))
    assert sizes[126] == (bytes([0x81, 0x7E, 0x00, 0x7E]), 126)
    assert sizes[65536] == (bytes([0x81, 0x7F, 0, 0, 0, 0, 0, 1, 0, 0]), 65536)
    c.close()


def test_fragmented_command_is_handled_once_and_split_frames_work(scanhost):
    c = RawClient(scanhost.port)
    c.open(scanhost.port)
    text = command_bytes("get_global_config", iden="frag")
    c.send(masked(0x01, text[:10]) + masked(0x80, text[10:]))
    head, body = c.read_frame()
    assert json.loads(body)["iden"] == "frag"
    # Byte by byte over many receives, then two frames in one send.
    for b in masked(0x81, command_bytes("get_global_config", iden="slow")):
        c.send(bytes([b]))
        time.sleep(0.001)
    c.send(masked(0x81, command_bytes("get_global_config", iden="a")) +
           masked(0x81, command_bytes("get_global_config", iden="b")))
    idens = [json.loads(c.read_frame()[1])["iden"] for _ in range(3)]
    assert idens == ["slow", "a", "b"]
    c.sock.settimeout(0.3)
    with pytest.raises(socket.timeout):  # the fragmented command got exactly one reply
        c.read_frame()
    c.close()


def test_masked_empty_ping_gets_an_empty_pong(scanhost):
    c = RawClient(scanhost.port)
    c.open(scanhost.port)
    c.send(masked(0x89))
    assert c.read_exact(2) == b"\x8a\x00"
    c.close()


@pytest.mark.parametrize("frame", [
    pytest.param(b"\x81\x02hi", id="unmasked"),
    pytest.param(masked(0x89, b"x"), id="ping-with-data"),
    pytest.param(masked(0xC1, b"hi"), id="reserved-bit"),
    pytest.param(masked(0x81, b""), id="zero-length"),
    pytest.param(masked(0x81, length=300 * 1024 * 1024), id="oversized"),
])
def test_protocol_violation_disconnects_silently_and_next_client_is_served(scanhost, frame):
    c = RawClient(scanhost.port)
    c.open(scanhost.port)
    c.send(frame)
    assert c.closed_without_frame()
    c.close()
    # The service removes the user, then the next client gets in.
    deadline = time.monotonic() + 5
    while True:
        try:
            with scanhost.ws() as ws:
                assert ws.command("get_global_config")["ret"] == 0
            break
        except Exception:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def test_large_message_round_trip(scanhost):
    with scanhost.ws() as ws:
        reply = ws.command("get_global_config", iden="z" * (3 * 1024 * 1024))
        assert reply["iden"] == "z" * (3 * 1024 * 1024)


@pytest.mark.parametrize("origin,allowed", [
    ("http://evil.example", False),
    ("null", False),
    ("http://localhost:8080", True),
    ("https://127.0.0.1", True),
    (None, True),
])
def test_origin_check(scanhost, origin, allowed):
    c = RawClient(scanhost.port)
    response = c.open(scanhost.port, origin=origin)
    assert response.startswith("HTTP/1.1 101" if allowed else "HTTP/1.1 403")
    c.close()
    if not allowed:
        scanhost.wait_log(f'origin "{origin}"')


def test_host_check_refuses_another_name(scanhost):
    c = RawClient(scanhost.port)
    response = c.open(scanhost.port, host=f"rebind.example:{scanhost.port}")
    assert response.startswith("HTTP/1.1 403")
    c.close()


def test_configured_origin_list(scanhost_factory):
    host = scanhost_factory(config={"connect": {"allowedOrigins": "https://app.example.com"}})
    for origin, code in (("https://app.example.com", "101"), ("http://localhost", "403")):
        c = RawClient(host.port)
        assert c.open(host.port, origin=origin).startswith(f"HTTP/1.1 {code}")
        c.close()
        time.sleep(0.1)


def test_cookies_stay_out_of_the_log(scanhost):
    c = RawClient(scanhost.port)
    c.open(scanhost.port, extra="Cookie: session=s3cr3t\r\nAuthorization: Basic dTpw\r\n"
                                "cookie: e\r\n")
    c.close()
    scanhost.wait_log("Cookie: (hidden)")
    log = scanhost.log()
    assert "s3cr3t" not in log and "dTpw" not in log
    assert "Upgrade: websocket" in log  # the rest of the request is logged as sent
