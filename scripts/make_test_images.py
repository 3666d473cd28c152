#!/usr/bin/env python3
"""Writes the tiny images the tests embed (tests/support/resources/), drawn here from scratch.

test_dot.png: 3 x 2 pixels, RGBA: red, green, blue on top, then white, black, transparent.
test_arrow.svg: a 16 x 16 icon, one filled triangle.

Run it again after changing an image; the files it writes are committed.
"""

import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "support", "resources")

PIXELS = [
    [(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255)],
    [(255, 255, 255, 255), (0, 0, 0, 255), (0, 0, 0, 0)],
]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(pixels):
    height = len(pixels)
    width = len(pixels[0])
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8 bit RGBA, no interlace
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)  # filter "none"
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <path d="M 2 2 L 14 8 L 2 14 Z" fill="#20a0e0"/>
</svg>
"""


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "test_dot.png"), "wb") as f:
        f.write(png(PIXELS))
    with open(os.path.join(OUT, "test_arrow.svg"), "w", newline="\n") as f:
        f.write(SVG)
    return 0


if __name__ == "__main__":
    sys.exit(main())
