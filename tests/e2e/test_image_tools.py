"""Image tools over WebSocket: merge, multi-page, zip, split, clip, watermark,
decontamination, deskew and direction, by batch index, local path and inline.

Results are written as PNG so that pixels can be compared exactly. Every test
ends by checking that the temporary folder holds nothing of ours."""
import base64
import io
import re
import subprocess
import zipfile
from collections import Counter
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest
from PIL import Image, ImageChops

from conftest import sanitizer_build
from test_local_files import saved_rows

RED, BLUE, GREEN, WHITE = (255, 0, 0), (0, 0, 255), (0, 160, 0), (255, 255, 255)
PREFIX = {"png": "data:image/png;base64,", "jpg": "data:image/jpeg;base64,"}


def leftovers(host):
    return sorted(str(p) for p in host.tmp_dir.rglob("*"))


@pytest.fixture
def tools(scanhost, tmp_path):
    """(ws, make_image): a client with PNG results; images are made under tmp_path."""
    made = tmp_path / "in"
    made.mkdir()

    def make(name, size, colour=WHITE, fmt=None, draw=None):
        image = Image.new("RGB", size, colour)
        if draw:
            draw(image)
        path = made / name
        path.parent.mkdir(parents=True, exist_ok=True)
        image.save(path, format=fmt)
        return path

    with scanhost.ws() as ws:
        assert ws.command("set_global_config", image_format="png")["ret"] == 0
        yield ws, make
    assert leftovers(scanhost) == []


def data_url(path):
    ext = Path(path).suffix[1:]
    return PREFIX.get(ext, PREFIX["png"]) + base64.b64encode(Path(path).read_bytes()).decode()


def pixels(path):
    return Image.open(path).convert("RGB")


def quads(image, left, top, w, h):
    """The colours at the four corners of a rectangle, just inside."""
    return {image.getpixel((x, y)) for x in (left, left + w - 1) for y in (top, top + h - 1)}


def assert_failed(r):
    assert (r["ret"], r["err_info"]) == (-1, "错误"), r
    assert set(r) <= {"func", "iden", "ret", "err_info"}


# ---- merge -----------------------------------------------------------------

@pytest.mark.parametrize("mode,align,size,first,second", [
    ("horz", "center", (190, 70), (0, 10), (110, 0)),
    ("horz", "top", (190, 70), (0, 0), (110, 0)),
    ("horz", "bottom", (190, 70), (0, 20), (110, 0)),
    ("vert", "right", (100, 130), (0, 0), (20, 60)),
    ("vert", "left", (100, 130), (0, 0), (0, 60)),
    ("vert", "center", (100, 130), (0, 0), (10, 60)),
])
def test_merge_places_each_image(tools, mode, align, size, first, second):
    ws, make = tools
    a, b = make("a.png", (100, 50), RED), make("b.png", (80, 70), BLUE)
    r = ws.command("merge_local_image", iden="m", image_path_list=[str(a), str(b)],
                   mode=mode, align=align, interval=10)
    assert list(r) == ["func", "iden", "ret", "image_path"] and r["ret"] == 0
    out = pixels(r["image_path"])
    assert out.size == size
    assert quads(out, *first, 100, 50) == {RED}
    assert quads(out, *second, 80, 70) == {BLUE}
    # the gap and the free space are white
    gap = (104, 35) if mode == "horz" else (50, 55)
    assert out.getpixel(gap) == WHITE
    colours = Counter(out.getdata())
    assert colours[RED] == 5000 and colours[BLUE] == 5600
    assert colours[WHITE] == size[0] * size[1] - 10600


def test_merge_skips_unreadable_inputs_without_a_gap(tools, tmp_path):
    ws, make = tools
    a, b = make("a.png", (30, 20), RED), make("b.png", (40, 20), BLUE)
    broken = tmp_path / "broken.png"
    broken.write_bytes(Image.open(a).tobytes()[:10])
    r = ws.command("merge_local_image", interval=5,
                   image_path_list=[str(tmp_path / "missing.png"), str(broken), 7, str(a), str(b)])
    out = pixels(r["image_path"])
    assert out.size == (75, 20)
    assert out.getpixel((0, 0)) == RED and out.getpixel((32, 10)) == WHITE
    assert out.getpixel((35, 0)) == BLUE
    # inline: an element without a comma or with bad Base64 is left out
    r = ws.command("merge_base64_image", mode="vert", interval=3,
                   image_base64_list=["no comma", "data:image/png;base64,@@", data_url(a),
                                      data_url(b)])
    assert r["ret"] == 0 and pixels(r["image_path"]).size == (40, 43)


