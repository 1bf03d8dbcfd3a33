"""The installed package, with no build folder on any path: the SANE
registration, the service from /usr/bin on its default port, the user unit,
an upgrade and a removal that both leave the user's files, the removal taking
every packaged file.

tests/package/run.sh runs this as root on a clean environment and purges the
package afterwards whatever happens; the fixture purges too.
"""
import http.client
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from conftest import WsClient  # noqa: E402  (the black-box tests' client)

DEB = os.environ.get("SCANHOST_DEB", "")
ARCH = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True,
                      text=True).stdout.strip() or "x86_64-linux-gnu"
DEVICE = "JZ DS-520 USB"
UNIT_LINK = Path("/etc/systemd/user/graphical-session.target.wants/scanhost.service")

pytestmark = pytest.mark.skipif(os.geteuid() != 0 or not DEB,
                                reason="run by tests/package/run.sh as root")


def dpkg(*args):
    """dpkg, waiting while another package run holds its lock."""
    deadline = time.monotonic() + 300
    while True:
        out = subprocess.run(["dpkg", *args], capture_output=True, text=True)
        if out.returncode == 0 or "lock" not in out.stderr or time.monotonic() > deadline:
            return out
        time.sleep(2)


def packaged_paths():
    out = subprocess.run(["dpkg-deb", "-c", DEB], capture_output=True, text=True, check=True)
    # "drwxr-xr-x root/root 0 2026-01-01 00:00 ./usr/bin/" or "... link -> target"
    paths = [line.split(None, 5)[5].split(" -> ")[0] for line in out.stdout.splitlines()]
    return [p[1:].rstrip("/") for p in paths if p not in ("./", ".")]


def clean_env(home):
    return {"PATH": "/usr/bin:/bin", "HOME": str(home), "LANG": "C.UTF-8"}


@pytest.fixture(scope="module")
def installed():
    """Installs the package; gives the packaged paths that existed before."""
    dpkg("--purge", "scanhost")
    before = {p for p in packaged_paths() if os.path.lexists(p)}
    out = dpkg("-i", DEB)
    assert out.returncode == 0, out.stdout + out.stderr
    yield before
    dpkg("--purge", "scanhost")


@pytest.fixture(scope="module")
def home():
    with tempfile.TemporaryDirectory(prefix="scanhost-home-") as d:
        yield Path(d)


def test_files_land_where_debian_expects_them(installed):
    listed = subprocess.run(["dpkg", "-L", "scanhost"], capture_output=True, text=True).stdout
    for path in ("/usr/bin/scanhost", f"/usr/lib/{ARCH}/sane/libsane-jzsane.so.1",
                 f"/usr/lib/{ARCH}/scanhost/libscanner.so",
                 f"/usr/lib/{ARCH}/scanhost/libscanner-virtual.so",
                 f"/usr/lib/{ARCH}/scanhost/libjzsane-dialogs.so", "/etc/sane.d/dll.d/jzsane",
                 "/usr/lib/systemd/user/scanhost.service", "/usr/share/scanhost/config.ini",
                 "/usr/share/scanhost/web/sdk/scanhost.js",
                 "/usr/share/scanhost/web/app/index.html"):
        assert path in listed.splitlines(), path
    assert Path("/etc/sane.d/dll.d/jzsane").read_text().split() == ["jzsane"]
    # Every program and library finds what it links through the installed runpaths.
    for path in listed.splitlines():
        if Path(path).is_file() and Path(path).read_bytes()[:4] == b"\x7fELF":
            out = subprocess.run(["ldd", path], capture_output=True, text=True).stdout
            assert "not found" not in out and str(ROOT) not in out, f"{path}:\n{out}"


def test_scanimage_lists_the_virtual_scanner_through_the_registration(installed, home):
    out = subprocess.run(["scanimage", "-L"], capture_output=True, text=True, timeout=120,
                         env=clean_env(home))
    assert f"device `jzsane:{DEVICE}'" in out.stdout, out.stdout + out.stderr


def test_help_and_version_of_the_installed_scanhost(installed, home):
    version = subprocess.run(["dpkg-deb", "-f", DEB, "Version"], capture_output=True,
                             text=True).stdout.strip()
    out = subprocess.run(["/usr/bin/scanhost", "--version"], capture_output=True, text=True,
                         env=clean_env(home))
    assert out.stdout == f"scanhost {version}\n"
    text = subprocess.run(["/usr/bin/scanhost", "--help"], capture_output=True, text=True,
                          env=clean_env(home)).stdout
    lib = f"/usr/lib/{ARCH}"
    assert f"Scanner driver:  {lib}/scanhost/libscanner-virtual.so (the default)" in text
    assert f"Driver selector: {lib}/scanhost/libscanner.so" in text
    assert f"SANE backend:    {lib}/sane/libsane-jzsane.so.1" in text
    assert f"{home}/.config/scanhost/config.ini" in text
    assert "copied on first start: /usr/share/scanhost/config.ini" in text
    assert "web app        /usr/share/scanhost/web\n" in text


