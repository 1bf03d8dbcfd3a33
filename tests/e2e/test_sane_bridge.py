"""Black-box: the driver that bridges to the system's SANE (SCANHOST_DRIVER=sane),
against SANE's own `test` backend, through the real scanhost over WebSocket and
through scanimage on our backend stacked over the bridge. Every image is
compared with what scanimage reads from the same test device directly.

Each test gets its own SANE_CONFIG_DIR whose dll.conf names the test backend
(and, for the stacked runs, our own backend, which the bridge must leave out).
"""
import io
import os
import shutil
import subprocess
import time
from pathlib import Path

import pytest
from PIL import Image

from conftest import BUILD, sanitizer_build

SCANIMAGE = shutil.which("scanimage")
DRIVERS = BUILD / "platform" / "scanner"
BACKEND_DIR = BUILD / "sane"

pytestmark = pytest.mark.skipif(
    not (SCANIMAGE and (DRIVERS / "libscanner-sane.so").exists()),
    reason="needs scanimage (sane-utils) and the SANE bridge driver")

GREY, COLOUR = "256级灰度", "24位彩色"
PICTURE = "Select the test picture"
DEPTH = "Bit depth"


def sane_config(root, backends, devices=2):
    config = root / "sane.d"
    config.mkdir(parents=True, exist_ok=True)
    (config / "dll.conf").write_text("".join(f"{b}\n" for b in backends))
    (config / "test.conf").write_text(f"number_of_devices {devices}\n")
    return config


def bridge_env(config, **extra):
    return {"SCANHOST_DRIVER": "sane", "SANE_CONFIG_DIR": str(config), **extra}


def scan_direct(config, *args):
    """scanimage on the test device itself: the reference image."""
    env = dict(os.environ, SANE_CONFIG_DIR=str(config))
    out = subprocess.run([SCANIMAGE, "-d", "test:0", *args], env=env, capture_output=True,
                         timeout=120, check=True).stdout
    return Image.open(io.BytesIO(out))


def eight_bit(image):
    # 16-bit samples become their high byte, as the driver delivers them
    return image.point(lambda v: v / 256).convert("L") if image.mode == "I" else image


def same_pixels(a, b):
    a, b = eight_bit(a), eight_bit(b)
    mode = "RGB" if "RGB" in (a.mode, b.mode) else "L"
    a, b = a.convert(mode), b.convert(mode)
    return a.size == b.size and a.tobytes() == b.tobytes()


def direct_args(mode=GREY, dpi=75, depth=8, picture="Grid", **flags):
    args = ["--mode", "Color" if mode == COLOUR else "Gray", "--resolution", str(dpi),
            "--depth", str(depth), "--test-picture", picture]
    for name, value in flags.items():
        args += [f"--{name.replace('_', '-')}", value]
    return args


def setp(ws, **values):
    r = ws.command("set_device_param",
                   device_param=[{"name": k, "value": v} for k, v in values.items()])
    assert r["ret"] == 0, r


def collect_scan(ws, timeout=60):
    events = []
    while True:
        events.append(ws.wait_event_any(timeout))
        if events[-1]["func"] == "scan_end":
            return events


def open_test_device(ws, name="test:0"):
    assert ws.command("init_device")["ret"] == 0
    ws.wait_event("device_arrive")
    assert ws.command("open_device", device_name=name)["ret"] == 0
    assert ws.command("set_global_config", image_format="png")["ret"] == 0


def scan_pages(ws, **values):
    setp(ws, **values)
    assert ws.command("start_scan")["ret"] == 0
    events = collect_scan(ws)
    return events, [Image.open(e["image_path"]) for e in events if e["func"] == "scan_image"]


@pytest.fixture
def bridged(scanhost_factory, tmp_path):
    def make(devices=2, **env):
        config = sane_config(tmp_path, ["test"], devices)
        return scanhost_factory(env=bridge_env(config, **env)), config
    return make


