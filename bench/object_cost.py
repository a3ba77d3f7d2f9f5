#!/usr/bin/env python3
# Makes a one-page PDF whose page's /Annots names object 4, packed with the page in a compressed
# object stream: `array` an array of N numbers, `dict` a dictionary of N keys, `objstm` an empty
# array beside N - 2 further small objects in the same stream.
import zlib, sys
def make(path, kind, n):
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R /Annots 4 0 R >>"
    if kind == "array": objs = [(3, page), (4, b"[" + b"0 " * n + b"]")]
    elif kind == "dict": objs = [(3, page), (4, b"<<" + b"".join(b"/k%d 0 " % i for i in range(n)) + b">>")]
    else: objs = [(3, page), (4, b"[]")] + [(8 + i, b"0") for i in range(n - 2)]
    hdr, body = [], bytearray()
    for num, text in objs:
        hdr.append(b"%d %d" % (num, len(body))); body += text + b"\n"
    hdr = b" ".join(hdr) + b"\n"
    data = hdr + bytes(body)
    comp = zlib.compress(data, 9)
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offs = {}
    def add(num, b):
        offs[num] = len(out); out.extend(b"%d 0 obj\n" % num + b + b"\nendobj\n")
    add(1, b"<< /Type /Catalog /Pages 2 0 R >>")
    add(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    content = b"BT /F1 24 Tf 72 700 Td (Page 1) Tj ET"
    add(7, b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    add(5, b"<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n" % (len(objs), len(hdr), len(comp)) + comp + b"\nendstream")
    xo = len(out)
    size = max(num for num, _ in objs) + 1 if kind == "objstm" else 8
    size = max(size, 8)
    packed = {num: i for i, (num, _) in enumerate(objs)}
    rows = bytearray()
    for num in range(size):
        if num == 0: rows += b"\x00" + bytes(4) + b"\xff\xff"
        elif num in packed: rows += b"\x02" + (5).to_bytes(4, "big") + packed[num].to_bytes(4, "big")[2:] if packed[num] < 65536 else b"\x02" + (5).to_bytes(4, "big") + b"\xff\xff"
        elif num == 6: rows += b"\x01" + xo.to_bytes(4, "big") + b"\x00\x00"
        elif num in offs: rows += b"\x01" + offs[num].to_bytes(4, "big") + b"\x00\x00"
        else: rows += b"\x00" + bytes(4) + b"\x00\x00"
    w = b"[1 4 2]"
    if kind == "objstm":  # indexes past 65535: four bytes
        rows = bytearray()
        for num in range(size):
            if num == 0: rows += b"\x00" + bytes(4) + b"\xff\xff\xff\xff"
            elif num in packed: rows += b"\x02" + (5).to_bytes(4, "big") + packed[num].to_bytes(4, "big")
            elif num == 6: rows += b"\x01" + xo.to_bytes(4, "big") + bytes(4)
            elif num in offs: rows += b"\x01" + offs[num].to_bytes(4, "big") + bytes(4)
            else: rows += b"\x00" + bytes(8)
        w = b"[1 4 4]"
    x = zlib.compress(bytes(rows))
    out.extend(b"6 0 obj\n<< /Type /XRef /Size %d /W %s /Root 1 0 R /Filter /FlateDecode /Length %d >>\nstream\n" % (size, w, len(x)) + x + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % xo)
    open(path, "wb").write(out)
make(sys.argv[1], sys.argv[2], int(sys.argv[3]))
