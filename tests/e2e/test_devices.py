"""Devices and device events over WebSocket, on the virtual scanner."""
import time

import pytest

NAME = "JZ DS-520 USB"
SECOND = {"name": "Second Scanner", "vendor": "JZ Imaging", "model": "DS-30", "speed": 0,
          "paper": 20}


def test_device_lifecycle_and_events(scanhost):
    with scanhost.ws() as ws:
        assert ws.command("get_device_name_list")["ret"] == -1  # before init_device
        assert ws.command("init_device", iden="dev1")["ret"] == 0
        ev = ws.wait_event("device_arrive")
        assert ev == {"func": "device_arrive", "iden": "dev1", "device_name": NAME}
        assert list(ev) == ["func", "iden", "device_name"]
        assert ws.command("get_device_name_list")["device_name_list"] == [NAME]

        scanhost.scanner().plug(SECOND)
        assert ws.wait_event("device_arrive")["device_name"] == "Second Scanner"
        assert ws.command("get_device_name_list")["device_name_list"] == [NAME, "Second Scanner"]

        r = ws.command("init_device", iden="again")
        assert (r["ret"], r["err_info"]) == (-1, "错误")
        scanhost.scanner().unplug("Second Scanner")
        ev = ws.wait_event("device_remove")
        assert ev == {"func": "device_remove", "device_name": "Second Scanner"}  # iden forgotten
        assert ws.command("get_device_name_list")["device_name_list"] == [NAME]


def test_device_asking_for_authorisation_opens_with_the_login_given(scanhost_factory):
    locked = {"name": "Locked Scanner", "speed": 0, "paper": 5,
              "auth": {"user": "alice", "password": "secret"}}
    host = scanhost_factory(devices=[locked])
    with host.ws() as ws:
        assert ws.command("init_device")["ret"] == 0
        ws.wait_event("device_arrive")
        assert ws.command("open_device", device_name="Locked Scanner")["ret"] == -1
        assert ws.command("open_device", device_name="Locked Scanner", user_name="alice",
                          password="wrong")["ret"] == -1
        assert ws.command("open_device", device_name="Locked Scanner", user_name="alice",
                          password="secret")["ret"] == 0
        assert ws.command("get_curr_device_name")["device_name"] == "Locked Scanner"
    assert "secret" not in host.log()


def test_open_close_and_current_name(scanhost):
    with scanhost.ws() as ws:
        assert ws.command("open_device")["ret"] == -1  # not initialised
        ws.command("init_device")
        ws.wait_event("device_arrive")
        assert ws.command("get_curr_device_name")["ret"] == -1
        assert ws.command("close_device")["ret"] == -1
        assert ws.command("open_device", device_name="No Such Scanner")["ret"] == -1
        assert ws.command("open_device")["ret"] == 0  # the first known device
        assert ws.command("get_curr_device_name")["device_name"] == NAME
        assert ws.command("open_device", device_name=NAME)["ret"] == -1  # already open
        assert ws.command("close_device")["ret"] == 0
        assert ws.command("get_curr_device_name")["ret"] == -1
        assert ws.command("open_device", device_name=NAME)["ret"] == 0
        assert ws.command("deinit_device")["ret"] == 0
        assert ws.command("get_curr_device_name")["ret"] == -1
        assert ws.command("get_device_name_list")["ret"] == -1
        assert ws.command("deinit_device")["ret"] == -1


def test_unplugging_the_open_scanner_closes_it(scanhost):
    with scanhost.ws() as ws:
        ws.command("init_device", iden="i")
        ws.wait_event("device_arrive")
        assert ws.command("open_device")["ret"] == 0
        scanhost.scanner().unplug(NAME)
        assert ws.wait_event("device_remove") == {"func": "device_remove", "iden": "i",
                                                  "device_name": NAME}
        deadline = time.monotonic() + 5
        while ws.command("get_curr_device_name")["ret"] == 0:
            assert time.monotonic() < deadline
            time.sleep(0.05)
        assert ws.command("get_device_name_list")["device_name_list"] == []


def test_disconnect_deinitialises_so_the_next_client_starts_over(scanhost):
    with scanhost.ws() as ws:
        ws.command("init_device")
        ws.wait_event("device_arrive")
        assert ws.command("open_device")["ret"] == 0
    time.sleep(0.3)
    with scanhost.ws() as ws:
        assert ws.command("get_device_name_list")["ret"] == -1
        assert ws.command("init_device")["ret"] == 0
        ws.wait_event("device_arrive")
        assert ws.command("open_device")["ret"] == 0
