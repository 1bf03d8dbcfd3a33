"""Start-up, protocol selection, port configuration and shutdown."""
import signal
import socket
import subprocess
import time

import pytest

from conftest import SCANHOST


def listening(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


def test_empty_config_folder_listens_on_default_port_on_loopback(tmp_path):
    # The default port is fixed, so this test cannot use a free one; skip if taken.
    if listening(38999):
        pytest.skip("port 38999 is taken on this machine")
    cfg = tmp_path / "config"
    env = {"SCANHOST_CONFIG_DIR": str(cfg), "SCANHOST_DOCUMENTS_DIR": str(tmp_path / "docs"),
           "TMPDIR": str(tmp_path)}
    import os
    proc = subprocess.Popen([str(SCANHOST)], env={**os.environ, **env},
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 10
        while not listening(38999) and time.monotonic() < deadline:
            time.sleep(0.05)
        assert listening(38999)
        out = subprocess.run(["ss", "-Hltn", "sport = :38999"], capture_output=True, text=True)
        assert "127.0.0.1:38999" in out.stdout
    finally:
        proc.send_signal(signal.SIGTERM)
        assert proc.wait(timeout=10) == 0


def test_configured_port_is_used(scanhost_factory):
    host = scanhost_factory()
    assert listening(host.port)
    assert f"open webserver success, port={host.port}" in host.log()


@pytest.mark.parametrize("config", [None, {"version": {"verNum": 0}},
                                    {"version": {"verNum": 3}}, {"version": {}}])
def test_any_version_but_1_runs_version_2(scanhost_factory, config):
    host = scanhost_factory(config=config)
    assert listening(host.port)


def _wait_section(ini, name, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if ini.exists() and f"[{name}]" in ini.read_text():
            return True
        time.sleep(0.05)
    return False


def test_version_1_opens_one_scanner_at_a_time_keeps_its_settings_and_stops_with_0(
        scanhost_factory):
    host = scanhost_factory(config={"version": {"verNum": 1}}, start=False)
    host.start(wait=False)
    host.wait_log("protocol version 1: legacy manager running")
    ini = host.config_dir / "config1.ini"
    # Opening a device loads its settings and writes them back.
    assert _wait_section(ini, "JZ DS-520 USB")
    text = ini.read_text()
    assert "ftpPath=\n" in text
    assert ini.stat().st_mode & 0o777 == 0o600
    assert not listening(host.port)

    scanner = host.scanner()
    scanner.plug({"name": "Second [x]=1"})
    time.sleep(0.5)
    assert "Second" not in ini.read_text()  # one device at a time
    scanner.unplug("JZ DS-520 USB")
    scanner.plug({"name": "Third"})
    assert _wait_section(ini, "Third")  # the first one left, so the next one opens
    host.proc.send_signal(signal.SIGTERM)
    assert host.proc.wait(timeout=10) == 0


def test_port_held_by_another_process_logs_and_exits_0(scanhost_factory):
    with socket.socket() as holder:
        holder.bind(("127.0.0.1", 0))
        holder.listen(1)
        port = holder.getsockname()[1]
        host = scanhost_factory(config2={"connect": {"port": port}}, start=False)
        host.start(wait=False)
        assert host.proc.wait(timeout=10) == 0
    assert f"open webserver failed 2, port={port}" in host.log()


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGINT])
def test_signal_stops_within_a_second_with_exit_0(scanhost_factory, sig):
    host = scanhost_factory()
    client = socket.create_connection(("127.0.0.1", host.port))  # a connected, silent client
    time.sleep(0.2)
    started = time.monotonic()
    host.proc.send_signal(sig)
    assert host.proc.wait(timeout=5) == 0
    assert time.monotonic() - started < 1.0
    assert not listening(host.port)
    client.close()


def test_bind_address_setting(scanhost_factory):
    host = scanhost_factory(config={"connect": {"host": "0.0.0.0"}})
    out = subprocess.run(["ss", "-Hltn", f"sport = :{host.port}"], capture_output=True, text=True)
    assert f"0.0.0.0:{host.port}" in out.stdout


def test_long_config_folder_is_used_and_nothing_outside_it_is_touched(scanhost_factory, tmp_path):
    root = tmp_path / "long"
    root.mkdir()
    (root / "config2.db").write_text("not ours")  # in the service's working folder
    config_dir = root / ("c" * 120) / ("d" * 120) / "config"
    host = scanhost_factory(name="long", config_dir=config_dir)
    with host.ws() as ws:
        assert ws.command("get_batch_id_list")["batch_id_list"] == ["default"]
    assert (root / "config2.db").read_text() == "not ours"
    assert not (root / "newConfig2.db").exists()
    assert (config_dir / "newConfig2.db").exists()


def test_profile_leftovers_of_a_killed_run_are_removed_at_start(scanhost_factory):
    host = scanhost_factory(start=False)
    leftover = host.config_dir / "config2.ini.Ab3xYz"
    leftover.write_text("[global]\n")
    kept = host.config_dir / "config2.ini.bak"
    kept.write_text("mine")
    host.start()
    assert not leftover.exists() and kept.exists()