def wait_port_free(port, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with socket.socket() as s:
            if s.connect_ex(("127.0.0.1", port)) != 0:
                return
        time.sleep(0.5)
    pytest.fail(f"port {port} stayed taken by another process")


def test_scanhost_from_usr_bin_with_a_fresh_home_scans_a_page(installed, home):
    wait_port_free(38999)
    proc = subprocess.Popen(["/usr/bin/scanhost"], env=clean_env(home), cwd=home,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    try:
        log = home / ".config/scanhost/scanhost.log"
        deadline = time.monotonic() + 20
        while "open webserver success, port=38999" not in (log.read_text() if log.exists()
                                                            else ""):
            assert proc.poll() is None and time.monotonic() < deadline, proc.stderr.read()
            time.sleep(0.1)
        with WsClient("ws://127.0.0.1:38999/", timeout=30) as ws:
            assert ws.command("init_device")["ret"] == 0
            ws.wait_event("device_arrive")
            assert ws.command("open_device")["ret"] == 0
            ws.command("set_device_param", device_param=[
                {"name": "扫描页面", "value": "单面"}, {"name": "分辨率", "value": 100},
                {"name": "纸张尺寸", "value": "A6"}])
            assert ws.command("start_scan")["ret"] == 0
            page = ws.wait_event("scan_image", timeout=60)
            # the feeder holds 50 sheets; one page shows the whole path
            assert ws.command("stop_scan")["ret"] == 0
            ws.wait_event("scan_end", timeout=60)
        # The service's address shows the installed web app.
        web = http.client.HTTPConnection("127.0.0.1", 38999, timeout=10)
        web.request("GET", "/app/")
        assert web.getresponse().status == 200
        web.close()
        maps = Path(f"/proc/{proc.pid}/maps").read_text()
        assert str(ROOT) not in maps, "a library was loaded from the checkout"
        assert f"/usr/lib/{ARCH}/scanhost/libscanner-virtual.so" in maps
        path = Path(page["image_path"])
        assert path.is_file() and path.is_relative_to(home / "Documents")
    finally:
        proc.send_signal(signal.SIGTERM)
        assert proc.wait(timeout=15) == 0
    config = home / ".config/scanhost"
    assert (config / "config.ini").read_text() == Path("/usr/share/scanhost/config.ini").read_text()
    assert (config / "newConfig2.db").is_file()


def test_user_unit_is_valid_and_enabled_for_desktop_sessions(installed):
    with tempfile.TemporaryDirectory() as runtime:
        out = subprocess.run(["systemd-analyze", "--user", "verify",
                              "/usr/lib/systemd/user/scanhost.service"],
                             capture_output=True, text=True,
                             env={"PATH": "/usr/bin:/bin", "XDG_RUNTIME_DIR": runtime})
    assert out.returncode == 0 and out.stderr == "", out.stderr
    assert UNIT_LINK.resolve() == Path("/usr/lib/systemd/user/scanhost.service")


def newer_package(folder):
    """The same package under a higher version, for an upgrade."""
    tree = folder / "tree"
    subprocess.run(["dpkg-deb", "-R", DEB, str(tree)], check=True)
    control = tree / "DEBIAN/control"
    text = control.read_text()
    version = next(line.split()[1] for line in text.splitlines() if line.startswith("Version:"))
    control.write_text(text.replace(f"Version: {version}", f"Version: {version}+upgrade"))
    subprocess.run(["dpkg-deb", "-b", str(tree), str(folder / "newer.deb")], check=True,
                   capture_output=True)
    return folder / "newer.deb", f"{version}+upgrade"


def test_upgrade_keeps_user_files_and_the_administrators_registration(installed, home,
                                                                      tmp_path):
    config = home / ".config/scanhost"
    config.mkdir(parents=True, exist_ok=True)
    (config / "config.ini").write_text("; the user's own\n[connect]\nsendTimeoutMs=9000\n")
    (config / "config2.ini").write_text("[connect]\nport=38999\n")
    user_files = {p: p.read_bytes() for p in home.rglob("*") if p.is_file()}
    registration = Path("/etc/sane.d/dll.d/jzsane")
    registration.write_text("jzsane\n# kept by the administrator\n")
    deb, version = newer_package(tmp_path)
    out = dpkg("-i", str(deb))
    assert out.returncode == 0, out.stdout + out.stderr
    assert subprocess.run(["dpkg-query", "-W", "-f=${Version}", "scanhost"], capture_output=True,
                          text=True).stdout == version
    assert {p: p.read_bytes() for p in home.rglob("*") if p.is_file()} == user_files
    assert registration.read_text() == "jzsane\n# kept by the administrator\n"


# Last: it removes the package the tests above use.
def test_removal_takes_every_packaged_file_and_leaves_user_files(installed, home):
    listed = subprocess.run(["dpkg", "-L", "scanhost"], capture_output=True,
                            text=True).stdout.splitlines()
    conffiles = {line.split()[0] for line in subprocess.run(
        ["dpkg-query", "-W", "-f=${Conffiles}", "scanhost"], capture_output=True,
        text=True).stdout.splitlines() if line.strip()}
    user_files = sorted(p for p in home.rglob("*") if p.is_file())
    assert user_files, "the scan test left no user files to check"
    out = dpkg("-r", "scanhost")
    assert out.returncode == 0, out.stderr
    # Everything goes but what was there before and the administrator's
    # conffiles (with their folders), which only a purge takes.
    left = [p for p in listed if p != "/." and os.path.lexists(p) and p not in installed
            and p not in conffiles and not any(c.startswith(p + "/") for c in conffiles)]
    assert left == []
    assert sorted(p for p in home.rglob("*") if p.is_file()) == user_files
    out = dpkg("--purge", "scanhost")
    assert out.returncode == 0, out.stderr
    assert [p for p in packaged_paths() if os.path.lexists(p) != (p in installed)] == []
    assert not os.path.lexists(UNIT_LINK)
