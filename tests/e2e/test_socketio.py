"""The legacy socket.io channel against the real process: the handshake and
its refusals as raw bytes, engine.io pings, "scan" and "stop" with their
answers and page order, receivers on the newest client, and a real
socket.io-client 2.x run by node."""
import json
import signal
import time

import pytest
from PIL import Image

from conftest import DEFAULT_DEVICE
from legacy import NodeSocketIo, RestClient, SocketIoClient, data_url_image, upgrade_request

DEVICE = DEFAULT_DEVICE["name"]


def wait_device(host, name=DEVICE):
    with RestClient(host.rest_port) as c:
        for _ in range(200):
            if c.call("POST", "/WebScan/getVersionInfo").data() == name:
                return
            time.sleep(0.02)
    raise AssertionError(f"{name} never opened")


def test_handshake_open_packet_and_connect(legacy_factory):
    host = legacy_factory()
    sids = []
    for _ in range(2):
        with SocketIoClient(host.sockio_port) as s:
            s.open()
            assert s.response == ("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                  "Connection: Upgrade\r\n"
                                  "Sec-WebSocket-Accept:s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n")
            assert s.open_packet.startswith('0{"sid":"')
            packet = json.loads(s.open_packet[1:])
            assert packet == {"sid": packet["sid"], "upgrades": ["websocket"],
                              "pingInterval": 25000, "pingTimeout": 60000}
            sids.append(packet["sid"])
            s.send_text("2")
            assert s.text() == "3"
    assert sids[0] != sids[1] and all(sids)


@pytest.mark.parametrize("kw", [
    # What browsers and clients send: header names in any case, several tokens.
    {"headers": {"Connection": None, "connection": "keep-alive, Upgrade"}},
    {"headers": {"Upgrade": None, "upgrade": "WebSocket"}},
    {"path": "/anything?transport=websocket&EIO=3"},
])
def test_handshake_accepts_what_real_clients_send(legacy_factory, kw):
    host = legacy_factory()
    with SocketIoClient(host.sockio_port) as s:
        s.open(**kw)


@pytest.mark.parametrize("kw", [
    {"path": "/socket.io/?EIO=3&transport=polling"},
    {"path": "/socket.io/?EIO=3"},
    {"path": "/socket.io/?transport=polling&transport=websocket"},  # first match counts
    {"headers": {"Connection": "keep-alive"}},
    {"headers": {"Upgrade": "h2c"}},
    {"headers": {"Sec-WebSocket-Key": None}},
])
def test_failed_handshake_ends_without_a_response(legacy_factory, kw):
    host = legacy_factory()
    with SocketIoClient(host.sockio_port) as s:
        s.send(upgrade_request(host.sockio_port, **kw))
        assert s.closed_without_frame()


@pytest.mark.parametrize("headers", [{"Origin": "https://example.com"},
                                     {"Host": "rebound.example:28999"}])
def test_refused_origin_or_host_gets_403(legacy_factory, headers):
    host = legacy_factory()
    with SocketIoClient(host.sockio_port) as s:
        s.send(upgrade_request(host.sockio_port, headers=headers))
        assert s.read_until(b"\r\n\r\n").startswith(b"HTTP/1.1 403 Forbidden\r\n")
        assert s.at_end()


def test_scan_refusals_stop_and_ignored_messages(legacy_factory):
    host = legacy_factory(devices=[])
    with SocketIoClient(host.sockio_port) as s:
        s.open()
        s.emit("scan", json.dumps({"imageName": "2.jpg", "isInsert": True}))
        assert s.text() == '42["error", "scan error"]'
        # Not events, not strings, unknown names: no answer, the connection stays.
        for text in ["41", "42", "42{}", '43["stop"]', '42[1, "x"]', '42["stop", 5]',
                     '42["unknown", "x"]', '42["scan", "x", ', "x42[\"stop\"]"]:
            s.send_text(text)
        s.send_text("2")
        assert s.text() == "3"
        s.send_text('42["stop"]')
        assert s.text() == '42["success", "stop scan success!"]'


def listed(folder):
    return (folder / "images.txt").read_text().split()