@pytest.mark.parametrize("args", [
    {"mode": "diagonal"}, {"mode": "horz", "align": "left"}, {"mode": "vert", "align": "top"},
    {"interval": -1}, {"image_path_list": []}, {"image_path_list": "not a list"},
])
def test_merge_refusals_write_nothing(tools, scanhost, args):
    ws, make = tools
    a = make("a.png", (10, 10), RED)
    r = ws.command("merge_local_image", **{"image_path_list": [str(a)], **args})
    assert_failed(r)
    assert saved_rows(scanhost) == []


def test_merge_refuses_a_page_too_large_and_unreadable_lists(tools, scanhost, tmp_path):
    ws, make = tools
    # 500 strips 300 px wide make a page wider than any image may be
    strip = data_url(make("strip.png", (300, 10), RED))
    assert_failed(ws.command("merge_base64_image", image_base64_list=[strip] * 500))
    assert_failed(ws.command("merge_local_image", image_path_list=[str(tmp_path)]))
    assert saved_rows(scanhost) == []


# ---- multi-page ------------------------------------------------------------

def page_count_tiff(path):
    out = subprocess.run(["tiffinfo", str(path)], capture_output=True, text=True).stdout
    return out


@pytest.mark.parametrize("compression,tag", [
    ("lzw", "LZW"), ("none", "None"), ("jpeg", "JPEG"), ("ccitt-g4", "CCITT Group 4"),
])
def test_multi_page_tiff(tools, tmp_path, compression, tag):
    ws, make = tools
    a, b = make("a.png", (64, 48), RED), make("b.jpg", (32, 80), BLUE)
    r = ws.command("local_make_multi_image", format="tif", tiff_compression=compression,
                   image_path_list=[str(a), str(tmp_path / "gone.png"), str(b)])
    assert r["ret"] == 0 and r["image_path"].endswith(".tif")
    info = page_count_tiff(r["image_path"])
    assert re.findall(r"Image Width: (\d+) Image Length: (\d+)", info) == [("64", "48"),
                                                                         ("32", "80")]
    assert re.findall(r"Compression Scheme: (.+)", info) == [tag, tag]


def test_multi_page_pdf_and_ofd(tools, tmp_path):
    ws, make = tools
    paths = [str(make(f"p{i}.png", (50 + i, 70), RED)) for i in range(3)]
    r = ws.command("local_make_multi_image", format="pdf", image_path_list=paths)
    pdf = r["image_path"]
    assert pdf.endswith(".pdf")
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    assert re.search(r"Pages:\s+3", info)
    listing = subprocess.run(["pdfimages", "-list", pdf], capture_output=True,
                             text=True).stdout.splitlines()[2:]
    assert [line.split()[3:5] for line in listing] == [["50", "70"], ["51", "70"], ["52", "70"]]

    urls = [data_url(p) for p in paths[:2]]
    r = ws.command("base64_make_multi_image", format="ofd", image_base64_list=urls,
                   get_base64=True)
    assert r["image_base64"].startswith("data:image/ofd;base64,")
    package = base64.b64decode(r["image_base64"].split(",", 1)[1])
    assert package == Path(r["image_path"]).read_bytes()
    check_ofd(package, pages=2)


def check_ofd(package, pages):
    """The package parses and every file it names is in it."""
    z = zipfile.ZipFile(io.BytesIO(package))
    names = set(z.namelist())
    strip = lambda tag: tag.split("}")[-1]
    root = ET.fromstring(z.read("OFD.xml"))
    doc_root = next(e.text for e in root.iter() if strip(e.tag) == "DocRoot").lstrip("/")
    assert doc_root in names
    base = doc_root.rsplit("/", 1)[0]
    doc = ET.fromstring(z.read(doc_root))
    page_locs = [e.get("BaseLoc") for e in doc.iter() if strip(e.tag) == "Page"]
    assert len(page_locs) == pages
    for loc in page_locs:
        assert f"{base}/{loc}".replace("//", "/") in names
    for name in names:
        if name.endswith(".xml"):
            ET.fromstring(z.read(name))
    for e in doc.iter():
        if strip(e.tag) == "PublicRes" or strip(e.tag) == "DocumentRes":
            res = f"{base}/{e.text}"
            assert res in names
            for media in ET.fromstring(z.read(res)).iter():
                if strip(media.tag) == "MediaFile":
                    assert any(n.endswith(media.text) for n in names)