def test_lists_the_test_devices_and_describes_their_options(scanhost_factory, tmp_path):
    # chosen by config.ini this time, the others choose by the environment
    config = sane_config(tmp_path, ["test"])
    host = scanhost_factory(config={"driver": {"library": "sane"}},
                            env={"SANE_CONFIG_DIR": str(config)})
    with host.ws() as ws:
        assert ws.command("init_device")["ret"] == 0
        arrived = {ws.wait_event("device_arrive")["device_name"] for _ in range(2)}
        assert arrived == {"test:0", "test:1"}
        assert ws.command("get_device_name_list")["device_name_list"] == ["test:0", "test:1"]
        assert ws.command("open_device", device_name="test:0")["ret"] == 0
        groups = ws.command("get_device_param")["device_param"]
    params = {p["name"]: p for g in groups for p in g["group_param"]}
    assert [g["group_name"] for g in groups][:3] == ["Scan Mode", "Special Options", "Geometry"]
    assert params["颜色模式"]["value_type"] == "string"
    assert params["颜色模式"]["value_list"] == [GREY, COLOUR]
    assert params["扫描页面"]["value_list"] == ["平板", "单面"]
    assert (params["分辨率"]["value_type"], params["分辨率"]["value_min"],
            params["分辨率"]["value_max"]) == ("int", 1, 1200)
    assert (params[DEPTH]["range_type"], params[DEPTH]["value_list"]) == ("list", [1, 8, 16])
    assert params["Hand-scanner simulation"]["value_type"] == "bool"
    assert (params["Top-left x"]["value_type"], params["Top-left x"]["value_max"]) == ("double", 200)
    assert params["纸张尺寸"]["value_list"][0] == "最大扫描尺寸"
    assert "A6" in params["纸张尺寸"]["value_list"] and "A4" not in params["纸张尺寸"]["value_list"]
    # no contract title: SANE's own, readable and settable by it
    assert params[PICTURE]["value"] == "Solid black"


@pytest.mark.parametrize("mode,depth,picture", [(COLOUR, 8, "Color pattern"),
                                                (GREY, 8, "Grid"), (GREY, 1, "Grid"),
                                                (GREY, 16, "Color pattern")],
                         ids=["colour", "grey", "line-art", "grey-16-bit"])
def test_pages_equal_scanimage_at_75_150_300_dpi(bridged, mode, depth, picture):
    host, config = bridged()
    with host.ws() as ws:
        open_test_device(ws)
        for dpi in (75, 150, 300):
            _, pages = scan_pages(ws, **{"颜色模式": mode, DEPTH: depth, "分辨率": dpi,
                                         PICTURE: picture})
            assert len(pages) == 1
            assert same_pixels(pages[0], scan_direct(config, *direct_args(mode, dpi, depth, picture)))


def test_three_pass_colour_is_assembled(bridged):
    host, config = bridged()
    with host.ws() as ws:
        open_test_device(ws)
        _, pages = scan_pages(ws, **{"颜色模式": COLOUR, "Three-pass simulation": True,
                                     "Set the order of frames": "GBR", PICTURE: "Color pattern",
                                     "分辨率": 75})
    reference = scan_direct(config, *direct_args(COLOUR, 75, 8, "Color pattern"))
    assert pages[0].mode == "RGB" and same_pixels(pages[0], reference)


def test_a_page_of_unknown_height_is_as_long_as_what_was_read(bridged):
    host, config = bridged()
    with host.ws() as ws:
        open_test_device(ws)
        _, pages = scan_pages(ws, **{"Hand-scanner simulation": True, PICTURE: "Grid",
                                     "分辨率": 75})
    reference = scan_direct(config, "--hand-scanner=yes", "--test-picture", "Grid",
                            "--resolution", "75")
    assert same_pixels(pages[0], reference)


def test_feeder_gives_one_page_per_document_then_ends(bridged):
    host, _ = bridged()
    with host.ws() as ws:
        open_test_device(ws)
        events, pages = scan_pages(ws, 扫描页面="单面", 分辨率=50)
    assert len(pages) == 10  # the test backend's feeder holds ten
    assert events[-2]["func"] == "scan_info" and events[-2]["is_error"] is False


def test_paper_size_sets_the_scan_area(bridged):
    host, config = bridged()
    with host.ws() as ws:
        open_test_device(ws)
        _, pages = scan_pages(ws, 纸张尺寸="A6", 分辨率=100)
    assert pages[0].size == scan_direct(config, "--resolution", "100", "-x", "105", "-y",
                                        "148").size


def test_stop_mid_page_ends_cleanly_and_the_device_scans_again(bridged):
    host, _ = bridged()
    with host.ws() as ws:
        open_test_device(ws)
        setp(ws, **{"颜色模式": COLOUR, "分辨率": 300, "Read delay": True,
                    "Duration of read-delay": 200000})
        assert ws.command("start_scan", iden="slow")["ret"] == 0
        ws.wait_event("scan_begin")
        started = time.monotonic()
        assert ws.command("stop_scan")["ret"] == 0
        events = collect_scan(ws)
        assert time.monotonic() - started < 5
        assert "scan_image" not in [e["func"] for e in events]
        _, pages = scan_pages(ws, **{"Read delay": False, "分辨率": 50})
        assert len(pages) == 1


