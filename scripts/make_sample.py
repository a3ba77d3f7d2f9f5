#!/usr/bin/env python3
"""Writes examples/sample.pdf: a small three-page document with text, shapes and bookmarks."""
import sys

PAGES = [
    ("Tessaro sample", "A small document to try the viewer on.", (0.20, 0.45, 0.85)),
    ("Second page", "Rotate, reorder, mark up and save it.", (0.85, 0.40, 0.20)),
    ("Third page", "Every page is its own colour.", (0.25, 0.65, 0.35)),
]


def build():
    objects = []

    def add(body):
        objects.append(body)
        return len(objects)

    catalog = add(None)
    pages = add(None)
    outlines = add(None)
    font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    page_ids = []
    for title, line, (r, g, b) in PAGES:
        content = (
            f"q {r} {g} {b} rg 56 600 500 150 re f Q\n"
            f"BT /F1 32 Tf 1 1 1 rg 76 690 Td ({title}) Tj ET\n"
            f"BT /F1 16 Tf 0 0 0 rg 72 560 Td ({line}) Tj ET\n"
            f"q 0.3 0.3 0.3 RG 2 w 72 520 m 540 520 l S Q\n"
        ).encode()
        stream = add(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        page_ids.append(add(
            f"<< /Type /Page /Parent {pages} 0 R /MediaBox [0 0 612 792] "
            f"/Resources << /Font << /F1 {font} 0 R >> >> /Contents {stream} 0 R >>".encode()))
    items = []
    for i, (title, _, _) in enumerate(PAGES):
        items.append(add(None))
    for i, item in enumerate(items):
        links = f"/Parent {outlines} 0 R /Dest [{page_ids[i]} 0 R /Fit]"
        if i > 0:
            links += f" /Prev {items[i - 1]} 0 R"
        if i + 1 < len(items):
            links += f" /Next {items[i + 1]} 0 R"
        objects[item - 1] = f"<< /Title ({PAGES[i][0]}) {links} >>".encode()
    objects[catalog - 1] = f"<< /Type /Catalog /Pages {pages} 0 R /Outlines {outlines} 0 R >>".encode()
    kids = " ".join(f"{p} 0 R" for p in page_ids)
    objects[pages - 1] = f"<< /Type /Pages /Kids [{kids}] /Count {len(page_ids)} >>".encode()
    objects[outlines - 1] = (f"<< /Type /Outlines /First {items[0]} 0 R /Last {items[-1]} 0 R "
                             f"/Count {len(items)} >>").encode()

    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root %d 0 R /Info << /Title (Tessaro sample) >> >>\n" % (
        len(objects) + 1, catalog)
    out += b"startxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


if __name__ == "__main__":
    with open(sys.argv[1] if len(sys.argv) > 1 else "examples/sample.pdf", "wb") as f:
        f.write(build())
