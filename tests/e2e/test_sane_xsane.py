"""Black-box: Debian's xsane, a graphical SANE front end, drives our backend
under Xvfb (clicks and keys by xdotool). Switching the colour mode changes the
scan parameters; xsane only re-reads them when the backend says so. A preview
scans the whole range, and an area selected on it is what the scan gives.

Skipped in sanitizer builds (the backend's C++ runs under them in the
scanimage tests) and where xsane, Xvfb or xdotool is missing.
"""
import re
import shutil
import subprocess
import time
from types import SimpleNamespace

import pytest

from test_sane_scanimage import BACKEND, BUILD, SaneFrontEnd, device, sanitizer_preload
from xdisplay import Display, wait_for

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
SCAN_BUTTON_COLOUR = (245, 358)
# In the preview window: its button, and a drag over the canvas from about
# 10 mm by 10 mm to 110 mm by 60 mm of the scan range.
ACQUIRE_PREVIEW = (88, 632)
SELECTION = ((43, 67), (171, 131))
AREA_EDGES = ("扫描区域左侧（mm）", "扫描区域右侧（mm）", "扫描区域上侧（mm）", "扫描区域下侧（mm）")
MODES = ["24位彩色", "256级灰度", "黑白", "颜色自动识别"]  # the menu's order


def wait_for_log(frontend, text, more_than=0, timeout=5):
    """Whether the driver's log shows `text` more than `more_than` times in time."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if frontend.log().count(text) > more_than:
            return True
        time.sleep(0.1)
    return False


def wait_for_quiet_log(frontend, quiet=1.0, timeout=20):
    """Until the driver's log has not grown for `quiet` seconds: xsane has
    done what the last click started."""
    deadline = time.monotonic() + timeout
    size, since = -1, time.monotonic()
    while time.monotonic() < deadline:
        now = len(frontend.log())
        if now != size:
            size, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return
        time.sleep(0.1)
    raise AssertionError("the driver's log never went quiet")


def last_area(frontend):
    """The area edges last set, in mm, by their titles."""
    edges = {}
    for title, value in re.findall(r"-->Set option\(\d+ - (.+?)\) value: ([\d.]+)", frontend.log()):
        if title in AREA_EDGES:
            edges[title] = float(value)
    return [edges[title] for title in AREA_EDGES]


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


@pytest.fixture
def xsane_run(tmp_path, request):
    """xsane on a feeder of ten sheets at 100 dpi, its main window shown, in a
    private display; its last screen is kept in the build folder."""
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
            yield SimpleNamespace(frontend=frontend, display=display, xsane=xsane,
                                  output=output, screens=screens)
        finally:
            display.screenshot(screens / f"{request.node.name}-last.png")
            xsane.stop()


def test_xsane_scans_grey_and_black_and_white_after_a_mode_switch(xsane_run, tmp_path):
    frontend, display, xsane = xsane_run.frontend, xsane_run.display, xsane_run.xsane
    output, screens = xsane_run.output, xsane_run.screens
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


def test_xsane_scans_the_area_selected_on_its_preview(xsane_run):
    frontend, display, xsane = xsane_run.frontend, xsane_run.display, xsane_run.xsane
    output, screens = xsane_run.output, xsane_run.screens
    preview = display.window("^Preview ")
    for _ in range(3):
        display.xdotool("mousemove", "--window", preview, *map(str, ACQUIRE_PREVIEW),
                        "click", "1")
        if wait_for_log(frontend, "sane_start"):
            break
    wait_for_quiet_log(frontend)
    display.screenshot(screens / "xsane-preview.png")
    # The preview asked for the whole range and got it: the sheet
    # lies in its top left corner, so the canvas maps to millimetres.
    assert "自定义扫描区域) value: true" in frontend.log()

    # xsane takes the selection from the pointer motion it has seen, so
    # the drag moves in steps and rests before the button comes up.
    (x1, y1), (x2, y2) = SELECTION
    drag = ["mousemove", "--window", preview, str(x1), str(y1), "mousedown", "1"]
    for step in range(1, 5):
        drag += ["sleep", "0.1", "mousemove", "--window", preview,
                 str(x1 + (x2 - x1) * step // 4), str(y1 + (y2 - y1) * step // 4)]
    display.xdotool(*drag, "sleep", "0.3", "mouseup", "1")
    wait_for_quiet_log(frontend)
    display.screenshot(screens / "xsane-selection.png")
    left, right, top, bottom = last_area(frontend)
    assert 90 < right - left < 115 and 40 < bottom - top < 60, (left, right, top, bottom)

    starts = frontend.log().count("sane_start")
    for _ in range(3):
        xsane.click(SCAN_BUTTON_COLOUR)
        if wait_for_log(frontend, "sane_start", more_than=starts):
            break
    scanned = wait_for(lambda: xsane.running() and complete_image(output),
                       what="xsane's scan of the selection")
    dots = lambda mm: round(mm * 100 / 25.4)
    assert scanned.size == (dots(right - left), dots(bottom - top))
