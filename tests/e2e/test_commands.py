"""Command dispatch, the reply envelope and the global configuration."""
import json
import time
from pathlib import Path

import pytest

from wsraw import RawClient, masked

DEFAULT_KEYS = ["file_save_path", "file_name_prefix", "file_name_mode", "image_format",
                "image_jpeg_quality", "image_tiff_compression", "image_tiff_jpeg_quality"]


def raw_reply_keys(text):
    return list(json.loads(text, object_pairs_hook=lambda pairs: pairs) and
                [k for k, _ in json.loads(text, object_pairs_hook=lambda p: p)])


def test_reply_envelope_key_order_and_iden_rules(scanhost):
    c = RawClient(scanhost.port)
    c.open(scanhost.port)
    c.send(masked(0x81, b'{"func":"get_global_config","iden":"a1"}'))
    body = c.read_frame()[1].decode()
    assert "\t" in body and "\n" in body  # formatted output
    assert raw_reply_keys(body)[:3] == ["func", "iden", "ret"]
    assert raw_reply_keys(body)[3:] == DEFAULT_KEYS
    c.send(masked(0x81, b'{"func":"get_global_config","iden":7}'))
    assert raw_reply_keys(c.read_frame()[1].decode())[:2] == ["func", "ret"]
    c.send(masked(0x81, b'{"func":"get_global_config","iden":"first","iden":"second"}'))
    assert json.loads(c.read_frame()[1])["iden"] == "first"
    c.send(masked(0x81, b'{"func":"get_global_config","iden":5,"iden":"second"}'))
    assert "iden" not in json.loads(c.read_frame()[1])
    c.send(masked(0x81, b' \r\n\t {"func":"get_global_config","iden":"ws"} trailing'))
    assert json.loads(c.read_frame()[1])["iden"] == "ws"
    c.close()


@pytest.mark.parametrize("text", [
    '{"func":"GET_GLOBAL_CONFIG"}', '{"iden":"x"}', '[{"func":"get_global_config"}]',
    'not json', '{"func":7}', '{"func":"no_such_command"}',
])
def test_ignored_requests_get_no_reply_and_the_connection_stays(scanhost, text):
    with scanhost.ws() as ws:
        ws.send_text(text)
        with pytest.raises(Exception):
            ws.recv(timeout=0.3)
        assert ws.command("get_global_config", iden="after")["iden"] == "after"


def test_fresh_defaults(scanhost):
    with scanhost.ws() as ws:
        r = ws.command("get_global_config")
    assert r["ret"] == 0
    assert r["file_save_path"] == str(scanhost.documents_dir) + "/scanhost/"
    assert (r["file_name_prefix"], r["file_name_mode"], r["image_format"]) == ("Oskel", "date_time", "jpg")
    assert (r["image_jpeg_quality"], r["image_tiff_compression"], r["image_tiff_jpeg_quality"]) == (80, "lzw", 80)


@pytest.mark.parametrize("bad", [
    {"image_format": "gif"}, {"image_jpeg_quality": 101}, {"image_tiff_jpeg_quality": -1},
    {"file_name_mode": "sequence"}, {"image_tiff_compression": "zip"}, {"file_save_path": ""},
    {"file_name_prefix": "new", "image_format": "gif"},
    # A profile line cannot hold a line break; a prefix is no path; no
    # component may exceed a file name's length.
    {"file_name_prefix": "a\nb"}, {"image_format": "png", "file_save_path": "/tmp/a\rb"},
    {"file_name_prefix": "../up"}, {"file_name_prefix": "p" * 201},
    {"file_save_path": "/tmp/" + "n" * 256 + "/x"},
])
def test_invalid_values_are_refused_and_nothing_changes(scanhost, bad):
    with scanhost.ws() as ws:
        before = ws.command("get_global_config")
        r = ws.command("set_global_config", iden="s", **bad)
        assert (r["ret"], r["err_info"]) == (-1, "参数错误")
        assert list(r)[:3] == ["func", "iden", "ret"]
        after = ws.command("get_global_config")
    assert after == before
    assert not (scanhost.config_dir / "config2.ini").read_text().count("[global]")


