#!/usr/bin/env python3
"""Image list costs a user feels, against the real scanhost over WebSocket:

- insert_local_image of an A4 300-dpi colour JPEG (2480 x 3508), per insert,
  and its ratio to one full-resolution decode of the same file in this run
  (PIL on libjpeg-turbo, the same codec family);
- get_image_thumbnail_list for 100 and 1000 images (time and reply size);
- load_image of the A4 page.

    /usr/bin/python3 bench/imagelist/imagelist_bench.py [--build DIR] [--inserts N]
"""
import argparse
import io
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from PIL import Image, ImageDraw

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
from conftest import WsClient, free_port  # noqa: E402


def page(size, seed):
    """A page with lines of 'text', a photo-like gradient and a frame."""
    w, h = size
    im = Image.new("RGB", size, (250, 248, 240))
    draw = ImageDraw.Draw(im)
    for y in range(h // 12, h * 2 // 3, max(h // 60, 4)):
        for x in range(w // 12, w - w // 12, max(w // 40, 6)):
            if (x * 7 + y * 13 + seed) % 5:
                draw.rectangle([x, y, x + w // 60, y + h // 160], fill=(20, 20, 30))
    for y in range(h * 2 // 3, h - h // 12):
        draw.line([(w // 12, y), (w - w // 12, y)],
                  fill=((y * 3 + seed) % 256, (y + 80) % 256, 160))
    draw.rectangle([4, 4, w - 5, h - 5], outline=(200, 0, 0), width=3)
    out = io.BytesIO()
    im.save(out, "JPEG", quality=85, dpi=(300, 300))
    return out.getvalue()


def timed(fn, repeat):
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--inserts", type=int, default=15)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        cfg = tmp / "config"
        cfg.mkdir()
        port = free_port()
        (cfg / "config2.ini").write_text(f"[connect]\nport={port}\n")
        env = dict(os.environ, SCANHOST_CONFIG_DIR=str(cfg), SCANHOST_DOCUMENTS_DIR=str(tmp),
                   TMPDIR=str(tmp))
        proc = subprocess.Popen([str(Path(args.build) / "service" / "scanhost")], env=env)
        try:
            deadline = time.time() + 20
            while True:
                log = cfg / "scanhost.log"
                if log.exists() and "open webserver success" in log.read_text():
                    break
                if time.time() > deadline:
                    raise SystemExit("scanhost did not start")
                time.sleep(0.05)
            run(tmp, port, args.inserts)
        finally:
            proc.terminate()
            proc.wait()


def command(ws, func, **kw):
    r = ws.command(func, timeout=120, **kw)
    if r["ret"] != 0:
        raise SystemExit(f"{func} failed: {r}")
    return r


def run(tmp, port, inserts):
    a4 = tmp / "a4.jpg"
    a4.write_bytes(page((2480, 3508), 1))
    print(f"A4 300-dpi JPEG: {a4.stat().st_size / 1e6:.2f} MB")

    def full_decode():
        with Image.open(a4) as im:
            im.load()

    with WsClient(f"ws://127.0.0.1:{port}/", max_size=2**30) as ws:
        command(ws, "insert_local_image", image_path=str(a4))  # warm-up
        # Interleaved, so both see the same machine load.
        decode, insert = [], []
        for _ in range(inserts):
            decode.append(timed(full_decode, 1))
            insert.append(timed(lambda: command(ws, "insert_local_image", image_path=str(a4)), 1))
        d, i = statistics.median(decode), statistics.median(insert)
        print(f"full-resolution decode (PIL/libjpeg-turbo): {d * 1e3:.1f} ms")
        print(f"insert_local_image:                        {i * 1e3:.1f} ms"
              f"  ratio insert/decode {i / d:.2f}")
        t = timed(lambda: command(ws, "load_image", image_index=0), 5)
        print(f"load_image (A4 page, data URL):            {t * 1e3:.1f} ms")

        command(ws, "new_batch", batch_id="list")
        small = tmp / "small.jpg"
        small.write_bytes(page((850, 1200), 2))
        for count in (100, 1000):
            while command(ws, "get_image_count")["image_count"] < count:
                command(ws, "insert_local_image", image_path=str(small))
            size = len(ws.command("get_image_thumbnail_list", timeout=120)["image_thumbnail_list"])
            assert size == count

            def listing():
                ws.send({"func": "get_image_thumbnail_list"})
                listing.reply = ws.recv_text(120)

            t = timed(listing, 5)
            print(f"get_image_thumbnail_list, {count} images: {t * 1e3:.1f} ms, "
                  f"reply {len(listing.reply.encode()) / 1e6:.2f} MB")


if __name__ == "__main__":
    main()
