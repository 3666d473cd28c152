#!/usr/bin/env python3
"""Draws the trash-can cursor image: 500 x 500 pixels, RGBA, a dark can with a lid, a handle
and three light slots, inside a light halo so that it shows on dark and light backgrounds alike.
The editor shows it at a twentieth of its size, so it is drawn with the hot spot's corner (top
left) close to the lid.

    scripts/make_trash_png.py OUTPUT.png

Only the standard library: shapes are spans per sub-row, and each pixel's coverage is the
exact horizontal overlap averaged over the sub-rows (anti-aliasing without a drawing library).
"""

import struct
import sys
import zlib

SIZE = 500
SUB_ROWS = 4
HALO = 16

DARK = (0x30, 0x30, 0x30)
LIGHT = (0xF4, 0xF4, 0xF4)


def rect(x0, y0, x1, y1):
    def spans(y):
        return [(x0, x1)] if y0 <= y < y1 else []
    return spans


def trapezoid(y0, y1, top, bottom):
    """Slanted sides: `top` and `bottom` are the (left, right) edges at y0 and y1."""
    def spans(y):
        if not (y0 <= y < y1):
            return []
        f = (y - y0) / (y1 - y0)
        return [(top[0] + (bottom[0] - top[0]) * f, top[1] + (bottom[1] - top[1]) * f)]
    return spans


def grown(shape_spans, by, y_range):
    """The shape grown by `by` pixels: each span widened, and rows reached from `by` above or
    below count as well (a square halo around the outline, which is enough at cursor size)."""
    def spans(y):
        if not (y_range[0] - by <= y < y_range[1] + by):
            return []
        found = []
        for probe in (y - by, y, y + by):
            for a, b in shape_spans(min(max(probe, y_range[0]), y_range[1] - 0.001)):
                found.append((a - by, b + by))
        return found
    return spans


HANDLE = [rect(190, 30, 310, 55), rect(190, 55, 220, 80), rect(280, 55, 310, 80)]
LID = [rect(60, 80, 440, 130)]
BODY = [trapezoid(150, 470, (90, 410), (120, 380))]
SLOTS = [rect(x, 190, x + 30, 430) for x in (165, 235, 305)]
CAN = HANDLE + LID + BODY
HALO_SHAPES = [grown(shape, HALO, (30, 470)) for shape in CAN]


def merged(spans):
    spans = sorted(spans)
    out = []
    for a, b in spans:
        if out and a <= out[-1][1]:
            out[-1] = (out[-1][0], max(out[-1][1], b))
        else:
            out.append((a, b))
    return out


def coverage_row(shapes, y):
    """Coverage of every pixel of row y by the union of the shapes."""
    row = [0.0] * SIZE
    for s in range(SUB_ROWS):
        sub_y = y + (s + 0.5) / SUB_ROWS
        spans = merged([span for shape in shapes for span in shape(sub_y)])
        for a, b in spans:
            a = max(0.0, a)
            b = min(float(SIZE), b)
            if b <= a:
                continue
            first, last = int(a), min(SIZE - 1, int(b))
            for x in range(first, last + 1):
                overlap = min(b, x + 1) - max(a, x)
                if overlap > 0:
                    row[x] += overlap / SUB_ROWS
    return row


def over(dst, colour, alpha):
    """Source-over of an opaque colour at `alpha` onto a premultiplied pixel."""
    r, g, b, a = dst
    k = 1.0 - alpha
    return (colour[0] * alpha + r * k, colour[1] * alpha + g * k, colour[2] * alpha + b * k, alpha + a * k)


def draw():
    rows = []
    for y in range(SIZE):
        layers = [(LIGHT, coverage_row(HALO_SHAPES, y)), (DARK, coverage_row(CAN, y)), (LIGHT, coverage_row(SLOTS, y))]
        row = bytearray([0])  # filter type: none
        for x in range(SIZE):
            pixel = (0.0, 0.0, 0.0, 0.0)
            for colour, cover in layers:
                if cover[x] > 0.0:
                    pixel = over(pixel, colour, min(1.0, cover[x]))
            r, g, b, a = pixel
            if a > 0.0:
                r, g, b = r / a, g / a, b / a
            row += bytes((round(r), round(g), round(b), round(a * 255)))
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_trash_png.py OUTPUT.png")
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(draw(), 9)) + chunk(b"IEND", b"")
    with open(sys.argv[1] + ".tmp", "wb") as f:
        f.write(png)
    import os
    os.replace(sys.argv[1] + ".tmp", sys.argv[1])


if __name__ == "__main__":
    main()
