#!/usr/bin/env python3
"""Draws veyra's icon, a monitor on its stand, and writes veyra.ico.

Needs only Python's standard library, so the output is the same on every machine:
    python3 resources/make_icon.py resources/veyra.ico

The shapes sit on a 16-unit grid with edges on whole units, so the 16, 32 and 48 pixel
images stay crisp; the 256 pixel image is stored PNG-compressed, the others as 32-bit DIBs.
"""
import struct
import sys
import zlib

SIZES = (256, 48, 32, 16)
SUBROWS = 16  # vertical samples per pixel; horizontal coverage is computed exactly

# (x0, y0, x1, y1, radius) in grid units, with a colour function of the grid y coordinate.
BEZEL = (0.0, 1.0, 16.0, 12.0, 1.5)
SCREEN = (1.0, 2.0, 15.0, 11.0, 0.5)
NECK = (7.0, 12.0, 9.0, 13.5, 0.0)
BASE = (4.0, 13.0, 12.0, 15.0, 1.0)


def rgb(hex_text):
    return tuple(int(hex_text[i:i + 2], 16) for i in (0, 2, 4))


BEZEL_COLOUR = rgb("2B3440")
STAND_COLOUR = rgb("7D8896")
SCREEN_TOP = rgb("5AB0FF")
SCREEN_BOTTOM = rgb("1C6ED8")


def screen_colour(y):
    t = min(max((y - SCREEN[1]) / (SCREEN[3] - SCREEN[1]), 0.0), 1.0)
    return tuple(a + (b - a) * t for a, b in zip(SCREEN_TOP, SCREEN_BOTTOM))


LAYERS = (
    (NECK, lambda y: STAND_COLOUR),
    (BASE, lambda y: STAND_COLOUR),
    (BEZEL, lambda y: BEZEL_COLOUR),
    (SCREEN, screen_colour),
)


def span(rect, y):
    """The x interval of a rounded rectangle on the horizontal line y, or None."""
    x0, y0, x1, y1, r = rect
    if y < y0 or y >= y1:
        return None
    inset = 0.0
    if r > 0:
        dy = max(y0 + r - y, y - (y1 - r), 0.0)
        if dy > 0:
            inset = r - (r * r - min(dy, r) ** 2) ** 0.5
    return x0 + inset, x1 - inset


def render(size):
    """Straight-alpha RGBA rows, top row first, layers composited with the over operator."""
    unit = size / 16.0
    pixels = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]
    for rect, colour in LAYERS:
        for py in range(size):
            row = pixels[py]
            coverage = [0.0] * size
            for sub in range(SUBROWS):
                y = (py + (sub + 0.5) / SUBROWS) / unit
                interval = span(rect, y)
                if interval is None:
                    continue
                left, right = interval[0] * unit, interval[1] * unit
                for px in range(max(int(left), 0), min(int(right) + 1, size)):
                    covered = min(right, px + 1) - max(left, px)
                    if covered > 0:
                        coverage[px] += covered / SUBROWS
            fill = colour((py + 0.5) / unit)
            for px, a in enumerate(coverage):
                if a <= 0:
                    continue
                a = min(a, 1.0)
                r, g, b, da = row[px]
                out_a = a + da * (1 - a)
                mix = lambda s, d: (s * a + d * da * (1 - a)) / out_a
                row[px] = (mix(fill[0], r), mix(fill[1], g), mix(fill[2], b), out_a)
    return [[tuple(int(round(c)) for c in p[:3]) + (int(round(p[3] * 255)),) for p in row] for row in pixels]


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def dib(size, rows):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((p[2], p[1], p[0], p[3])) for row in reversed(rows) for p in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + colour + bytes(mask)


def ico(images):
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return directory + entries + blobs


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    images = []
    for size in SIZES:
        rows = render(size)
        images.append((size, png(size, rows) if size >= 256 else dib(size, rows)))
    with open(sys.argv[1], "wb") as out:
        out.write(ico(images))


if __name__ == "__main__":
    main()