@pytest.mark.parametrize("args", [
    {"tiff_jpeg_quality": 101}, {"tiff_jpeg_quality": -1}, {"format": "png"},
    {"format": "TIF"}, {"tiff_compression": "zip"},
])
def test_multi_page_refusals(tools, scanhost, args):
    ws, make = tools
    a = make("a.png", (10, 10), RED)
    assert_failed(ws.command("local_make_multi_image", image_path_list=[str(a)], **args))
    assert_failed(ws.command("local_make_multi_image", image_path_list=[str(a) + "x"]))
    assert saved_rows(scanhost) == []


# ---- zip -------------------------------------------------------------------

def zip_entries(path):
    out = subprocess.run(["unzip", "-l", str(path)], capture_output=True, text=True).stdout
    return [line.split()[-1] for line in out.splitlines()[3:-2]]


def test_zip_of_local_files_keeps_file_names_and_the_later_duplicate(tools, tmp_path):
    ws, make = tools
    first = tmp_path / "one" / "same.txt"
    second = tmp_path / "two" / "same.txt"
    other = tmp_path / "two" / "other.bin"
    for path, text in ((first, b"first"), (second, b"second"), (other, b"x" * 1000)):
        path.parent.mkdir(exist_ok=True)
        path.write_bytes(text)
    r = ws.command("local_make_zip_file", file_path_list=[
        str(first), str(tmp_path / "one"), str(tmp_path / "one") + "/..", str(second),
        str(tmp_path / "missing"), str(other)], get_base64=True)
    assert r["ret"] == 0 and r["zip_path"].endswith(".zip")
    assert sorted(zip_entries(r["zip_path"])) == ["other.bin", "same.txt"]
    z = zipfile.ZipFile(r["zip_path"])
    assert z.read("same.txt") == b"second" and z.read("other.bin") == b"x" * 1000
    assert base64.b64decode(r["zip_base64"]) == Path(r["zip_path"]).read_bytes()


def test_zip_of_inline_images_names_them_by_position(tools):
    ws, make = tools
    png, jpg = make("a.png", (8, 8), RED), make("b.jpg", (8, 8), BLUE)
    r = ws.command("base64_make_zip_file", local_save=False, get_base64=True,
                   image_base64_list=[data_url(png), "broken", data_url(jpg)])
    assert list(r) == ["func", "ret", "zip_base64"]
    z = zipfile.ZipFile(io.BytesIO(base64.b64decode(r["zip_base64"])))
    assert z.namelist() == ["0.png", "2.jpg"]
    assert z.read("0.png") == png.read_bytes()


def test_zip_refusals(tools, scanhost, tmp_path):
    ws, _ = tools
    assert_failed(ws.command("local_make_zip_file", file_path_list=[]))
    assert_failed(ws.command("local_make_zip_file", file_path_list=[str(tmp_path), "/dev/null"]))
    assert_failed(ws.command("base64_make_zip_file", image_base64_list=["x,@@@", "nocomma"]))
    assert saved_rows(scanhost) == []


# ---- reply shape and temporary outputs -------------------------------------

@pytest.mark.parametrize("local_save,get_base64,keys", [
    (True, False, ["func", "iden", "ret", "image_path"]),
    (True, True, ["func", "iden", "ret", "image_path", "image_base64"]),
    (False, True, ["func", "iden", "ret", "image_base64"]),
    (False, False, ["func", "iden", "ret"]),
])
def test_local_save_and_get_base64(tools, scanhost, local_save, get_base64, keys):
    ws, make = tools
    a = make("a.png", (20, 10), RED)
    r = ws.command("merge_local_image", iden="i", image_path_list=[str(a)],
                   local_save=local_save, get_base64=get_base64)
    assert list(r) == keys and r["ret"] == 0
    if get_base64:
        assert r["image_base64"].startswith(PREFIX["png"])
        merged = Image.open(io.BytesIO(base64.b64decode(r["image_base64"].split(",", 1)[1])))
        assert merged.size == (20, 10)
    assert saved_rows(scanhost) == ([r["image_path"]] if local_save else [])
    save_dir = scanhost.documents_dir / "scanhost"
    assert len(list(save_dir.glob("*.png")) if save_dir.exists() else []) == int(local_save)


