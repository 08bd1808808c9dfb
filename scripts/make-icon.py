#!/usr/bin/env python3
"""Draws the launcher icon: a gold "K" on a dark-teal rounded square.

Writes a Windows .ico with 16, 32 and 48 pixel bitmaps (what Explorer and the task bar use on every
Windows version) and a 256 pixel PNG entry (large icon views). Standard library only, and the output
is the same byte for byte on every run, so the checked-in icon can be rebuilt and compared.

    scripts/make-icon.py [OUTPUT.ico] [--preview DIR]
"""

import argparse
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 32, 48, 256)
PNG_FROM = 256  # entries this large are stored as PNG, smaller ones as bitmaps

TEAL_TOP = (20, 92, 96)
TEAL_BOTTOM = (9, 52, 58)
GOLD_TOP = (250, 214, 120)
GOLD_BOTTOM = (214, 152, 44)

# The letter in unit coordinates (0..1, y down): a stem and two strokes as convex polygons.
STEM = [(0.28, 0.20), (0.42, 0.20), (0.42, 0.80), (0.28, 0.80)]
ARM = [(0.42, 0.46), (0.66, 0.20), (0.82, 0.20), (0.42, 0.64)]
LEG = [(0.50, 0.52), (0.60, 0.42), (0.82, 0.80), (0.65, 0.80)]  # its top is hidden in the arm
LETTER = (STEM, ARM, LEG)

CORNER = 0.22  # radius of the square's corners, as a part of the side


def inside_convex(poly, x, y):
    sign = 0
    for (x0, y0), (x1, y1) in zip(poly, poly[1:] + poly[:1]):
        cross = (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0)
        if cross != 0:
            s = 1 if cross > 0 else -1
            if sign == 0:
                sign = s
            elif s != sign:
                return False
    return True


def inside_rounded_square(x, y, margin):
    lo, hi = margin, 1.0 - margin
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    r = CORNER * (hi - lo)
    cx = min(max(x, lo + r), hi - r)
    cy = min(max(y, lo + r), hi - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def mix(a, b, t):
    return tuple(round(p + (q - p) * t) for p, q in zip(a, b))


def render(size):
    """Rows of (r, g, b, a), top row first, anti-aliased by supersampling."""
    samples = 4 if size >= 64 else 8
    margin = 0.5 / size if size <= 32 else 1.0 / 32  # the smallest sizes use the whole square
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            back = letter = 0
            for sy in range(samples):
                y = (py + (sy + 0.5) / samples) / size
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    if inside_rounded_square(x, y, margin):
                        back += 1
                        if any(inside_convex(p, x, y) for p in LETTER):
                            letter += 1
            t = (py + 0.5) / size
            if back == 0:
                row.append((0, 0, 0, 0))
                continue
            colour = mix(mix(TEAL_TOP, TEAL_BOTTOM, t), mix(GOLD_TOP, GOLD_BOTTOM, t), letter / back)
            row.append(colour + (round(255 * back / samples**2),))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def dib(rows):
    """A 32-bit bottom-up bitmap with its AND mask, as an .ico entry holds it."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, px in enumerate(row):
            if px[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + pixels + bytes(mask)


def ico(images):
    entries, blobs = b"", b""
    offset = 6 + 16 * len(images)
    for size, data in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return struct.pack("<HHH", 0, 1, len(images)) + entries + blobs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    default = Path(__file__).resolve().parent.parent / "src" / "app" / "win32" / "Kalmirova.ico"
    parser.add_argument("output", nargs="?", type=Path, default=default)
    parser.add_argument("--preview", type=Path, help="also write one PNG per size into this folder")
    args = parser.parse_args()

    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png(rows) if size >= PNG_FROM else dib(rows)))
        if args.preview:
            args.preview.mkdir(parents=True, exist_ok=True)
            (args.preview / f"icon-{size}.png").write_bytes(png(rows))
    args.output.write_bytes(ico(images))
    return 0


if __name__ == "__main__":
    sys.exit(main())
