"""The command line: informational options, refused arguments, and the
commented defaults an installed scanhost gives a fresh configuration folder."""
import os
import shutil
import signal
import subprocess

import pytest

import conftest
from conftest import BUILD, ROOT, SCANHOST, ScanHost, free_port, write_ini


def run(*args, env=None):
    return subprocess.run([str(SCANHOST), *args], capture_output=True, text=True, timeout=30,
                          env={**os.environ, **(env or {})})


def test_version_prints_the_project_version():
    cache = (BUILD / "CMakeCache.txt").read_text()
    version = next(line.split("=", 1)[1] for line in cache.splitlines()
                   if line.startswith("CMAKE_PROJECT_VERSION:"))
    out = run("--version")
    assert (out.returncode, out.stdout, out.stderr) == (0, f"scanhost {version}\n", "")


def test_help_names_folders_files_and_driver_in_use(tmp_path):
    cfg, docs = tmp_path / "cfg", tmp_path / "docs"
    cfg.mkdir()
    write_ini(cfg / "config2.ini", {"connect": {"port": 41234}})
    out = run("--help", env={"SCANHOST_CONFIG_DIR": str(cfg), "SCANHOST_DOCUMENTS_DIR": str(docs),
                             "TMPDIR": str(tmp_path)})
    assert out.returncode == 0 and out.stderr == ""
    text = out.stdout
    assert "127.0.0.1:41234" in text
    for folder in (cfg, docs, tmp_path):
        assert f"{folder}/" in text
    for name in ("config.ini", "config2.ini", "config1.ini", "newConfig2.db", "scanhost.log"):
        assert f"{cfg}/{name}" in text
    build = BUILD.resolve()
    assert f"Scanner driver:  {build}/platform/scanner/libscanner-virtual.so (the default)" in text
    assert f"Driver selector: {build}/platform/scanner/libscanner.so" in text
    assert f"SANE backend:    {build}/sane/libsane-jzsane.so" in text
    assert f"web app        {ROOT}/web\n" in text
    # asking is not using: nothing is created
    assert sorted(p.name for p in cfg.iterdir()) == ["config2.ini"] and not docs.exists()


@pytest.mark.parametrize("args,message", [
    (["--bogus"], "scanhost: unknown argument '--bogus'"),
    (["scan"], "scanhost: unknown argument 'scan'"),
    (["--help", "now"], "scanhost: unexpected argument 'now'"),
    (["--version", "--help"], "scanhost: unexpected argument '--help'"),
])
def test_unknown_arguments_exit_2_with_a_clear_message(args, message):
    out = run(*args)
    assert out.returncode == 2 and out.stdout == ""
    assert out.stderr.splitlines() == [message, "Try 'scanhost --help'."]


DEFAULTS = "; commented defaults\n[connect]\n;host=127.0.0.1\n"


@pytest.fixture
def installed_tree(tmp_path):
    """A scanhost copied into an install-shaped tree (its runpath still reaches
    the build's libraries) with the commented defaults beside it."""
    tree = tmp_path / "usr"
    (tree / "bin").mkdir(parents=True)
    (tree / "share/scanhost").mkdir(parents=True)
    shutil.copy2(SCANHOST, tree / "bin/scanhost")
    (tree / "share/scanhost/config.ini").write_text(DEFAULTS)
    return tree


@pytest.mark.parametrize("existing", [None, "[version]\nverNum=2\n"])
def test_installed_scanhost_gives_a_fresh_config_folder_the_defaults_and_keeps_an_existing_one(
        tmp_path, installed_tree, existing, monkeypatch):
    monkeypatch.setattr(conftest, "SCANHOST", installed_tree / "bin/scanhost")
    host = ScanHost(tmp_path / "host", free_port(), {})
    write_ini(host.config_dir / "config2.ini", {"connect": {"port": host.port}})
    if existing:
        (host.config_dir / "config.ini").write_text(existing)
    try:
        host.start()
        assert (host.config_dir / "config.ini").read_text() == (existing or DEFAULTS)
        assert not [p for p in host.config_dir.iterdir() if p.name.startswith("config.ini.")]
    finally:
        assert host.stop() == 0
        shutil.rmtree(host.control_path.parent, ignore_errors=True)
