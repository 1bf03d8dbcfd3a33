"""Image list commands on the current batch, and the folder bound to it."""
import base64
import io
import os
import itertools
import random
import sqlite3

import pytest
from PIL import Image

PREFIX = {"jpg": "data:image/jpeg;base64,", "png": "data:image/png;base64,",
          "bmp": "data:image/bmp;base64,", "tif": "data:image/tiff;base64,"}
PIL_FORMAT = {"jpg": "JPEG", "png": "PNG", "bmp": "BMP", "tif": "TIFF"}


def image_bytes(fmt="png", size=(8, 6), colour=(200, 30, 30)):
    out = io.BytesIO()
    Image.new("RGB", size, colour).save(out, PIL_FORMAT[fmt])
    return out.getvalue()


def data_url(data, fmt="png"):
    return PREFIX[fmt] + base64.b64encode(data).decode()


def decode_url(url):
    prefix, _, text = url.partition(",")
    return prefix + ",", base64.b64decode(text)


def ok(ws, func, **args):
    r = ws.command(func, **args)
    assert r["ret"] == 0, (func, args, r)
    return r


def refused(ws, func, **args):
    r = ws.command(func, **args)
    assert (r["ret"], r.get("err_info")) == (-1, "错误"), (func, args, r)
    return r


def tags(ws):
    return [e["image_tag"] for e in ok(ws, "get_image_thumbnail_list")["image_thumbnail_list"]]


def fill(ws, names, fmt="png"):
    """Appends one image per name, tagged with it; returns [(tag, fmt, bytes)]."""
    images = [(name, fmt, image_bytes(fmt, colour=(i, 0, 0))) for i, name in enumerate(names)]
    for tag, _, data in images:
        ok(ws, "insert_image", image_base64=data_url(data, fmt), image_tag=tag)
    return images


def test_insert_positions(scanhost):
    with scanhost.ws() as ws:
        assert ok(ws, "get_image_count")["image_count"] == 0
        assert ok(ws, "get_image_thumbnail_list")["image_thumbnail_list"] == []
        refused(ws, "load_image", image_index=0)
        fill(ws, "ABC")
        url = data_url(image_bytes())
        for pos, expected in [(0, "XABC"), (4, "XABCY"), (None, "XABCYZ"), (-1, "XABCYZW")]:
            args = {} if pos is None else {"insert_pos": pos}
            ok(ws, "insert_image", image_base64=url, image_tag=expected[-1] if pos != 0 else "X",
               **args)
            assert "".join(tags(ws)) == expected
        for pos in (8, -2):
            refused(ws, "insert_image", image_base64=url, insert_pos=pos)
        assert ok(ws, "get_image_count")["image_count"] == 7


REORDERINGS = [
    ("delete_image", {"image_index_list": [1, 3]}, "ABCDE", "ACE"),
    ("delete_image", {"image_index_list": [3, 1]}, "ABCDE", "ACE"),
    ("delete_image", {"image_index_list": [1, 1]}, "ABCDE", "ACDE"),
    ("move_image", {"image_index_list": [1, 3], "mode": "index", "target": 0}, "ABCDE", "BDACE"),
    ("move_image", {"image_index_list": [1, 3], "mode": "index", "target": 4}, "ABCDE", "ACEBD"),
    ("move_image", {"image_index_list": [1, 3], "target": 0}, "ABCDE", "BDACE"),
    ("move_image", {"image_index_list": [0], "mode": "pos", "target": 5}, "ABCDE", "BCDEA"),
    ("move_image", {"image_index_list": [3, 0], "mode": "pos", "target": 2}, "ABCDE", "BDACE"),
    ("move_image", {"image_index_list": [4, 0], "mode": "pos", "target": 0}, "ABCDE", "EABCD"),
    ("exchange_image", {"image_index_1": 0, "image_index_2": 3}, "ABCD", "DBCA"),
    ("image_book_sort", {}, "ABCD", "ACDB"),
    ("image_book_sort", {}, "ABCDE", "ACEDB"),
    ("image_book_sort", {}, "ABCDEF", "ACEFDB"),
    ("image_book_sort", {}, "", ""),
]


