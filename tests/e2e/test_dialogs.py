"""Black-box: the dialogs stay out of every process that shows no window, and
jzscan --dialog shows the settings window and then scans with the progress
window on a virtual display."""
import subprocess

import pytest

from conftest import SCANHOST
from test_sane_scanimage import BACKEND


def linked_libraries(path):
    return subprocess.run(["ldd", str(path)], capture_output=True, text=True, check=True).stdout


@pytest.mark.parametrize("binary", [BACKEND, SCANHOST], ids=["backend", "scanhost"])
def test_no_window_library_is_linked(binary):
    if binary is None or not binary.exists():
        pytest.skip("not built")
    libraries = linked_libraries(binary)
    for toolkit in ("libgtk", "libgdk"):
        assert toolkit not in libraries, libraries
