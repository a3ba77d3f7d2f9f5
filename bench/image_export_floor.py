#!/usr/bin/env python3
"""The floor of the page-image and long-image exports: native PDFium (pypdfium2) drawing the same
pages at the same size as the program, and a JPEG encoder writing them at the same quality.

What it does, exactly, in one process and on one thread:
  pages  every page rendered so that its longer side is trunc(max(w, h) x 200 / 72) pixels,
         capped at 6000 (the program's 200 dpi page images); annotations drawn, on white, 3-byte
         RGB; encoded as a baseline JPEG of quality 92 (4:2:0, as WIC and libjpeg default to) and
         written to its own file.
  long   every page rendered 1242 pixels wide (height by its proportions), stacked on light grey
         (238) with 24-pixel gaps into parts of at most 30000 rows (a page taller than that is a
         part of its own), each part encoded the same way and written.
The encoder is Pillow's (libjpeg-turbo) when Pillow is installed; otherwise the pages are piped as
PPM to `cjpeg -quality 92`. Which one ran is printed. Times are wall-clock milliseconds, split
into render (PDFium drawing, page load and close included), encode and write.

  python3 bench/image_export_floor.py pages|long FILE.pdf [PAGES] [OUTDIR]
Prints one line: `floor <mode> <pages> pages: total N ms (render N, encode N, write N) <encoder>`.
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pypdfium2 as pdfium

try:
    from PIL import Image
except ImportError:  # encode through cjpeg instead
    Image = None

QUALITY = 92
LONG_WIDTH = 1242
GAP = 24
PART_LIMIT = 30000
GREY = 238


def encoder_name():
    if Image is not None:
        return "Pillow %s" % Image.__version__ if hasattr(Image, "__version__") else "Pillow"
    if shutil.which("cjpeg"):
        return "cjpeg"
    sys.exit("neither Pillow nor cjpeg is installed")


def encode(width, height, rgb):
    """A JPEG of quality 92 from rows of 3-byte RGB pixels (taken as they are, without a copy)."""
    if Image is not None:
        img = Image.frombuffer("RGB", (width, height), rgb, "raw", "RGB", 0, 1)
        out = io.BytesIO()
        img.save(out, "JPEG", quality=QUALITY)
        return out.getvalue()
    ppm = b"P6\n%d %d\n255\n" % (width, height) + bytes(rgb)
    return subprocess.run(["cjpeg", "-quality", str(QUALITY)], input=ppm, stdout=subprocess.PIPE,
                          check=True).stdout


def render(page, scale):
    # Drawn as RGB, so the encoder takes the rows as they are.
    bitmap = page.render(scale=scale, fill_color=(255, 255, 255, 255), draw_annots=True, rev_byteorder=True)
    data = bytes(bitmap.buffer)
    width, height, stride = bitmap.width, bitmap.height, bitmap.stride
    if stride != width * 3:  # rows padded: take the pixels only
        data = b"".join(data[y * stride:y * stride + width * 3] for y in range(height))
    page.close()
    return width, height, data


def run_pages(doc, count, outdir, t):
    for i in range(count):
        start = time.perf_counter()
        page = doc[i]
        w, h = page.get_size()
        side = min(6000, int(max(w, h) * 200 / 72))
        width, height, data = render(page, side / max(w, h, 1))
        mid = time.perf_counter()
        jpeg = encode(width, height, data)
        end = time.perf_counter()
        with open(os.path.join(outdir, "page-%05d.jpg" % (i + 1)), "wb") as f:
            f.write(jpeg)
        t["render"] += mid - start
        t["encode"] += end - mid
        t["write"] += time.perf_counter() - end


def write_part(pages, outdir, number, t):
    height = sum(h for h, _ in pages) + GAP * (len(pages) - 1)
    start = time.perf_counter()
    part = bytearray([GREY]) * (LONG_WIDTH * 3 * height)
    view = memoryview(part)
    top = 0
    for h, data in pages:
        view[top * LONG_WIDTH * 3:(top + h) * LONG_WIDTH * 3] = data
        top += h + GAP
    jpeg = encode(LONG_WIDTH, height, part)
    end = time.perf_counter()
    with open(os.path.join(outdir, "long-%d.jpg" % number), "wb") as f:
        f.write(jpeg)
    t["encode"] += end - start
    t["write"] += time.perf_counter() - end


def run_long(doc, count, outdir, t):
    pending, height, parts = [], 0, 0
    for i in range(count):
        start = time.perf_counter()
        page = doc[i]
        w, _ = page.get_size()
        width, h, data = render(page, LONG_WIDTH / max(w, 1))
        if width != LONG_WIDTH:  # rounding gave a pixel more or less: cut or pad to the width
            rows = [data[y * width * 3:(y + 1) * width * 3] for y in range(h)]
            data = b"".join(r[:LONG_WIDTH * 3].ljust(LONG_WIDTH * 3, b"\xff") for r in rows)
        t["render"] += time.perf_counter() - start
        if pending and height + GAP + h > PART_LIMIT:
            parts += 1
            write_part(pending, outdir, parts, t)
            pending, height = [], 0
        height += h + (GAP if pending else 0)
        pending.append((h, data))
    if pending:
        parts += 1
        write_part(pending, outdir, parts, t)
    return parts


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("pages", "long"):
        sys.exit(__doc__)
    mode, path = sys.argv[1], sys.argv[2]
    doc = pdfium.PdfDocument(path)
    count = len(doc)
    if len(sys.argv) > 3 and int(sys.argv[3]) > 0:
        count = min(count, int(sys.argv[3]))
    outdir = sys.argv[4] if len(sys.argv) > 4 else tempfile.mkdtemp(prefix="floor-")
    os.makedirs(outdir, exist_ok=True)
    name = encoder_name()
    t = {"render": 0.0, "encode": 0.0, "write": 0.0}
    start = time.perf_counter()
    extra = ""
    if mode == "pages":
        run_pages(doc, count, outdir, t)
    else:
        extra = " %d parts" % run_long(doc, count, outdir, t)
    total = time.perf_counter() - start
    if len(sys.argv) <= 4:
        shutil.rmtree(outdir, ignore_errors=True)
    print("floor %s %d pages: total %.0f ms (render %.0f, encode %.0f, write %.0f)%s %s" %
          (mode, count, total * 1000, t["render"] * 1000, t["encode"] * 1000, t["write"] * 1000,
           extra, name))


if __name__ == "__main__":
    main()
