#!/usr/bin/env python3
"""Draws the program's three icons (program, uninstall, update) as .ico files.

The icons are simple geometric pictures, generated at build time so that no
binary image is kept in the repository. Usage: make_icons.py OUTPUT_DIR
"""
import math
import os
import struct
import sys
import zlib

# 16 to 48 for 100 % to 300 % of the small icon and the usual large ones, 64
# for 200 % of the large one in dialogs, 256 for the largest views of the
# shell (stored as PNG, as the system expects at that size).
SIZES = (16, 20, 24, 32, 40, 48, 64, 256)


def png(size, rows):
    """A 32-bit RGBA PNG of the rows."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", *pixel) for pixel in row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(pixels_by_size):
    """Packs {size: [[(r, g, b, a)]]} into the bytes of an .ico file."""
    images = []
    for size, rows in sorted(pixels_by_size.items(), reverse=True):
        if size >= 256:
            images.append((size, png(size, rows)))
            continue
        header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        xor = b"".join(struct.pack("BBBB", b, g, r, a)
                       for row in reversed(rows) for (r, g, b, a) in row)
        mask_stride = ((size + 31) // 32) * 4
        and_mask = bytes(mask_stride * size)  # alpha channel decides
        images.append((size, header + xor + and_mask))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def render(size, shade):
    """Samples shade(x, y) over the unit square, 4x4 per pixel for smooth edges
    (2x2 from 64 pixels on, where an edge pixel is small already)."""
    k = 4 if size < 64 else 2
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(k):
                for sx in range(k):
                    c = shade((px + (sx + 0.5) / k) / size, (py + (sy + 0.5) / k) / size)
                    if c:
                        for i in range(3):
                            acc[i] += c[i]
                        acc[3] += 255
            n = acc[3] / 255 or 1
            row.append(tuple(int(v / n) for v in acc[:3]) + (min(255, int(acc[3] / (k * k))),))
        rows.append(row)
    return rows


def box(x, y):
    """A blue parcel: the program icon."""
    if 0.12 <= x <= 0.88 and 0.22 <= y <= 0.88:
        if abs(x - 0.5) < 0.06:
            return (240, 200, 60)
        if y < 0.36:
            return (25, 60, 140)
        return (40, 90, 190)
    return None


def cross(x, y):
    """A red cross on a grey disc: the uninstall icon."""
    d = math.hypot(x - 0.5, y - 0.5)
    if d > 0.45:
        return None
    if abs((x - 0.5) - (y - 0.5)) < 0.09 or abs((x - 0.5) + (y - 0.5)) < 0.09:
        if d < 0.33:
            return (200, 30, 30)
    return (215, 215, 215)


def arrows(x, y):
    """A green ring with a gap and a head: the update icon."""
    d = math.hypot(x - 0.5, y - 0.5)
    angle = math.degrees(math.atan2(y - 0.5, x - 0.5)) % 360
    if 0.26 <= d <= 0.4 and not 300 < angle < 345:
        return (30, 150, 60)
    # arrow head at the start of the gap
    hx, hy = x - 0.83, y - 0.28
    if hy > -0.16 and hy < 0.04 and abs(hx) < (0.04 - hy) * 0.9 and hy < 0.04:
        return (30, 150, 60)
    return None


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for name, shade in (("program", box), ("uninstall", cross), ("update", arrows)):
        data = ico({size: render(size, shade) for size in SIZES})
        with open(os.path.join(out_dir, name + ".ico"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