@pytest.mark.parametrize("data, expect", [
    # Before 2.jpg only with "imageName" first and "isInsert" right after it.
    (json.dumps({"imageName": "2.jpg", "isInsert": True}),
     ["1.jpg", "4.jpg", "5.jpg", "2.jpg", "3.jpg"]),
    ({"imageName": "2.jpg", "isInsert": True}, ["1.jpg", "4.jpg", "5.jpg", "2.jpg", "3.jpg"]),
    (json.dumps({"isInsert": True, "imageName": "2.jpg"}),
     ["1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"]),
    (json.dumps({"imageName": "2.jpg", "x": 1, "isInsert": True}),
     ["1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"]),
])
def test_scan_places_pages_by_the_positional_members(legacy_factory, data, expect):
    # One sheet, both sides: two pages.
    host = legacy_factory(devices=[dict(DEFAULT_DEVICE, speed=0, paper=1)])
    folder = host.image_folder(DEVICE)
    folder.mkdir(parents=True)
    for name in ["1.jpg", "2.jpg", "3.jpg"]:
        Image.new("RGB", (10, 10), "red").save(folder / name, "JPEG")
    (folder / "images.txt").write_text("1.jpg\n2.jpg\n3.jpg\n")
    wait_device(host)
    with SocketIoClient(host.sockio_port) as s:
        s.open()
        s.emit("scan", data)
        names = [s.wait_event("image")[1]["imageName"] for _ in range(2)]
        assert s.wait_event("result")[1]["code"] == 204
    assert names == ["4.jpg", "5.jpg"]
    assert listed(folder) == expect


def test_notices_with_long_or_quoted_texts_stay_json(legacy_factory):
    host = legacy_factory(devices=[])
    with SocketIoClient(host.sockio_port) as s:
        s.open()
        time.sleep(0.2)  # the service thread makes it the receiver
        name = 'Dev "quoted" \\ ' + "x" * 240  # the event text is over 256 bytes
        host.scanner().plug({"name": name})
        assert s.event() == ["success", name]


@pytest.mark.node
def test_socket_io_client_scans_and_stops(legacy_factory):
    host = legacy_factory(devices=[])
    with NodeSocketIo(host.sockio_port) as client:
        client.wait("connect")
        time.sleep(0.2)
        host.scanner().plug(dict(DEFAULT_DEVICE, speed=0, paper=1))
        assert client.wait("success")[0] == DEVICE
        wait_device(host)
        client.emit("scan", json.dumps({"imageName": "2.jpg", "isInsert": True}))
        pages = [client.wait("image")[0] for _ in range(2)]
        result, _ = client.wait("result")
        assert result["code"] == 204
        folder = host.image_folder(DEVICE)
        for page in pages:
            assert page["code"] == 201
            assert data_url_image(page["image"]).size == \
                Image.open(folder / page["imageName"]).size
        assert sorted(p["imageName"] for p in pages) == sorted(listed(folder)) == ["1.jpg", "2.jpg"]
        client.emit("stop")
        assert client.wait("success")[0] == "stop scan success!"


def test_pages_go_to_the_newest_client_and_stay_there_when_an_older_one_leaves(legacy_factory):
    host = legacy_factory(devices=[dict(DEFAULT_DEVICE, speed=0, paper=1)])
    wait_device(host)
    first = SocketIoClient(host.sockio_port).open()
    with SocketIoClient(host.sockio_port) as second:
        second.open()
        first.emit("scan", "{}")
        assert [second.wait_event("image")[1]["imageName"] for _ in range(2)] == ["1.jpg", "2.jpg"]
        second.wait_event("result")
        assert first.silent() and first.buf == b""
        first.close()
        time.sleep(0.3)  # the first one's departure reaches the service
        second.emit("scan", "{}")
        assert [second.wait_event("image")[1]["imageName"] for _ in range(2)] == ["3.jpg", "4.jpg"]
        second.wait_event("result")


def test_service_stop_closes_the_channel_with_1001(legacy_factory):
    host = legacy_factory(devices=[])
    with SocketIoClient(host.sockio_port) as s:
        s.open()
        host.proc.send_signal(signal.SIGTERM)
        assert s.read_close() == (1001, "service stopping")
        assert host.proc.wait(timeout=10) == 0