# ---- split and clip --------------------------------------------------------

def halves(image):
    """Left 400 columns red, the rest blue; the top 200 rows get a green band."""
    for x in range(image.width):
        for y in range(image.height):
            if y < 200:
                image.putpixel((x, y), GREEN)
            elif x >= 400:
                image.putpixel((x, y), BLUE)


@pytest.fixture
def page(tools):
    ws, make = tools
    return make("page.png", (1000, 600), RED, draw=halves)


@pytest.mark.parametrize("mode,location,sizes", [
    ("horz", 400, [(400, 600), (600, 600)]),
    ("vert", 200, [(1000, 200), (1000, 400)]),
    ("horz", 0, [(1000, 600)]),          # the empty left part is left out
    ("vert", 600, [(1000, 600)]),        # so is the empty bottom part
])
def test_split(tools, page, mode, location, sizes):
    ws, _ = tools
    r = ws.command("split_local_image", image_path=str(page), mode=mode, location=location,
                   get_base64=True)
    assert r["ret"] == 0 and len(r["image_path_list"]) == len(sizes)
    assert [pixels(p).size for p in r["image_path_list"]] == sizes
    assert [u.startswith(PREFIX["png"]) for u in r["image_base64_list"]] == [True] * len(sizes)
    if (mode, location) == ("horz", 400):
        left, right = (pixels(p) for p in r["image_path_list"])
        assert left.getpixel((399, 599)) == RED and right.getpixel((0, 599)) == BLUE
    if (mode, location) == ("vert", 200):
        top, bottom = (pixels(p) for p in r["image_path_list"])
        assert quads(top, 0, 0, 1000, 200) == {GREEN}
        assert bottom.getpixel((0, 0)) == RED and bottom.getpixel((999, 399)) == BLUE


@pytest.mark.parametrize("args", [
    {"location": -1}, {"location": 1001}, {"mode": "diagonal", "location": 10},
    {"mode": "vert", "location": 601}, {"image_path": ""},
])
def test_split_refusals(tools, page, scanhost, args):
    ws, _ = tools
    assert_failed(ws.command("split_local_image", **{"image_path": str(page), **args}))
    assert saved_rows(scanhost) == []


def test_clip(tools, page, scanhost):
    ws, _ = tools
    r = ws.command("base64_image_clip", image_base64=data_url(page), x=390, y=190, width=100,
                   height=50)
    out = pixels(r["image_path"])
    assert out.size == (100, 50)
    assert out.getpixel((0, 0)) == GREEN and out.getpixel((0, 49)) == RED
    assert out.getpixel((99, 49)) == BLUE and out.getpixel((99, 9)) == GREEN
    bad = [dict(x=-1), dict(y=-1), dict(width=0), dict(height=0), dict(x=901, width=100),
           dict(y=551), dict(x=2**31 - 1, width=2**31 - 1)]
    for args in bad:
        full = {"x": 0, "y": 0, "width": 100, "height": 50, **args}
        assert_failed(ws.command("local_image_clip", image_path=str(page), **full))
    assert saved_rows(scanhost) == [r["image_path"]]


def test_tools_take_batch_images_by_index(tools, scanhost):
    ws, make = tools
    red, blue = make("r.png", (30, 20), RED), make("b.png", (40, 20), BLUE)
    for path in (red, blue):
        assert ws.command("insert_image", image_base64=data_url(path))["ret"] == 0
    r = ws.command("merge_image", image_index_list=[1, 0, 7, -1], mode="horz", align="top",
                   interval=0)
    out = pixels(r["image_path"])
    assert out.size == (70, 20)
    assert out.getpixel((0, 0)) == BLUE and out.getpixel((69, 19)) == RED
    r = ws.command("make_zip_file", image_index_list=[1, 9, 0], local_save=False,
                   get_base64=True)
    z = zipfile.ZipFile(io.BytesIO(base64.b64decode(r["zip_base64"])))
    assert z.namelist() == ["1.png", "0.png"]
    assert z.read("0.png") == red.read_bytes()
    r = ws.command("image_clip", image_index=1, x=5, y=5, width=10, height=10)
    assert pixels(r["image_path"]).size == (10, 10)
    for index in (2, -1, 2**31 - 1):
        assert_failed(ws.command("image_clip", image_index=index, x=0, y=0, width=1, height=1))
    assert len(saved_rows(scanhost)) == 2


