"""Black-box: jzscan, the object face's own client, scans from the virtual
scanner; its bitmap files are read back with PIL and compared with the same
pages scanned through scanimage, and faults are raised through the virtual
scanner's control channel while jzscan waits for pages."""
import struct
import subprocess
import time

import pytest
from PIL import Image

from test_sane_scanimage import BACKEND, BUILD, SaneFrontEnd, sanitizer_preload
from vscanner import VirtualScanner

JZSCAN = BUILD / "sane" / "jzscan"
VID, PID = 0x3072, 0x0520
DEVICE_ID = f"{VID:04x}:{PID:04x}"

pytestmark = pytest.mark.skipif(not JZSCAN.exists() or BACKEND is None,
                                reason="needs a build with jzscan and libsane-jzsane.so.1")


def feeder(name, sheets, **extra):
    return {"name": name, "vendor": "JZ Imaging", "model": "DS-520", "type": "sheetfed scanner",
            "vid": VID, "pid": PID, "speed": 0, "paper": sheets, "reload": False, **extra}


class JzScan(SaneFrontEnd):
    """jzscan (and scanimage for reference) in a private sandbox: its own
    temporary and configuration folders, the device file and control socket."""

    def __init__(self, root, devices):
        super().__init__(root, devices)
        (root / "tmp").mkdir()
        self.out = root / "out"
        self.out.mkdir()
        self.control = root / "control.sock"
        self.env.update({"TMPDIR": str(root / "tmp"), "SCANHOST_CONFIG_DIR": str(root / "config"),
                         "SCANHOST_VSCANNER_CONTROL": str(self.control)})

    def command(self, *settings, timeout=60):
        args = [str(JZSCAN), "--device", DEVICE_ID, "--out", str(self.out),
                "--timeout", str(timeout)]
        for setting in settings:
            args += ["--set", setting]
        return args

    def check(self, result_code, stdout, stderr):
        assert "Sanitizer" not in stderr and "runtime error" not in stderr, stderr
        assert result_code == 0, f"jzscan failed ({result_code}): {stdout}\n{stderr}"
        # Pages not kept are deleted with their images; the folder goes with the last.
        assert list((self.root / "tmp").iterdir()) == []
        return stdout

    def scan(self, *settings):
        result = subprocess.run(self.command(*settings), env=self.env, capture_output=True,
                                timeout=180)
        return self.check(result.returncode, result.stdout.decode(), result.stderr.decode())

    def start(self, *settings):
        return subprocess.Popen(self.command(*settings), env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)


@pytest.fixture
def jzscan(tmp_path):
    # A6 sheets keep three duplex sheets at 300 dpi quick to make twice.
    return JzScan(tmp_path, [feeder("vs-duplex", 3, source={"kind": "generated", "paper": "A6"})])


def bitmap_header(path):
    """Bits per pixel and horizontal/vertical pixels per metre from the file itself."""
    data = path.read_bytes()[:54]
    assert data[:2] == b"BM"
    bits = struct.unpack_from("<H", data, 28)[0]
    return bits, struct.unpack_from("<ii", data, 38)


MODES = [("24位彩色", "Color", "RGB", 24), ("256级灰度", "Gray", "L", 8), ("黑白", "Lineart", "1", 1)]


@pytest.mark.parametrize("mode,_sane_mode,pil_mode,bits", MODES)
def test_duplex_pages_match_scanimage(jzscan, mode, _sane_mode, pil_mode, bits):
    out = jzscan.scan("颜色模式=" + mode, "分辨率=300", "扫描页面=双面")
    assert "scan finished: 6 pages" in out
    pages = sorted(jzscan.out.glob("page_*.bmp"))
    assert len(pages) == 6, out
    assert out.count(" from memory -> ") == 6

    jzscan.run("-d", "jzsane:vs-duplex", "--mode", mode, "--resolution", "300",
               "--source", "双面", "--format=pnm", "--batch=ref%d.pnm")
    references = sorted(jzscan.root.glob("ref*.pnm"), key=lambda p: int(p.stem[3:]))
    assert len(references) == 6

    for page, reference in zip(pages, references):
        assert bitmap_header(page) == (bits, (11811, 11811))
        with Image.open(page) as image, Image.open(reference) as expected:
            assert image.mode == pil_mode
            assert image.size == expected.size
            assert image.tobytes() == expected.convert(pil_mode).tobytes(), page.name


def wait_for_line(process, text, timeout=60):
    deadline = time.monotonic() + timeout
    seen = []
    while time.monotonic() < deadline:
        line = process.stdout.readline()
        if not line:
            break
        seen.append(line)
        if text in line:
            return seen
    raise AssertionError(f"no line with {text!r} in {seen}")


@pytest.mark.parametrize("fault,ending", [
    ("jam", "scan finished: "),
    ("unplug", ", device gone"),
    ("empty", "scan finished: "),
])
def test_faults_end_the_wait(tmp_path, fault, ending):
    # Two pages per minute per side keeps the scan running while the fault arrives.
    session = JzScan(tmp_path, [feeder("vs-slow", 20, speed=120)])
    process = session.start("分辨率=100", "扫描页面=单面")
    try:
        seen = wait_for_line(process, "page 1:")
        getattr(VirtualScanner(str(session.control)), fault)("vs-slow")
        stdout, stderr = process.communicate(timeout=60)
    finally:
        if process.poll() is None:
            process.kill()
            process.communicate()
    out = "".join(seen) + stdout
    session.check(process.returncode, out, stderr)
    assert ending in out
    finished = int(out.split("scan finished: ")[1].split()[0])
    assert 1 <= finished < 20


@pytest.mark.skipif(sanitizer_preload(BACKEND) is not None,
                    reason="a 200 MB page: once, in the normal build")
def test_page_beyond_the_memory_limit_comes_from_a_mapped_file(tmp_path):
    session = JzScan(tmp_path, [feeder("vs-a3", 1, source={"kind": "generated", "paper": "A3"})])
    # 450 dpi A3 colour: about 118 MB, beyond the 100 MiB kept in memory.
    out = session.scan("分辨率=450", "纸张尺寸=A3", "扫描页面=单面")
    assert "scan finished: 1 pages" in out
    assert f"from {tmp_path / 'tmp'}/jzsane-" in out and "/img_00001.bmp -> " in out
    page = session.out / "page_0001.bmp"
    assert bitmap_header(page) == (24, (17717, 17717))
    session.run("-d", "jzsane:vs-a3", "--resolution", "450", "--paper", "A3", "--source", "单面",
                "--format=pnm", "-o", "ref.pnm")
    with Image.open(page) as image, Image.open(session.root / "ref.pnm") as expected:
        assert image.size == expected.size == (5262, 7441)
        assert image.tobytes() == expected.tobytes()