def test_reorderings(scanhost):
    with scanhost.ws() as ws:
        for func, args, before, after in REORDERINGS:
            ok(ws, "clear_image_list")
            fill(ws, before)
            ok(ws, func, **args)
            assert "".join(tags(ws)) == after, (func, args)
            # positions stay 0..n-1: every index loads and the one past the end does not
            for i, tag in enumerate(after):
                assert ok(ws, "load_image", image_index=i)["image_tag"] == tag
            refused(ws, "load_image", image_index=len(after))


REFUSED_CHANGES = [
    ("move_image", {"image_index_list": [1, 3], "mode": "index", "target": 5}),
    ("move_image", {"image_index_list": [0], "mode": "pos", "target": 6}),
    ("move_image", {"image_index_list": [0], "mode": "Pos", "target": 1}),
    ("move_image", {"image_index_list": [0], "mode": "INDEX"}),
    ("move_image", {"image_index_list": [1, 1], "target": 0}),
    ("move_image", {"image_index_list": [], "target": 0}),
    ("move_image", {"image_index_list": [0], "target": -1}),
    ("exchange_image", {}),
    ("exchange_image", {"image_index_1": 0, "image_index_2": 5}),
    ("delete_image", {"image_index_list": []}),
    ("delete_image", {}),
    ("modify_image_tag", {"image_index_list": [0, 1], "image_tag_list": ["x"]}),
    ("modify_image_tag", {"image_index_list": [], "image_tag_list": []}),
    ("modify_image_tag", {"image_index_list": [0], "image_tag_list": [7]}),
    ("modify_image", {"image_index": 5, "image_base64": data_url(image_bytes())}),
    ("modify_image", {"image_index": -1, "image_base64": data_url(image_bytes())}),
] + [(func, {"image_index_list": bad})
     for func in ("delete_image", "move_image")
     for bad in ([-1], [5], [0, 5], [10**12], [1e300], ["1"], [0, None], [0.0, -0.0, -1])]


def test_refused_changes_leave_the_batch(scanhost):
    with scanhost.ws() as ws:
        fill(ws, "ABCDE")
        before = ok(ws, "get_image_thumbnail_list")["image_thumbnail_list"]
        for func, args in REFUSED_CHANGES:
            refused(ws, func, **args)
            assert ok(ws, "get_image_thumbnail_list")["image_thumbnail_list"] == before, func


@pytest.mark.parametrize("fmt,size,thumb", [
    ("png", (1000, 10), (240, 2)), ("jpg", (10, 1000), (2, 240)), ("bmp", (100, 50), (100, 50)),
    ("tif", (480, 240), (240, 120)),
])
def test_thumbnail_fits_240_in_the_image_kind(scanhost, fmt, size, thumb):
    data = image_bytes(fmt, size)
    with scanhost.ws() as ws:
        ok(ws, "insert_image", image_base64=data_url(data, fmt), image_tag="t")
        [element] = ok(ws, "get_image_thumbnail_list")["image_thumbnail_list"]
        assert list(element) == ["image_tag", "image_base64"]
        prefix, coded = decode_url(element["image_base64"])
        assert prefix == PREFIX[fmt]
        with Image.open(io.BytesIO(coded)) as im:
            assert (im.size, im.format) == (thumb, PIL_FORMAT[fmt])
        r = ok(ws, "load_image", image_index=0)
        assert (r["image_tag"], decode_url(r["image_base64"])) == ("t", (PREFIX[fmt], data))


HOSTILE_TAGS = ["it's \"quoted\"", "'); drop table table_; --", "tab\there\nnew\x01\x1f",
                "中文标签 🙂", "x" * 65536, ""]


def test_tags_round_trip_exactly(scanhost):
    with scanhost.ws() as ws:
        url = data_url(image_bytes())
        for tag in HOSTILE_TAGS:
            ok(ws, "insert_image", image_base64=url, image_tag=tag)
        assert tags(ws) == HOSTILE_TAGS
        ok(ws, "modify_image_tag", image_index_list=[0, 1, 0],
           image_tag_list=["first", "'", HOSTILE_TAGS[2]])
        assert tags(ws) == [HOSTILE_TAGS[2], "'"] + HOSTILE_TAGS[2:]
        refused(ws, "insert_image", image_base64=url, image_tag="y" * 65537)
        refused(ws, "modify_image_tag", image_index_list=[0], image_tag_list=["y" * 65537])
        assert ok(ws, "get_image_count")["image_count"] == len(HOSTILE_TAGS)
        assert ok(ws, "get_batch_id_list")["batch_id_list"] == ["default"]


