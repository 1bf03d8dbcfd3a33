"""Black-box: Debian's simple-scan, the GNOME scanning front end, drives our
backend under Xvfb (keys by xdotool) with a fresh HOME. It sets the standard
option values ("Gray" for a text scan, "ADF" for one side) and, with its
automatic page size, the scan area to the whole range; it must scan grey, one
page per sheet, that area, and save them as a PDF.

Skipped in sanitizer builds and where simple-scan, Xvfb, xdotool, dbus or
poppler's tools are missing.
"""
import os
import shutil
import signal
import subprocess
import time

import pytest

from test_sane_scanimage import BACKEND, BUILD, SaneFrontEnd, device, sanitizer_preload
from test_sane_xsane import wait_for_log
from xdisplay import Display, wait_for

pytestmark = pytest.mark.skipif(
    not all(shutil.which(tool) for tool in (
        "simple-scan", "Xvfb", "xdotool", "dbus-run-session", "pdfinfo", "pdfimages"))
    or not BACKEND or bool(sanitizer_preload(BACKEND)),
    reason="needs simple-scan, xvfb, xdotool, dbus and poppler-utils, and a build without "
           "sanitizers")

SHEETS = 2

# simple-scan's settings, read through GLib's key-file backend so a fresh HOME
# needs no dconf service: the device, a text scan, the front side only.
SETTINGS = """[org/gnome/simple-scan]
selected-device='jzsane:vs-feeder'
document-type='text'
page-side='front'
"""


class SimpleScan:
    def __init__(self, display, env, cwd):
        self.display, self.cwd = display, cwd
        self.log_path = cwd / "simple-scan.log"
        home = cwd / "home"
        settings = home / ".config" / "glib-2.0" / "settings"
        settings.mkdir(parents=True)
        (settings / "keyfile").write_text(SETTINGS)
        runtime = cwd / "runtime"
        runtime.mkdir(mode=0o700)
        self.env = {**env, "HOME": str(home), "DISPLAY": display.name,
                    "XDG_RUNTIME_DIR": str(runtime), "GSETTINGS_BACKEND": "keyfile",
                    "NO_AT_BRIDGE": "1"}
        self.proc = None

    def start(self):
        # Its own session bus, ended with it.
        self.proc = subprocess.Popen(["dbus-run-session", "--", "simple-scan", "--debug"],
                                     env=self.env, cwd=self.cwd,
                                     stdout=open(self.log_path, "ab"), stderr=subprocess.STDOUT,
                                     start_new_session=True)
        wait_for(lambda: self.running() and 'Device: name="jzsane:vs-feeder"' in self.log(),
                 what="simple-scan to find the device")
        return self.display.window("^Document Scanner$")

    def log(self):
        return self.log_path.read_text(errors="replace")

    def running(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"simple-scan ended with {self.proc.returncode}: "
                                 f"{self.log()[-2000:]}")
        return True

    def keys(self, window, *keys):
        self.display.xdotool("windowfocus", "--sync", window, check=False)
        self.display.xdotool("key", "--window", window, *keys)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            self.proc.wait(timeout=10)


def pdf_pages(path):
    """pdfinfo's page count once the PDF is complete, else None."""
    result = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True)
    if result.returncode != 0:
        return None
    return next(int(line.split()[1]) for line in result.stdout.splitlines()
                if line.startswith("Pages:"))


def test_simple_scan_text_scan_from_the_feeder_one_side_saved_as_pdf(tmp_path):
    frontend = SaneFrontEnd(tmp_path, [device("vs-feeder", SHEETS)])
    screens = BUILD / "e2e-screens"
    screens.mkdir(exist_ok=True)
    output = tmp_path / "scanned.pdf"
    with Display() as display:
        app = SimpleScan(display, frontend.env, tmp_path)
        try:
            window = app.start()
            # Ctrl+F: all pages from the feeder. A key that comes before the
            # window takes input is lost; it is repeated then.
            for _ in range(3):
                app.keys(window, "ctrl+f")
                if wait_for_log(frontend, "sane_start"):
                    break
            wait_for(lambda: app.running() and "SANE_STATUS_NO_DOCS" in app.log(),
                     what="the feeder to run empty")
            time.sleep(1)  # the last page is drawn
            display.screenshot(screens / "simple-scan-scanned.png")

            app.keys(window, "ctrl+s")
            dialog = display.window("^Save As")
            app.keys(dialog, "ctrl+a")
            display.xdotool("type", "--window", dialog, str(output))
            app.keys(dialog, "Return")
            pages = wait_for(lambda: app.running() and output.exists() and pdf_pages(output),
                             what="the saved PDF")
            display.screenshot(screens / "simple-scan-saved.png")
        finally:
            display.screenshot(screens / "simple-scan-last.png")
            app.stop()

    log = app.log()
    for complaint in ("please file a bug", "unable to set", "can't be set"):
        assert complaint not in log.lower(), log
    assert "value: 256级灰度" in frontend.log()  # "Text" reached the driver as grey
    assert pages == SHEETS  # one side per sheet
    info = subprocess.run(["pdfinfo", str(output)], capture_output=True, text=True).stdout
    assert "(A3)" in info, info  # the whole scan range it asked for, 297 x 420 mm
    images = subprocess.run(["pdfimages", "-list", str(output)], capture_output=True,
                            text=True).stdout.splitlines()[2:]
    assert len(images) == SHEETS and all(line.split()[5] == "gray" for line in images), images