@pytest.mark.parametrize("func", ["merge_image", "make_multi_image", "make_zip_file"])
def test_index_lists_longer_than_a_batch_are_refused(tools, scanhost, func):
    """Each index would become a copy of the image: refused before any is made."""
    ws, make = tools
    assert ws.command("insert_image", image_base64=data_url(make("r.png", (30, 20), RED)))["ret"] == 0
    assert_failed(ws.command(func, image_index_list=[0] * 100001))
    assert saved_rows(scanhost) == []


# ---- watermark and decontamination -----------------------------------------

def changed_box(before, after):
    """Bounding box (left, top, right, bottom) of the pixels that differ."""
    return ImageChops.difference(before, after).getbbox()


def test_watermark_keeps_to_its_margins(tools):
    ws, make = tools
    blank = make("blank.png", (800, 600))
    r = ws.command("local_image_add_watermark", image_path=str(blank), text="WATERMARK 水印",
                   text_color="#FF0000", text_pos="right_bottom", margin_right=30,
                   margin_bottom=20, font_size=60, font_bold=True)
    assert r["ret"] == 0
    out = pixels(r["image_path"])
    assert out.size == (800, 600)
    left, top, right, bottom = changed_box(pixels(blank), out)
    assert right <= 770 and bottom <= 580
    assert right >= 740 and bottom >= 550 and left > 100
    red = [p for p in out.getdata() if p != WHITE]
    assert all(p[0] >= p[1] and p[1] == p[2] for p in red)


def test_watermark_location_and_opacity(tools):
    ws, make = tools
    blank = make("blank.png", (400, 300))
    r = ws.command("local_image_add_watermark", image_path=str(blank), text="Mark",
                   location_x=100, location_y=150, text_opacity=128, text_color="#000000")
    out = pixels(r["image_path"])
    left, top, _, _ = changed_box(pixels(blank), out)
    assert 100 <= left < 130 and 150 <= top < 180
    darkest = min(p[0] for p in out.getdata())
    assert 100 <= darkest <= 160  # half opacity over white


@pytest.mark.parametrize("args", [
    {"text": ""}, {"text_color": "#FF000"}, {"text_color": "FF00000"}, {"text_color": "#GG0000"},
    {"text_color": "#FF0000 "}, {"text_opacity": 256}, {"text_opacity": -1},
    {"text_pos": "middle"}, {"margin_left": -1}, {"font_size": 0}, {"font_name": ""},
    {"font_name": "x" * 64}, {"text": "W" * 65536},
    {"text_pos": "right_bottom", "margin_right": 400},
])
def test_watermark_refusals(tools, scanhost, args):
    ws, make = tools
    blank = make("blank.png", (400, 300))
    r = ws.command("local_image_add_watermark", **{"image_path": str(blank), "text": "t", **args})
    assert_failed(r)
    assert saved_rows(scanhost) == []


def test_watermark_without_text_is_refused(tools):
    ws, make = tools
    assert_failed(ws.command("base64_image_add_watermark",
                             image_base64=data_url(make("b.png", (40, 40)))))


@pytest.mark.parametrize("mode,inside,outside", [
    ("inside", GREEN, WHITE), ("outside", WHITE, GREEN),
])
def test_decontamination(tools, mode, inside, outside):
    ws, make = tools
    blank = make("blank.png", (200, 100))
    r = ws.command("local_image_decontamination", image_path=str(blank), color="#00a000",
                   x=20, y=10, width=50, height=30, mode=mode)
    out = pixels(r["image_path"])
    assert quads(out, 20, 10, 50, 30) == {inside}
    assert {out.getpixel(p) for p in ((19, 10), (70, 39), (20, 9), (20, 40))} == {outside}


@pytest.mark.parametrize("args", [
    {"color": None}, {"color": "#00FF0"}, {"width": 0}, {"height": -5}, {"x": -1},
    {"mode": "around"},
])
def test_decontamination_refusals(tools, scanhost, args):
    ws, make = tools
    blank = make("blank.png", (50, 50))
    full = {"image_path": str(blank), "color": "#00FF00", "width": 10, "height": 10, **args}
    full = {k: v for k, v in full.items() if v is not None}
    assert_failed(ws.command("local_image_decontamination", **full))
    assert saved_rows(scanhost) == []


# ---- hostile inputs in every single-image tool -----------------------------

