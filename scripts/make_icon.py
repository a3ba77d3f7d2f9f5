#!/usr/bin/env python3
"""Draws Tessaro's icon (a page with a folded corner on a blue tile) as a 32-bit .ico file."""
import struct
import sys


def pixel(x, y, n):
    s = n / 32.0
    inset = 2 * s
    radius = 5 * s
    # Rounded blue tile.
    cx = min(max(x, inset + radius), n - inset - radius)
    cy = min(max(y, inset + radius), n - inset - radius)
    if (x - cx) ** 2 + (y - cy) ** 2 > radius ** 2:
        return (0, 0, 0, 0)
    colour = (0xD8, 0x6A, 0x1F, 0xFF)  # BGRA: a deep blue
    # White page with a folded top-right corner.
    px0, px1, py0, py1 = 9 * s, 23 * s, 6 * s, 26 * s
    fold = 5 * s
    if px0 <= x <= px1 and py0 <= y <= py1:
        if x - (px1 - fold) > y - py0:
            return colour
        if x >= px1 - fold and y <= py0 + fold:
            return (0xC8, 0xC8, 0xC8, 0xFF)
        if (x >= 12 * s and x <= 20 * s and any(abs(y - ly * s) < 0.6 * s for ly in (14, 17, 20))):
            return (0xB0, 0x70, 0x40, 0xFF)
        return (0xFF, 0xFF, 0xFF, 0xFF)
    return colour


def image(n):
    rows = []
    for y in range(n - 1, -1, -1):  # bottom-up
        rows.append(b"".join(bytes(pixel(x + 0.5, y + 0.5, n)) for x in range(n)))
    xor = b"".join(rows)
    mask_row = ((n + 31) // 32) * 4
    and_mask = b"\0" * (mask_row * n)
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    return header + xor + and_mask


def main():
    sizes = [16, 24, 32, 48, 64, 256]
    images = [image(n) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
