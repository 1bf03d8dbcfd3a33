"""Black-box: Debian's xsane, a graphical SANE front end, drives our backend
under Xvfb (clicks and keys by xdotool). Switching the colour mode changes the
scan parameters; xsane only re-reads them when the backend says so.

Skipped in sanitizer builds (the backend's C++ runs under them in the
scanimage tests) and where xsane, Xvfb or xdotool is missing.
"""
import os
import random
import shutil
import subprocess
import time
from pathlib import Path

import pytest

from test_sane_scanimage import BACKEND, BUILD, SaneFrontEnd, device, sanitizer_preload

Image = pytest.importorskip("PIL.Image")
ImageChops = pytest.importorskip("PIL.ImageChops")

pytestmark = pytest.mark.skipif(
    not (shutil.which("xsane") and shutil.which("Xvfb") and shutil.which("xdotool") and BACKEND)
    or bool(BACKEND and sanitizer_preload(BACKEND)),
    reason="needs xsane, xvfb and xdotool, and a build without sanitizers")

# Places in xsane 0.999's main window (relative to it; Xvfb has no window
# manager, so the layout is fixed): the colour mode menu, and the Scan button,
# which moves up when black-and-white hides the tone sliders.
MODE_MENU = (163, 118)
SCAN_BUTTON = {"256级灰度": (245, 358), "黑白": (245, 196)}
CONTINUE_BUTTON = (169, 132)  # in the warning xsane shows to root
MODES = ["24位彩色", "256级灰度", "黑白", "颜色自动识别"]  # the menu's order


def wait_for(check, timeout=30, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


class Display:
    """A private Xvfb server."""

    def __enter__(self):
        # Other tests on this machine start X servers too, and the lowest free
        # display is where they meet; a random high one that answers is ours.
        for _ in range(5):
            self.name = f":{random.randrange(300, 900)}"
            self.proc = subprocess.Popen(["Xvfb", self.name, "-screen", "0", "1280x1024x24",
                                          "-nolisten", "tcp"], stderr=subprocess.DEVNULL)
            socket = Path("/tmp/.X11-unix") / f"X{self.name[1:]}"
            try:
                wait_for(lambda: self.proc.poll() is not None or socket.exists(), timeout=10,
                         what="Xvfb")
            except AssertionError:
                pass
            if self.proc.poll() is None and self.xdotool("getdisplaygeometry", check=False):
                return self
            self.__exit__()
        raise AssertionError("no Xvfb display answered")

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait(timeout=10)

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.name},
                                capture_output=True, text=True, timeout=30)
        if check:
            assert result.returncode == 0, result.stderr
        return result.stdout.split()

    def window(self, title_pattern):
        """The visible window of that title (xsane rebuilds its windows when
        options change)."""
        return wait_for(lambda: self.xdotool("search", "--onlyvisible", "--name", title_pattern,
                                             check=False),
                        what=f"window {title_pattern}")[-1]

    def screenshot(self, path):
        from PIL import ImageGrab
        ImageGrab.grab(xdisplay=self.name).save(path)


def wait_for_log(frontend, text, more_than=0, timeout=5):
    """Whether the driver's log shows `text` more than `more_than` times in time."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if frontend.log().count(text) > more_than:
            return True
        time.sleep(0.1)
    return False


def complete_image(path):
    """The image once xsane has written all of it."""
    try:
        image = Image.open(path)
        image.load()
        return image
    except (OSError, SyntaxError, ValueError):
        return None


class Xsane:
    """xsane in save mode on one device, its main window shown."""

    def __init__(self, display, env, output, cwd):
        self.display, self.env, self.output, self.cwd = display, env, output, cwd
        self.log_path = cwd / "xsane.log"
        self.proc = None

    def start(self, attempts=3):
        # Run as root, xsane first asks for a confirmation, which is clicked
        # until the main window shows. Now and then xsane's start stalls with
        # no window on the screen at all; it is started again then.
        for _ in range(attempts):
            self.proc = subprocess.Popen(
                ["xsane", "--save", "--force-filename", str(self.output), "jzsane:vs-feeder"],
                env=self.env, cwd=self.cwd, stdout=open(self.log_path, "ab"),
                stderr=subprocess.STDOUT, start_new_session=True)
            try:
                wait_for(self.main_window_shown, timeout=15, what="xsane's main window")
                time.sleep(2)  # xsane builds its windows more than once while it starts
                return
            except AssertionError:
                if self.proc.poll() is not None:
                    raise
                self.stop()
        raise AssertionError(f"xsane never showed its main window in {attempts} starts")

    def main_window_shown(self):
        self.running()
        for warning in self.display.xdotool("search", "--name", "^Warning$", check=False):
            self.display.xdotool("mousemove", "--window", warning, *map(str, CONTINUE_BUTTON),
                                 "click", "1", check=False)
        return self.display.xdotool("search", "--onlyvisible", "--name", "^xsane 0.999",
                                    check=False)

    def running(self):
        if self.proc.poll() is not None:
            log = self.log_path.read_text(errors="replace")
            raise AssertionError(f"xsane ended with {self.proc.returncode}: {log[-2000:]}")
        return True

    def click(self, place):
        self.display.xdotool("mousemove", "--window", self.display.window("^xsane 0.999"),
                             *map(str, place), "click", "1")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)


def test_xsane_scans_grey_and_black_and_white_after_a_mode_switch(tmp_path):
    frontend = SaneFrontEnd(tmp_path, [device("vs-feeder", 10, reload=True,
                                              defaults={"分辨率": 100})])
    screens = BUILD / "e2e-screens"
    screens.mkdir(exist_ok=True)
    home = tmp_path / "home"
    home.mkdir()
    output = tmp_path / "xsane.pnm"
    with Display() as display:
        env = {**frontend.env, "HOME": str(home), "DISPLAY": display.name}
        xsane = Xsane(display, env, output, tmp_path)
        try:
            xsane.start()
            current = MODES.index("24位彩色")
            for mode in ("256级灰度", "黑白"):
                # A click or key that comes while xsane rebuilds its windows is
                # lost; the backend's log (through the driver's) shows whether
                # the mode was set and the scan started, else they are repeated.
                steps = MODES.index(mode) - current
                chosen = f"value: {mode}"
                for _ in range(3):
                    xsane.click(MODE_MENU)
                    time.sleep(0.5)
                    display.xdotool("key", *["Down"] * steps, "Return")
                    if wait_for_log(frontend, chosen):
                        break
                current += steps
                time.sleep(1)
                display.screenshot(screens / f"xsane-{MODES.index(mode)}-mode.png")
                starts = frontend.log().count("sane_start")
                for _ in range(3):
                    xsane.click(SCAN_BUTTON[mode])
                    if wait_for_log(frontend, "sane_start", more_than=starts):
                        break
                scanned = wait_for(lambda: xsane.running() and complete_image(output),
                                   what=f"xsane's {mode} scan")
                reference = tmp_path / "reference.pnm"
                frontend.run("-d", "jzsane:vs-feeder", "--mode", mode, "--resolution", "100",
                             "-o", str(reference))
                expected = Image.open(reference)
                assert (scanned.mode, scanned.size) == (expected.mode, expected.size), mode
                assert ImageChops.difference(scanned.convert("L"),
                                             expected.convert("L")).getbbox() is None, mode
                output.unlink()
        finally:
            display.screenshot(screens / "xsane-last.png")
            xsane.stop()
