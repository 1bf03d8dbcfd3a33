"""The opt-in additions a client switches on per connection, through the real
service: a client that never sends set_client_options gets the same bytes as
always, also after another client had them on."""
import time

from conftest import DEFAULT_DEVICE

# Failing and succeeding commands whose replies carry no changing values.
SEQUENCE = [
    {"func": "get_device_name_list", "iden": "1"},
    {"func": "init_device", "iden": "2"},
    {"func": "init_device"},
    {"func": "start_scan"},
    {"func": "open_device", "device_name": "no such"},
    {"func": "set_global_config", "image_format": "gif"},
    {"func": "load_local_image", "image_path": "/nonexistent/a.jpg"},
    {"func": "open_device"},
    {"func": "set_device_param", "device_param": [{"name": "扫描页面", "value": "双面"}]},
]


def wait_device_listed(client):
    # The device arrives on the driver's thread some time after init_device;
    # opening before that would fail on some runs and not on others.
    for _ in range(200):
        reply = client.command("get_device_name_list")
        if reply["ret"] == 0 and reply.get("device_name_list"):
            return
        time.sleep(0.05)
    raise AssertionError("the device never arrived")


def run_sequence(client):
    texts = []
    for command in SEQUENCE:
        if command == {"func": "open_device"}:
            wait_device_listed(client)
        client.send(command)
        while True:
            text = client.recv_text()
            if '"ret"' in text:
                texts.append(text)
                break
    return texts


def scan_pages(client, **options):
    assert client.command("start_scan", local_save=False, **options)["ret"] == 0
    pages = []
    while True:
        event = client.recv()
        if event["func"] == "scan_image":
            pages.append(event)
        if event["func"] == "scan_end":
            return pages


def test_a_client_that_never_opts_in_sees_the_same_bytes(scanhost):
    with scanhost.ws() as first:
        plain = run_sequence(first)
    assert plain[0] == '{\n\t"func":\t"get_device_name_list",\n\t"iden":\t"1",\n' \
                       '\t"ret":\t-1,\n\t"err_info":\t"错误"\n}'
    assert all('"reason"' not in text for text in plain)

    with scanhost.ws() as asking:
        assert asking.command("set_client_options", error_reason=True,
                              page_details=True)["ret"] == 0
        reasons = [text for text in run_sequence(asking) if '"reason"' in text]
        assert len(reasons) == 6
    # The options went with that connection.
    with scanhost.ws() as later:
        assert run_sequence(later) == plain
        later.command("set_device_param", device_param=[{"name": "扫描张数", "value": "扫描指定张数"},
                                                        {"name": "扫描数量", "value": 1}])
        pages = scan_pages(later)
        assert [sorted(p) for p in pages] == [["func"], ["func"]]


def test_page_details_name_number_side_size_and_resolution(scanhost_factory):
    host = scanhost_factory(devices=[dict(DEFAULT_DEVICE, paper=3)])
    with host.ws() as client:
        client.command("init_device")
        wait_device_listed(client)
        assert client.command("open_device")["ret"] == 0
        client.command("set_device_param", device_param=[{"name": "分辨率", "value": 100}])
        assert client.command("set_client_options", page_details=True) == {
            "func": "set_client_options", "ret": 0, "error_reason": False, "page_details": True}
        pages = scan_pages(client)
        assert [(p["page"], p["side"], p["resolution"]) for p in pages] == [
            (1, "front", 100), (2, "back", 100), (3, "front", 100), (4, "back", 100),
            (5, "front", 100), (6, "back", 100)]
        # A4 at 100 dpi.
        assert all(abs(p["width"] - 827) <= 2 and abs(p["height"] - 1169) <= 2 for p in pages)

        # One side per sheet: every page a front; numbers start again.
        client.command("set_device_param", device_param=[{"name": "扫描页面", "value": "单面"}])
        pages = scan_pages(client)
        assert [(p["page"], p["side"]) for p in pages] == [(1, "front"), (2, "front"), (3, "front")]
