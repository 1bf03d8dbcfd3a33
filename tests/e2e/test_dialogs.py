"""Black-box: the dialogs stay out of every process that shows no window, and
jzscan --dialog shows the settings window and then scans with the progress
window on a virtual display."""
import os
import subprocess
import time

import pytest

from conftest import SCANHOST
from test_jzscan import JzScan, feeder
from test_sane_scanimage import BACKEND
from xdisplay import Display


def linked_libraries(path):
    return subprocess.run(["ldd", str(path)], capture_output=True, text=True, check=True).stdout


@pytest.mark.parametrize("binary", [BACKEND, SCANHOST], ids=["backend", "scanhost"])
def test_no_window_library_is_linked(binary):
    if binary is None or not binary.exists():
        pytest.skip("not built")
    libraries = linked_libraries(binary)
    for toolkit in ("libgtk", "libgdk"):
        assert toolkit not in libraries, libraries


@pytest.fixture
def display():
    """A private virtual display."""
    with Display() as server:
        yield server.name


def window(display, title, timeout=20):
    """The id of the first window whose title contains the text, waiting for it."""
    found = subprocess.run(["xdotool", "search", "--sync", "--name", title],
                           env={**os.environ, "DISPLAY": display}, capture_output=True, text=True,
                           timeout=timeout, check=True)
    return found.stdout.split()[0]


def test_jzscan_dialog_shows_the_settings_then_scans_with_the_progress_window(tmp_path, display):
    jzscan = JzScan(tmp_path, [feeder("vs-dialog", 3, source={"kind": "generated", "paper": "A6"})])
    env = {**jzscan.env, "DISPLAY": display, "GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1"}
    process = subprocess.Popen(jzscan.command(timeout=60) + ["--dialog"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        settings = window(display, "vs-dialog 设置")
        # Nothing is scanned before the settings are confirmed.
        time.sleep(0.5)
        assert list(jzscan.out.iterdir()) == []
        # Return presses the focused "确定".
        xdotool = {**os.environ, "DISPLAY": display}
        subprocess.run(["xdotool", "windowfocus", "--sync", settings, "key", "Return"],
                       env=xdotool, check=True, timeout=20)
        window(display, "扫描")  # the progress window, "正在扫描……" or "扫描结束"
        stdout, stderr = process.communicate(timeout=60)
    finally:
        process.kill()
    assert process.returncode == 0, stdout + stderr
    assert "scan finished: 6 pages" in stdout
    assert len(list(jzscan.out.glob("page_*.bmp"))) == 6


def test_jzscan_dialog_without_a_display_scans_without_windows(tmp_path):
    jzscan = JzScan(tmp_path, [feeder("vs-dialog", 2, source={"kind": "generated", "paper": "A6"})])
    env = {k: v for k, v in jzscan.env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    result = subprocess.run(jzscan.command(timeout=60) + ["--dialog"], env=env,
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "no window can be shown" in result.stderr
    assert "scan finished: 4 pages" in result.stdout
