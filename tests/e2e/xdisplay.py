"""A private Xvfb display for the tests of graphical programs."""
import os
import subprocess
import time


def wait_for(check, timeout=30, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


class Display:
    """An Xvfb server on a display number it chose itself: Xvfb takes the
    first free one and writes it to a pipe once it accepts clients, so tests
    running side by side never meet on one display."""

    def __enter__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                      "1280x1024x24", "-nolisten", "tcp"],
                                     pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.__exit__()
            raise AssertionError("Xvfb did not start")
        self.name = f":{number}"
        return self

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
        """The visible window of that title (programs may rebuild their
        windows while they run)."""
        return wait_for(lambda: self.xdotool("search", "--onlyvisible", "--name", title_pattern,
                                             check=False),
                        what=f"window {title_pattern}")[-1]

    def screenshot(self, path):
        from PIL import ImageGrab
        ImageGrab.grab(xdisplay=self.name).save(path)
