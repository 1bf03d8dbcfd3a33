"""Black-box: Debian's scanimage loads our backend through SANE's dll loader
and scans from the virtual scanner.

Each test gets its own SANE_CONFIG_DIR holding a dll.conf that names only
"jzsane", the build folders on LD_LIBRARY_PATH (so the loader finds
libsane-jzsane.so.1 and the driver library), and a device file for the
virtual scanner. Sanitizer builds preload the ASan runtime, since scanimage
itself is not instrumented, and the backend too, so that it stays mapped after
the loader's dlclose and leak reports can name it.
"""
import json
import os
import shutil
import struct
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("SCANHOST_BUILD_DIR", ROOT / "build"))
SCANIMAGE = shutil.which("scanimage")
MM_PER_INCH = 25.4
PAPERS_MM = {"A4": (210, 297), "A5": (148, 210)}


def find_library(name):
    for candidate in (BUILD / "sane" / name, BUILD / "platform" / "scanner" / name):
        if candidate.exists():
            return candidate
    found = sorted(BUILD.rglob(name))
    return found[0] if found else None


BACKEND = find_library("libsane-jzsane.so.1")
DRIVER = find_library("libscanner.so")

pytestmark = pytest.mark.skipif(
    not (SCANIMAGE and BACKEND and DRIVER),
    reason="needs scanimage (sane-utils) and a build with libsane-jzsane.so.1 and libscanner.so",
)


def sanitizer_preload(library):
    """The ASan runtime the backend was linked with, if any."""
    listing = subprocess.run(["ldd", str(library)], capture_output=True, text=True).stdout
    for line in listing.splitlines():
        if "libasan.so" in line and "=>" in line:
            return line.split("=>")[1].split("(")[0].strip()
    return None


def expected_pixels(paper, dpi):
    width_mm, height_mm = PAPERS_MM[paper]
    return round(width_mm / MM_PER_INCH * dpi), round(height_mm / MM_PER_INCH * dpi)


def png_size(path):
    data = path.read_bytes()[:24]
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    return struct.unpack(">II", data[16:24])


class SaneFrontEnd:
    """Runs scanimage against the virtual scanner in a private sandbox."""

    def __init__(self, root, devices):
        self.root = root
        config = root / "sane.d"
        config.mkdir()
        (config / "dll.conf").write_text("jzsane\n")
        device_file = root / "devices.json"
        device_file.write_text(json.dumps(devices, ensure_ascii=False), encoding="utf-8")
        self.log_path = root / "driver.log"
        self.env = dict(os.environ)
        self.env.update({
            "SANE_CONFIG_DIR": str(config),
            "LD_LIBRARY_PATH": os.pathsep.join(
                [str(BACKEND.parent), str(DRIVER.parent), os.environ.get("LD_LIBRARY_PATH", "")]),
            "SCANHOST_VSCANNER_DEVICES": str(device_file),
            "SCANHOST_VSCANNER_LOG": str(self.log_path),
            "SCANHOST_VSCANNER_LOG_LEVEL": "0",
        })
        preload = sanitizer_preload(BACKEND)
        if preload:
            self.env["LD_PRELOAD"] = f"{preload} {BACKEND}"
            # fontconfig (under the driver's text rendering) keeps its caches
            # until exit.
            suppressions = root / "lsan.supp"
            suppressions.write_text("leak:libfontconfig.so\n")
            self.env["ASAN_OPTIONS"] = "detect_leaks=1"
            self.env["LSAN_OPTIONS"] = f"suppressions={suppressions}"
            self.env["UBSAN_OPTIONS"] = "halt_on_error=1:print_stacktrace=1"

    def run(self, *args, check=True, typed=""):
        """`typed`: what the user types at scanimage's prompts. Without a
        controlling terminal (a session of its own) scanimage reads it from
        standard input."""
        result = subprocess.run([SCANIMAGE, *args], cwd=self.root, env=self.env,
                                input=typed.encode(), capture_output=True, timeout=120,
                                start_new_session=True)
        stderr = result.stderr.decode("utf-8", "replace")
        stdout = result.stdout.decode("utf-8", "replace")
        assert "Sanitizer" not in stderr and "runtime error" not in stderr, stderr
        if check:
            assert result.returncode == 0, f"scanimage {args} failed ({result.returncode}): {stderr}"
        return result.returncode, stdout, stderr

    def log(self):
        return self.log_path.read_text(encoding="utf-8", errors="replace")