@pytest.mark.parametrize("status", ["SANE_STATUS_JAMMED", "SANE_STATUS_EOF",
                                    "SANE_STATUS_COVER_OPEN"])
def test_backend_faults_reach_the_client_as_errors(bridged, status):
    host, _ = bridged()
    with host.ws() as ws:
        open_test_device(ws)
        events, pages = scan_pages(ws, **{"Return-value of sane_read": status, "分辨率": 50})
        assert pages == []
        assert events[-2]["func"] == "scan_info" and events[-2]["is_error"] is True
        # a refused value, and a device that is not there
        r = ws.command("set_device_param", device_param=[{"name": PICTURE, "value": "Nothing"}])
        assert r["ret"] == -1
        assert ws.command("close_device")["ret"] == 0
        assert ws.command("open_device", device_name="test:7")["ret"] == -1
        assert ws.command("open_device", device_name="test:0")["ret"] == 0


def test_a_device_gone_from_the_listing_is_removed(bridged):
    host, config = bridged(SCANHOST_SANE_RESCAN_MS="200", SCANHOST_SANE_REINIT="1")
    with host.ws() as ws:
        assert ws.command("init_device")["ret"] == 0
        assert {ws.wait_event("device_arrive")["device_name"] for _ in range(2)} == {"test:0",
                                                                                   "test:1"}
        (config / "test.conf").write_text("number_of_devices 1\n")
        assert ws.wait_event("device_remove", timeout=20)["device_name"] == "test:1"
        assert ws.command("get_device_name_list")["device_name_list"] == ["test:0"]


class Stacked:
    """scanimage on our backend, which drives the bridge, which drives the test backend."""

    def __init__(self, root):
        self.config = sane_config(root, ["jzsane", "test"])
        self.log = root / "driver.log"
        self.env = dict(os.environ, SCANHOST_DRIVER="sane", SANE_CONFIG_DIR=str(self.config),
                        SCANHOST_VSCANNER_LOG=str(self.log),
                        LD_LIBRARY_PATH=os.pathsep.join([str(BACKEND_DIR), str(DRIVERS)]))

    def run(self, *args):
        result = subprocess.run([SCANIMAGE, *args], env=self.env, capture_output=True,
                                timeout=120, start_new_session=True)
        assert result.returncode == 0, result.stderr.decode(errors="replace")
        return result.stdout


@pytest.mark.skipif(sanitizer_build(), reason="scanimage is not instrumented; the unit "
                    "and scanhost tests cover the bridge in the sanitizer build")
def test_scanimage_over_our_backend_equals_the_test_device(tmp_path):
    stacked = Stacked(tmp_path)
    listing = stacked.run("-L").decode()
    assert "`jzsane:test:0'" in listing and "jzsane:jzsane:" not in listing
    assert "lists our own backend jzsane" in stacked.log.read_text()
    cases = [
        (["--mode", COLOUR, "--resolution", "75", "--test-picture", "Color pattern"],
         ["--mode", "Color", "--resolution", "75", "--test-picture", "Color pattern"]),
        (["--resolution", "150", "--test-picture", "Grid"],
         ["--resolution", "150", "--test-picture", "Grid"]),
        (["--depth", "1", "--resolution", "300", "--test-picture", "Grid"],
         ["--depth", "1", "--resolution", "300", "--test-picture", "Grid"]),
        (["--mode", COLOUR, "--three-pass=yes", "--resolution", "75"],
         ["--mode", "Color", "--three-pass=yes", "--resolution", "75"]),
    ]
    for ours, direct in cases:
        env = dict(os.environ, SANE_CONFIG_DIR=str(stacked.config))
        reference = subprocess.run([SCANIMAGE, "-d", "test:0", *direct], env=env,
                                   capture_output=True, timeout=120, check=True).stdout
        assert stacked.run("-d", "jzsane:test:0", *ours) == reference, ours
    batch = tmp_path / "batch"
    batch.mkdir()
    stacked.run("-d", "jzsane:test:0", "--source", "单面", "--resolution", "50",
                f"--batch={batch}/p%d.pnm")
    assert len(list(batch.iterdir())) == 10