def test_quality_bounds_single_key_and_survival_across_restart(scanhost_factory):
    host = scanhost_factory()
    save = host.root / "out dir/扫描"
    with host.ws() as ws:
        assert ws.command("set_global_config", image_jpeg_quality=0)["ret"] == 0
        assert ws.command("set_global_config", image_jpeg_quality=100.7)["ret"] == 0
        r = ws.command("set_global_config", file_save_path=str(save), file_name_prefix="扫描_",
                       file_name_mode="random", image_format="ocr-pdf",
                       image_tiff_compression="ccitt-g4", image_tiff_jpeg_quality=0)
        assert r["ret"] == 0 and "err_info" not in r
        assert ws.command("set_global_config", image_format="png")["ret"] == 0  # one key alone
        # A member of the wrong type counts as absent.
        assert ws.command("set_global_config", image_jpeg_quality="5")["ret"] == 0
    assert host.stop() == 0
    host.start()
    with host.ws() as ws:
        r = ws.command("get_global_config")
    assert r["file_save_path"] == str(save) + "/"
    assert r["file_name_prefix"] == "扫描_"
    assert (r["file_name_mode"], r["image_format"], r["image_jpeg_quality"]) == ("random", "png", 100)
    assert (r["image_tiff_compression"], r["image_tiff_jpeg_quality"]) == ("ccitt-g4", 0)
    ini = (host.config_dir / "config2.ini").read_text()
    assert "imageFormat=png" in ini and f"port={host.port}" in ini


def test_save_path_is_normalised(scanhost):
    with scanhost.ws() as ws:
        ws.command("set_global_config", file_save_path="/tmp//a\\b/")
        assert ws.command("get_global_config")["file_save_path"] == "/tmp/a/b/"


def test_long_save_path_survives_a_restart_and_files_land_in_it(scanhost_factory):
    from test_local_files import data_url, tiny_png
    host = scanhost_factory()
    save = host.root / ("d" * 100) / ("e" * 100) / ("f" * 100)
    assert len(str(save)) > 300
    with host.ws() as ws:
        assert ws.command("set_global_config", file_save_path=str(save))["ret"] == 0
    host.stop()
    host.start()
    with host.ws() as ws:
        assert ws.command("get_global_config")["file_save_path"] == str(save) + "/"
        r = ws.command("save_local_image", image_base64=data_url("data:image/png;base64,", tiny_png()))
    assert r["ret"] == 0 and Path(r["image_path"]).parent == save


def test_empty_save_path_in_the_profile_means_the_default(scanhost_factory):
    host = scanhost_factory(config2={"global": {"fileSavePath": ""}})
    with host.ws() as ws:
        assert ws.command("get_global_config")["file_save_path"] == str(host.documents_dir) + "/scanhost/"


@pytest.mark.parametrize("request_bytes, iden_echoed", [
    (b'{"func":"new_batch","iden":"n","batch_id":"a\xc3"}', True),  # cut sequence
    (b'{"func":"new_batch","iden":"n","batch_id":"\xc0\xaf"}', True),  # overlong
    (b'{"func":"new_batch","iden":"n","batch_id":"\xed\xa0\x80"}', True),  # surrogate
    (b'{"func":"new_batch","iden":"n","batch_id":"a\\u0000b"}', True),  # NUL
    (b'{"func":"new_batch","iden":"\xff","batch_id":"ok"}', False),
    (b'{"func":"new_batch","iden":"x\\u0000","batch_id":"ok"}', False),
    (b'{"func":"new_batch","iden":"n","batch_id":"ok","tags":["\xfe"]}', True),
    (b'{"func":"new_batch","iden":"n","batch_id":"ok","\xff":1}', True),
])
def test_invalid_text_is_refused_at_the_command_boundary(scanhost, request_bytes, iden_echoed):
    c = RawClient(scanhost.port)
    c.open(scanhost.port)
    c.send(masked(0x81, request_bytes))
    reply = json.loads(c.read_frame()[1].decode("utf-8"))  # strict: the reply is valid UTF-8
    assert (reply["ret"], reply["err_info"]) == (-1, "参数错误")
    assert reply.get("iden") == ("n" if iden_echoed else None)
    # Nothing was stored; an escaped backslash before u0000 is plain text.
    c.send(masked(0x81, b'{"func":"get_batch_id_list"}'))
    assert json.loads(c.read_frame()[1])["batch_id_list"] == ["default"]
    c.send(masked(0x81, '{"func":"new_batch","batch_id":"a\\\\u0000b 扫描"}'.encode()))
    assert json.loads(c.read_frame()[1])["batch_id"] == "a\\u0000b 扫描"
    c.close()