def device(name, sheets, **extra):
    return {"name": name, "vendor": "JZ Imaging", "model": "DS-520", "type": "sheetfed scanner",
            "speed": 0, "paper": sheets, "reload": False, **extra}


@pytest.fixture
def frontend(tmp_path):
    return SaneFrontEnd(tmp_path, [device("vs-feeder", 3), device("vs-empty", 0)])


def test_library_exports_only_the_backend_entry_points_and_the_object_face():
    listing = subprocess.run(["nm", "-D", "--defined-only", str(BACKEND)], capture_output=True,
                             text=True, check=True).stdout
    symbols = {line.split()[-1] for line in listing.splitlines() if line.strip()}
    assert symbols, listing
    assert {s for s in symbols if not s.startswith("sane_jzsane_")} == {
        "initialize", "uninitialize", "is_scanner_online", "open_scanner"}
    assert {"sane_jzsane_init", "sane_jzsane_init_ex", "sane_jzsane_io_control",
            "sane_jzsane_err_desc", "sane_jzsane_exit"} <= symbols


def test_lists_devices_through_the_dll_loader(frontend):
    _, out, _ = frontend.run("-L")
    assert "device `jzsane:vs-feeder' is a JZ Imaging DS-520 sheetfed scanner" in out
    assert "device `jzsane:vs-empty' is a JZ Imaging DS-520 sheetfed scanner" in out
    assert "1.0.22218" in frontend.log()


def test_lists_options_with_groups_ranges_and_inactive_options(frontend):
    _, out, _ = frontend.run("-d", "jzsane:vs-feeder", "-A")
    assert "All options specific to device `jzsane:vs-feeder'" in out
    assert "基本设置:" in out  # a group title
    assert "--resolution 100..600dpi" in out
    # The well-known options offer SANE's standard values, the driver's other
    # values under their own names.
    assert "--mode auto|Color|Gray|Lineart|颜色自动识别 [Color]" in out
    assert "--source auto|ADF|ADF Duplex|跳过空白页（通用）" in out
    assert "--blank-sensitivity 1..100 [inactive]" in out
    # One FIXED word each, so scanimage takes them as the standard scan area
    # (-l -t -x -y); settable whether or not the custom area is on.
    tl_x = next(line for line in out.splitlines() if line.strip().startswith("-l "))
    assert "0..297mm [0]" in tl_x and "[inactive]" not in tl_x
    assert "--custom-area[=(yes|no)] [no]" in out


@pytest.mark.parametrize("dpi,paper", [(150, None), (100, "A5")])
def test_scan_writes_a_png_of_the_paper_size(frontend, dpi, paper):
    args = ["-d", "jzsane:vs-feeder", "--resolution", str(dpi), "--format=png", "-o", "page.png"]
    if paper:
        args += ["--paper", paper]
    frontend.run(*args)
    assert png_size(frontend.root / "page.png") == expected_pixels(paper or "A4", dpi)
    assert f"value: {dpi}" in frontend.log()  # the backend's set log through the driver's log


def pnm_header(path):
    """(magic, width, height) of a PNM file scanimage wrote."""
    words = []
    with open(path, "rb") as f:
        for line in f:
            if not line.startswith(b"#"):
                words += line.split()
            if len(words) >= 3:
                return words[0].decode(), int(words[1]), int(words[2])
    raise AssertionError(f"{path} has no PNM header")


@pytest.mark.parametrize("source,files_per_sheet", [
    ("ADF Duplex", 2), ("ADF", 1),
    ("双面", 2),  # the driver's own value still works
])
def test_batch_scan_writes_each_side(frontend, source, files_per_sheet):
    _, _, err = frontend.run("-d", "jzsane:vs-feeder", "--mode", "Gray", "--source", source,
                             "--resolution", "100", "--batch=page%d.pnm")
    pages = sorted(frontend.root.glob("page*.pnm"))
    assert len(pages) == 3 * files_per_sheet, err
    for page in pages:
        assert pnm_header(page) == ("P5", *expected_pixels("A4", 100))
    assert "Document feeder out of documents" in err


