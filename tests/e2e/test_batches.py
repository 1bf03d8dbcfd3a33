"""Batch database: the batch commands, names that must not change a statement,
and durability across a crash."""
import signal
import sqlite3
import subprocess
import time

import pytest


def batches(ws):
    r = ws.command("get_batch_id_list")
    assert r["ret"] == 0
    return r["batch_id_list"]


def current(ws):
    return ws.command("get_curr_batch_id")["batch_id"]


def test_new_store_deletion_rules_and_duplicates(scanhost):
    with scanhost.ws() as ws:
        assert batches(ws) == ["default"] and current(ws) == "default"
        r = ws.command("delete_batch", batch_id="default")
        assert (r["ret"], r["err_info"]) == (-1, "错误")
        assert ws.command("new_batch", batch_id="b2")["batch_id"] == "b2"
        assert current(ws) == "b2"
        r = ws.command("new_batch", batch_id="b2")
        assert r["ret"] == -1 and "batch_id" not in r
        assert current(ws) == "b2"
        assert ws.command("new_batch", batch_id="")["ret"] == -1
        assert ws.command("delete_batch", batch_id="nope")["ret"] == -1
        assert ws.command("delete_batch")["ret"] == -1
        assert ws.command("delete_batch", batch_id="default")["ret"] == 0
        assert batches(ws) == ["b2"]
        # deleted and created again: back at the end of the list
        assert ws.command("new_batch", batch_id="default")["ret"] == 0
        assert ws.command("open_batch", batch_id="b2")["ret"] == 0
        assert batches(ws) == ["b2", "default"]
        assert ws.command("open_batch", batch_id="b2")["ret"] == 0  # again: no change
        assert ws.command("open_batch", batch_id="missing")["ret"] == -1
        assert ws.command("open_batch", batch_id="")["ret"] == -1


def test_generated_names_open_newest_and_rename_current(scanhost):
    with scanhost.ws() as ws:
        r = ws.command("new_batch")
        name = r["batch_id"]
        assert r["ret"] == 0 and len(name) == 6 and current(ws) == name
        assert ws.command("open_batch", batch_id="default")["ret"] == 0
        assert ws.command("open_batch")["ret"] == 0  # newest
        assert current(ws) == name
        assert ws.command("modify_batch_id", new_batch_id="renamed")["ret"] == 0
        assert current(ws) == "renamed"
        assert batches(ws) == ["default", "renamed"]  # a renamed batch keeps its place
        for bad in ({"new_batch_id": "renamed"}, {"batch_id": "x", "new_batch_id": "y"},
                    {"batch_id": "default", "new_batch_id": "renamed"}, {"batch_id": "default"}):
            assert ws.command("modify_batch_id", **bad)["ret"] == -1, bad
        assert ws.command("modify_batch_id", batch_id="default", new_batch_id="d2")["ret"] == 0
        assert current(ws) == "renamed"


def test_restart_opens_the_newest_batch(scanhost):
    with scanhost.ws() as ws:
        for name in ("one", "two", "three"):
            ws.command("new_batch", batch_id=name)
        ws.command("open_batch", batch_id="one")
    assert scanhost.stop() == 0
    scanhost.start()
    with scanhost.ws() as ws:
        assert current(ws) == "three"
        assert batches(ws) == ["default", "one", "two", "three"]


NAMES = ["it's", 'say "hi"', "with space", "a]b", "semi;colon", "x'); drop table table_; --",
         '"; drop table "table_default"; --', "扫描批次", "b" * 200, "table_"]


def test_any_name_works_and_leaves_other_batches_alone(scanhost):
    with scanhost.ws() as ws:
        for name in NAMES:
            r = ws.command("new_batch", batch_id=name)
            assert (r["ret"], r["batch_id"]) == (0, name), name
            assert current(ws) == name
        assert batches(ws) == ["default"] + NAMES
        for name in NAMES:
            renamed = name + " (2)"
            assert ws.command("open_batch", batch_id="default")["ret"] == 0
            assert ws.command("modify_batch_id", batch_id=name, new_batch_id=renamed)["ret"] == 0
            assert ws.command("delete_batch", batch_id=renamed)["ret"] == 0, name
        assert batches(ws) == ["default"]
        assert ws.command("new_batch", batch_id="n" * 256)["ret"] == -1  # beyond the bound
        # Its image table would be the order table of "default": refused, nothing touched.
        assert ws.command("new_batch", batch_id="default_idx")["ret"] == -1
        assert current(ws) == "default"
    db = sqlite3.connect(scanhost.config_dir / "newConfig2.db")
    tables = {r[0] for r in db.execute("select name from sqlite_master where type='table'")}
    assert {"table_", "table_default", "table_default_idx", "save_filenames",
            "device_params"} <= tables
    assert all(t in ("table_", "table_default", "table_default_idx", "save_filenames",
                     "device_params", "sqlite_sequence") for t in tables), tables


def test_stored_file_layout_is_compatible(scanhost):
    with scanhost.ws() as ws:
        ws.command("new_batch", batch_id="x")
    db = sqlite3.connect(scanhost.config_dir / "newConfig2.db")
    assert [r[1] for r in db.execute("pragma table_info('table_x')")] == [
        "id", "format", "tag", "image", "thumb"]
    assert [r[1] for r in db.execute("pragma table_info('table_x_idx')")] == ["id", "idx"]
    assert [r[0] for r in db.execute("select name from table_ order by id")] == ["default", "x"]


def test_old_database_file_is_deleted_at_start(scanhost_factory):
    host = scanhost_factory(start=False)
    (host.config_dir / "config2.db").write_bytes(b"old")
    host.start()
    assert not (host.config_dir / "config2.db").exists()


def test_kill_9_during_a_burst_keeps_every_acknowledged_change(scanhost):
    acknowledged = []
    ws = scanhost.ws()
    try:
        for i in range(400):
            r = ws.command("new_batch", batch_id=f"crash{i}")
            assert r["ret"] == 0
            acknowledged.append(f"crash{i}")
            if i == 150:
                # Keep sending without waiting, then kill mid-stream.
                for j in range(151, 400):
                    ws.send({"func": "new_batch", "batch_id": f"crash{j}"})
                time.sleep(0.05)
                scanhost.proc.send_signal(signal.SIGKILL)
                scanhost.proc.wait()
                break
    finally:
        try:
            ws.close()
        except Exception:
            pass
    check = subprocess.run(["sqlite3", str(scanhost.config_dir / "newConfig2.db"),
                            "pragma integrity_check"], capture_output=True, text=True)
    assert check.stdout.strip() == "ok"
    scanhost.start()
    with scanhost.ws() as ws:
        names = batches(ws)
        assert set(acknowledged) <= set(names)
        # Whatever got in after the last reply is whole: every listed batch has its tables.
        for name in names:
            assert ws.command("open_batch", batch_id=name)["ret"] == 0
    db = sqlite3.connect(scanhost.config_dir / "newConfig2.db")
    tables = {r[0] for r in db.execute("select name from sqlite_master where type='table'")}
    for name in names:
        assert f"table_{name}" in tables and f"table_{name}_idx" in tables