SINGLE_TOOLS = [
    ("split", {"location": 5}), ("image_deskew", {}),
    ("image_add_watermark", {"text": "t"}),
    ("image_decontamination", {"color": "#000000", "width": 1, "height": 1}),
    ("image_direction_correct", {}), ("image_clip", {"width": 1, "height": 1}),
]


def local_name(tool):
    return "split_local_image" if tool == "split" else "local_" + tool


def base64_name(tool):
    return "split_base64_image" if tool == "split" else "base64_" + tool


@pytest.mark.parametrize("tool,args", SINGLE_TOOLS)
def test_bad_inputs_are_refused_in_every_form(tools, scanhost, tmp_path, tool, args):
    ws, make = tools
    empty = tmp_path / "empty.png"
    empty.write_bytes(b"")
    good = make("good.png", (60, 40), RED)
    truncated = tmp_path / "truncated.png"
    truncated.write_bytes(good.read_bytes()[:60])
    for path in ("", str(tmp_path / "missing.png"), str(tmp_path), str(empty), str(truncated)):
        assert_failed(ws.command(local_name(tool), image_path=path, **args))
    for url in ("", "no comma", "data:image/png;base64,@@@@",
                "data:image/gif;base64," + base64.b64encode(b"GIF89a....").decode(),
                data_url(truncated)):
        assert_failed(ws.command(base64_name(tool), image_base64=url, **args))
    assert saved_rows(scanhost) == []


# ---- direction and deskew on scanned pages ---------------------------------

TURNED = {"name": "Turned Scanner", "speed": 0, "paper": 10,
          # by side, backs included: the fronts turn 90, 180, 270, then 0 skewed by 5°
          "source": {"kind": "generated", "paper": "A4", "rotate": [90, 0, 180, 0, 270, 0, 0, 0],
                     "skew": [0, 0, 0, 0, 0, 0, 5, 0]}}


def scan_pages(host, ws, count):
    assert ws.command("init_device")["ret"] == 0
    ws.wait_event("device_arrive")
    assert ws.command("open_device")["ret"] == 0
    params = {"扫描页面": "单面", "分辨率": 200, "纸张尺寸": "A4", "颜色模式": "256级灰度"}
    r = ws.command("set_device_param",
                   device_param=[{"name": k, "value": v} for k, v in params.items()])
    assert r["ret"] == 0
    host.scanner().paper(TURNED["name"], count)
    assert ws.command("start_scan")["ret"] == 0
    paths = []
    while True:
        ev = ws.wait_event_any(120)
        if ev["func"] == "scan_image":
            paths.append(ev["image_path"])
        if ev["func"] == "scan_end":
            return paths


def osd_rotation(path):
    out = subprocess.run(["tesseract", str(path), "-", "--psm", "0"], capture_output=True,
                         text=True)
    return int(re.search(r"Rotate: (\d+)", out.stdout + out.stderr).group(1))


def skew_degrees(path):
    """The angle that makes the text lines most horizontal (row profile
    sharpness), searched in whole degrees and then in tenths."""
    image = Image.open(path).convert("L")
    image = image.resize((image.width // 2, image.height // 2))
    ink = image.point(lambda v: 255 if v < 128 else 0)

    def sharpness(tenths):
        rows = list(ink.rotate(tenths / 10, resample=Image.BILINEAR).resize(
            (1, ink.height), Image.BOX).getdata())
        return sum((a - b) ** 2 for a, b in zip(rows, rows[1:]))
    coarse = max(range(-80, 81, 10), key=sharpness)
    return -max(range(coarse - 10, coarse + 11), key=sharpness) / 10


@pytest.mark.skipif(sanitizer_build(), reason="text direction runs in the normal build only")
def test_direction_and_deskew_on_scanned_pages(scanhost_factory):
    host = scanhost_factory(devices=[TURNED])
    with host.ws() as ws:
        pages = scan_pages(host, ws, 4)
        assert len(pages) == 4
        for page, quarter in zip(pages[:3], (True, False, True)):
            r = ws.command("local_image_direction_correct", image_path=page)
            assert r["ret"] == 0
            before, after = Image.open(page).size, Image.open(r["image_path"]).size
            assert after == (before[::-1] if quarter else before)
            assert osd_rotation(r["image_path"]) == 0
        assert abs(skew_degrees(pages[3])) > 4
        r = ws.command("local_image_deskew", image_path=pages[3])
        assert r["ret"] == 0 and abs(skew_degrees(r["image_path"])) < 0.3
    assert leftovers(host) == []