def test_hostile_sources_are_refused(scanhost, tmp_path):
    jpeg = image_bytes("jpg", (64, 64))
    empty = tmp_path / "empty.jpg"
    empty.write_bytes(b"")
    truncated = tmp_path / "cut.jpg"
    truncated.write_bytes(jpeg[: len(jpeg) // 2])
    text = tmp_path / "notes.txt"
    text.write_text("not an image")
    b64 = base64.b64encode(jpeg).decode()
    bad_urls = ["data:image/jpg;base64," + b64, b64, "data:image/jpeg;base64," + b64 + "!",
                "data:image/jpeg;base64,", "data:image/jpeg;base64,abc",
                "DATA:IMAGE/JPEG;BASE64," + b64,
                "data:image/jpeg;base64," + base64.b64encode(jpeg[:200]).decode(), ""]
    with scanhost.ws() as ws:
        fill(ws, "AB")
        before = ok(ws, "get_image_thumbnail_list")["image_thumbnail_list"]
        for url in bad_urls:
            refused(ws, "insert_image", image_base64=url)
            refused(ws, "modify_image", image_index=0, image_base64=url)
        for path in (empty, truncated, text, tmp_path / "missing.jpg", tmp_path, ""):
            refused(ws, "insert_local_image", image_path=str(path))
            refused(ws, "modify_image_by_local", image_index=1, image_path=str(path))
        assert ok(ws, "get_image_thumbnail_list")["image_thumbnail_list"] == before


def test_local_files_replace_and_save(scanhost, tmp_path):
    png, jpeg = image_bytes("png", (300, 30)), image_bytes("jpg", (20, 20))
    (tmp_path / "文件 1.png").write_bytes(png)
    (tmp_path / "b.jpg").write_bytes(jpeg)
    with scanhost.ws() as ws:
        ok(ws, "insert_local_image", image_path=str(tmp_path / "文件 1.png"), image_tag="p")
        ok(ws, "insert_image", image_base64=data_url(png), image_tag="q", insert_pos=0)
        ok(ws, "modify_image_by_local", image_index=0, image_path=str(tmp_path / "b.jpg"))
        assert tags(ws) == ["q", "p"]  # the tag and position stay
        r = ok(ws, "load_image", image_index=0)
        assert decode_url(r["image_base64"]) == (PREFIX["jpg"], jpeg)
        saved = ok(ws, "save_image", image_index=1)["image_path"]
        assert saved.endswith(".png") and open(saved, "rb").read() == png
        assert os.path.dirname(saved) == str(scanhost.documents_dir / "scanhost")
        refused(ws, "save_image", image_index=2)
        # saved files are the service's own: delete_local_file may remove them
        ok(ws, "delete_local_file", file_path=saved)
        assert not os.path.exists(saved)


def mirror_of(images, base, width):
    """What the bound folder holds for images [(tag, fmt, bytes)]."""
    return {f"{base + i:0{width}d}.{fmt}": data for i, (_, fmt, data) in enumerate(images)}


def folder_files(folder):
    return {p.name: p.read_bytes() for p in folder.iterdir() if p.is_file()}


def test_bound_folder_follows_the_batch(scanhost, tmp_path):
    folder = tmp_path / "bound"
    jpg, png, bmp = image_bytes("jpg"), image_bytes("png"), image_bytes("bmp")
    with scanhost.ws() as ws:
        for args in ({"name_width": 0}, {"name_base": -1}, {"folder": ""},
                     {"name_width": 65}):
            refused(ws, "bind_folder", **{"folder": str(folder), **args})
        assert not folder.exists()
        ok(ws, "insert_image", image_base64=data_url(jpg, "jpg"), image_tag="a")
        ok(ws, "insert_image", image_base64=data_url(png, "png"), image_tag="b")
        ok(ws, "bind_folder", folder=str(folder), name_mode="whatever", name_width=3,
           name_base=1)
        assert folder_files(folder) == {"001.jpg": jpg, "002.png": png}
        steps = [
            ("insert_image", {"image_base64": data_url(bmp, "bmp"), "insert_pos": 0},
             {"001.bmp": bmp, "002.jpg": jpg, "003.png": png}),
            ("delete_image", {"image_index_list": [0]}, {"001.jpg": jpg, "002.png": png}),
            ("exchange_image", {"image_index_1": 0, "image_index_2": 1},
             {"001.png": png, "002.jpg": jpg}),
            ("move_image", {"image_index_list": [0], "mode": "pos", "target": 2},
             {"001.jpg": jpg, "002.png": png}),
            ("modify_image", {"image_index": 1, "image_base64": data_url(bmp, "bmp")},
             {"001.jpg": jpg, "002.bmp": bmp}),
            ("image_book_sort", {}, {"001.jpg": jpg, "002.bmp": bmp}),
            ("modify_image_tag", {"image_index_list": [0], "image_tag_list": ["z"]},
             {"001.jpg": jpg, "002.bmp": bmp}),
            ("modify_batch_id", {"new_batch_id": "renamed"}, {"001.jpg": jpg, "002.bmp": bmp}),
            ("new_batch", {"batch_id": "other"}, {}),
            ("insert_image", {"image_base64": data_url(png, "png")}, {"001.png": png}),
            ("open_batch", {"batch_id": "renamed"}, {"001.jpg": jpg, "002.bmp": bmp}),
            ("delete_batch", {"batch_id": "other"}, {"001.jpg": jpg, "002.bmp": bmp}),
            ("clear_image_list", {}, {}),
        ]
        for func, args, expected in steps:
            ok(ws, func, **args)
            assert folder_files(folder) == expected, (func, args)
        ok(ws, "insert_image", image_base64=data_url(jpg, "jpg"))
        ok(ws, "bind_folder", folder=str(folder) + "//", name_width=1)  # the same folder again
        assert folder_files(folder) == {"0.jpg": jpg}
        ok(ws, "stop_bind_folder")
        ok(ws, "insert_image", image_base64=data_url(png, "png"), insert_pos=0)
        ok(ws, "clear_image_list")
        assert folder_files(folder) == {"0.jpg": jpg}  # no longer followed, nothing removed


POOL = [(fmt, image_bytes(fmt, (6, 4), (k * 40, 255 - k * 40, k)))
        for k, fmt in enumerate(["jpg", "png", "bmp", "png", "jpg", "tif"])]


def random_step(rng, model, counter):
    """One list command with arguments, and the model after it (None: refused)."""
    n = len(model)
    kind = rng.choices(["insert", "delete", "move_index", "move_pos", "exchange", "book",
                        "modify", "tag", "clear", "bad"],
                       [30, 12, 10, 10, 8, 4, 6, 6, 1, 4])[0]
    if kind == "insert" or n == 0:
        fmt, data = rng.choice(POOL)
        tag = f"t{next(counter)}"
        pos = rng.randint(-1, n)
        new = list(model)
        new.insert(n if pos == -1 else pos, (tag, fmt, data))
        return "insert_image", {"image_base64": data_url(data, fmt), "image_tag": tag,
                                "insert_pos": pos}, new
    if kind == "delete":
        idx = [rng.randrange(n) for _ in range(rng.randint(1, min(n, 3)))]
        return "delete_image", {"image_index_list": idx}, \
            [m for i, m in enumerate(model) if i not in idx]
    if kind in ("move_index", "move_pos"):
        idx = rng.sample(range(n), rng.randint(1, min(n, 3)))
        taken = [model[i] for i in idx]
        rest = [m for i, m in enumerate(model) if i not in idx]
        if kind == "move_index":
            target = rng.randrange(n)
            at = target if target < len(rest) else len(rest)
            return "move_image", {"image_index_list": idx, "mode": "index", "target": target}, \
                rest[:at] + taken + rest[at:]
        target = rng.randint(0, n)
        # before the first image at or after the insertion point that stays put
        anchors = [i for i in range(target, n) if i not in idx]
        at = rest.index(model[anchors[0]]) if anchors else len(rest)
        return "move_image", {"image_index_list": idx, "mode": "pos", "target": target}, \
            rest[:at] + taken + rest[at:]
    if kind == "exchange":
        if n < 2:
            return "exchange_image", {"image_index_1": 0, "image_index_2": 0}, None
        i, j = rng.sample(range(n), 2)
        new = list(model)
        new[i], new[j] = new[j], new[i]
        return "exchange_image", {"image_index_1": i, "image_index_2": j}, new
    if kind == "book":
        return "image_book_sort", {}, model[0::2] + model[1::2][::-1]
    if kind == "modify":
        i = rng.randrange(n)
        fmt, data = rng.choice(POOL)
        new = list(model)
        new[i] = (model[i][0], fmt, data)
        return "modify_image", {"image_index": i, "image_base64": data_url(data, fmt)}, new
    if kind == "tag":
        i = rng.randrange(n)
        tag = f"t{next(counter)}"
        new = list(model)
        new[i] = (tag,) + model[i][1:]
        return "modify_image_tag", {"image_index_list": [i], "image_tag_list": [tag]}, new
    if kind == "clear":
        return "clear_image_list", {}, []
    return rng.choice([("delete_image", {"image_index_list": [n]}, None),
                       ("move_image", {"image_index_list": [0, 0]}, None),
                       ("insert_image", {"image_base64": "data:image/jpg;base64,AAAA"}, None),
                       ("exchange_image", {"image_index_1": 0, "image_index_2": n}, None)])


def positions(scanhost):
    db = sqlite3.connect(scanhost.config_dir / "newConfig2.db")
    try:
        return [r[0] for r in db.execute('select idx from "table_default_idx" order by idx')]
    finally:
        db.close()


def test_random_operations_keep_order_model_and_folder(scanhost, tmp_path):
    rng = random.Random(1414)
    counter = itertools.count()
    folder = tmp_path / "mirror"
    model = []
    with scanhost.ws() as ws:
        ok(ws, "bind_folder", folder=str(folder), name_width=4, name_base=1)
        for step in range(500):
            func, args, expected = random_step(rng, model, counter)
            r = ws.command(func, **args)
            assert r["ret"] == (-1 if expected is None else 0), (step, func, args)
            if expected is not None:
                model = expected
            assert tags(ws) == [m[0] for m in model], (step, func, args)
            assert positions(scanhost) == list(range(len(model))), (step, func, args)
            assert folder_files(folder) == mirror_of(model, 1, 4), (step, func, args)
        for i in rng.sample(range(len(model)), min(len(model), 5)):
            url = ok(ws, "load_image", image_index=i)["image_base64"]
            assert decode_url(url) == (PREFIX[model[i][1]], model[i][2])


def test_users_files_in_a_bound_folder_survive(scanhost, tmp_path):
    rng = random.Random(99)
    counter = itertools.count()
    folder = tmp_path / "Documents"
    (folder / "sub").mkdir(parents=True)
    users = {"notes.txt": b"my notes\n", "0001.jpg": b"another program's picture",
             "0003.png": b"not ours either", "Temp": b"a leftover", "sub/0002.jpg": b"deep"}
    for name, data in users.items():
        (folder / name).write_bytes(data)
    with scanhost.ws() as ws:
        model = fill(ws, "AB", "jpg")
        ok(ws, "bind_folder", folder=str(folder), name_width=4, name_base=1)
        for step in range(100):
            func, args, expected = random_step(rng, model, counter)
            assert ws.command(func, **args)["ret"] == (-1 if expected is None else 0)
            model = expected if expected is not None else model
            # A mirror name held by the user's file leaves that position without a
            # file until the next full export, but no file ever shows a wrong image.
            implied = mirror_of(model, 1, 4)
            for name, data in folder_files(folder).items():
                assert data == users.get(name, implied.get(name)), (step, func, args, name)
        ok(ws, "new_batch")
        assert set(folder_files(folder)) == {"notes.txt", "0001.jpg", "0003.png", "Temp"}
        ok(ws, "stop_bind_folder")
    for name, data in users.items():
        assert (folder / name).read_bytes() == data, name
    assert "is not a mirror file" in scanhost.log()
