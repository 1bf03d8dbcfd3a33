"""Device parameters: read, set by title, reset, saved and applied again."""
import sqlite3

NAME = "JZ DS-520 USB"


def open_scanner(ws):
    assert ws.command("init_device")["ret"] == 0
    ws.wait_event("device_arrive")
    assert ws.command("open_device")["ret"] == 0


def params(ws):
    r = ws.command("get_device_param")
    assert r["ret"] == 0
    return {p["name"]: p for g in r["device_param"] for p in g["group_param"]}


def setp(ws, **values):
    return ws.command("set_device_param",
                      device_param=[{"name": k, "value": v} for k, v in values.items()])


def test_parameter_list_shape(scanhost):
    with scanhost.ws() as ws:
        assert ws.command("get_device_param")["ret"] == -1  # no device open
        open_scanner(ws)
        r = ws.command("get_device_param")
        groups = r["device_param"]
        assert all(list(g) == ["group_name", "group_param"] for g in groups)
        p = params(ws)
        assert list(p["颜色模式"]) == ["name", "value_type", "value", "range_type", "value_list"]
        assert p["颜色模式"]["value_list"] == ["24位彩色", "256级灰度", "黑白", "颜色自动识别"]
        assert list(p["分辨率"]) == ["name", "value_type", "value", "range_type", "value_min",
                                  "value_max"]
        assert (p["分辨率"]["value_min"], p["分辨率"]["value_max"]) == (100, 600)
        assert p["伽马值"]["value_type"] == "double" and p["伽马值"]["range_type"] == "min_max"
        assert list(p["自动纠偏"]) == ["name", "value_type", "value"]
        assert "恢复默认设置" not in p  # buttons are pressed, not listed


def test_set_by_title_fixed_values_and_failures(scanhost_factory):
    scanhost = scanhost_factory(env={"SCANHOST_VSCANNER_LOG_LEVEL": "0"})
    with scanhost.ws() as ws:
        open_scanner(ws)
        assert setp(ws, 伽马值=1.5, 分辨率=300, 颜色模式="256级灰度", 自动纠偏=True)["ret"] == 0
        p = params(ws)
        assert (p["伽马值"]["value"], p["分辨率"]["value"]) == (1.5, 300)
        assert (p["颜色模式"]["value"], p["自动纠偏"]["value"]) == ("256级灰度", True)
        # 1.5 reaches the driver exactly, which only the FIXED word 98304 gives.
        assert "Set option(17 - 伽马值) value: 1.500000" in (scanhost.root / "vscanner.log").read_text()
        # An unknown title fails the request, the rest is still applied.
        r = setp(ws, 不存在的设置=1, 亮度值=200)
        assert (r["ret"], r["err_info"]) == (-1, "错误")
        assert params(ws)["亮度值"]["value"] == 200
        assert setp(ws, 颜色模式="紫色")["ret"] == -1
        assert ws.command("set_device_param", device_param=[])["ret"] == -1
        assert ws.command("set_device_param")["ret"] == -1
        assert ws.command("set_device_param", device_param="x")["ret"] == -1
        # A later value member replaces an earlier one.
        r = ws.command("set_device_param",
                       device_param=[{"name": "分辨率", "value": 150, "value": 200}, 7, "s"])
        assert r["ret"] == 0 and params(ws)["分辨率"]["value"] == 200


def test_reset_restores_defaults(scanhost):
    with scanhost.ws() as ws:
        assert ws.command("reset_device_param")["ret"] == -1  # no device
        open_scanner(ws)
        defaults = params(ws)
        setp(ws, 分辨率=400, 颜色模式="黑白")
        assert ws.command("reset_device_param")["ret"] == 0
        assert params(ws) == defaults


def test_saved_values_are_applied_to_the_next_device_opened(scanhost):
    with scanhost.ws() as ws:
        open_scanner(ws)
        assert setp(ws, 分辨率=300, 纸张尺寸="A4", 颜色模式="黑白")["ret"] == 0
        ws.command("close_device")
        rows = {r[0]: (r[1], r[2]) for r in sqlite3.connect(
            scanhost.config_dir / "newConfig2.db").execute("select * from device_params")}
        assert rows["分辨率"] == ("int", "300")
        assert rows["伽马值"] == ("double", "1.000000")
        assert rows["自动纠偏"] == ("bool", "0")
        assert rows["颜色模式"] == ("string", "黑白")
    assert scanhost.stop() == 0
    scanhost.start()
    with scanhost.ws() as ws:
        open_scanner(ws)
        p = params(ws)
        assert (p["分辨率"]["value"], p["纸张尺寸"]["value"], p["颜色模式"]["value"]) == (300, "A4", "黑白")