@pytest.mark.parametrize("mode,magic", [("Color", "P6"), ("Gray", "P5"), ("Lineart", "P4")])
def test_standard_modes_scan_in_their_format(frontend, mode, magic):
    frontend.run("-d", "jzsane:vs-feeder", "--mode", mode, "--resolution", "100", "-o", "page.pnm")
    assert pnm_header(frontend.root / "page.pnm") == (magic, *expected_pixels("A4", 100))


def test_scan_area_alone_selects_the_area(frontend):
    # No custom-area switch on the command line: setting the edges turns it on.
    frontend.run("-d", "jzsane:vs-feeder", "--resolution", "150", "-l", "10", "-t", "20",
                 "-x", "100", "-y", "50", "-o", "page.pnm")
    dots = lambda mm: round(mm / MM_PER_INCH * 150)
    assert pnm_header(frontend.root / "page.pnm") == ("P6", dots(100), dots(50))


def test_empty_feeder_is_reported_by_scanimage(frontend):
    code, _, err = frontend.run("-d", "jzsane:vs-empty", "--format=png", "-o", "page.png",
                                check=False)
    assert code != 0
    assert "Document feeder out of documents" in err


def test_extra_options_are_listed_and_set_the_page(frontend):
    _, out, _ = frontend.run("-d", "jzsane:vs-feeder", "-A")
    for option in ("--duplex[=(auto|yes|no)]", "--page-width auto|<int>", "--page-height auto|<int>"):
        assert option in out, out
    frontend.run("-d", "jzsane:vs-feeder", "--resolution", "100", "--duplex=no",
                 "--page-width", "148", "--page-height", "210", "--format=png", "-o", "page.png")
    assert png_size(frontend.root / "page.png") == expected_pixels("A5", 100)


def test_device_asking_for_authorisation_opens_with_what_the_user_typed(tmp_path):
    frontend = SaneFrontEnd(tmp_path, [
        device("vs-locked", 3, auth={"user": "alice", "password": "secret"})])
    args = ("-d", "jzsane:vs-locked", "--resolution", "100", "--format=png", "-o", "page.png")
    # scanimage's auth callback asks for the user name and the password.
    code, _, err = frontend.run(*args, check=False, typed="alice\nwrong\n")
    assert code != 0 and "Access to resource has been denied" in err, err
    _, _, err = frontend.run(*args, typed="alice\nsecret\n")
    assert "Authentication required for resource vscanner://vs-locked" in err
    assert png_size(frontend.root / "page.png") == expected_pixels("A4", 100)


PYTHON_SANE_SCANS = """
import sys, sane
sane.init()
dev = sane.open("jzsane:vs-feeder")
dev.resolution = 100
for n in range(3):
    image = dev.scan()
    print(n, image.size[0], image.size[1], image.mode)
dev.close()
sane.exit()
"""


def test_python_sane_scans_several_times_in_a_row(tmp_path):
    if subprocess.run(["/usr/bin/python3", "-c", "import sane"]).returncode != 0:
        pytest.skip("needs python3-sane")
    # Each scan reads one page and cancels the rest of the feeder's batch.
    frontend = SaneFrontEnd(tmp_path, [device("vs-feeder", 3, reload=True)])
    env = dict(frontend.env)
    if "LD_PRELOAD" in env:
        env["ASAN_OPTIONS"] = "detect_leaks=0"  # the interpreter's own allocations
    result = subprocess.run(["/usr/bin/python3", "-c", PYTHON_SANE_SCANS], cwd=frontend.root,
                            env=env, capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr
    width, height = expected_pixels("A4", 100)
    assert result.stdout.split("\n")[:3] == [f"{n} {width} {height} RGB" for n in range(3)]


def test_many_scanimage_runs_in_a_row_end_cleanly(tmp_path):
    """The front end unloads the backend and the driver right after each scan;
    nothing of theirs may still run then. Small pages keep each run short."""
    frontend = SaneFrontEnd(tmp_path, [device(
        "vs-small", 1, reload=True, source={"kind": "generated", "paper": "A6"},
        defaults={"分辨率": 100, "扫描页面": "单面"})])
    runs = 40 if sanitizer_preload(BACKEND) else 200
    for run in range(runs):
        code, _, err = frontend.run("-d", "jzsane:vs-small", "--format=pnm", "-o", "page.pnm",
                                    check=False)
        assert code == 0, f"run {run} ended with {code}: {err}"
