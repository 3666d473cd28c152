#!/usr/bin/env python3
"""Draws the editor's own icons into a folder, each white on transparent so that the buttons can
tint them:

    circle.svg  a disc filling a 100 x 100 view
    rect.svg    a square filling a 100 x 100 view
    power.svg   a ring around a disc, on a 100 x 100 view
    fav_on.svg  a filled five-pointed star, on a 100 x 100 view (a favourite)
    fav_off.svg the same star as an outline (not a favourite)
    flip.svg    two triangles pointing away from a vertical bar, on a 100 x 100 view (mirror in
                time)
    flop.svg    the same turned a quarter, pointing away from a horizontal bar (mirror in level)
    burger_menu_2.svg three rounded horizontal bars, on a 100 x 100 view (a menu)
    freeze.png  a six-armed snow crystal, 500 x 500 pixels, RGBA
    gear.png    a ten-toothed gear wheel with a round hole, 500 x 500 pixels, RGBA
    prev.png    a triangle pointing left, 500 x 500 pixels, RGBA (step back)
    next.png    the same triangle pointing right (step on)
    new_name.png two four-pointed sparkles, a big and a small one, 500 x 500 pixels, RGBA (a
                freshly invented name)
    back.svg    an arrow pointing left, on a 100 x 100 view
    next.svg    the same arrow pointing right
    wave_drag.svg one and a half periods of a wave over an arrow pointing down, on a 100 x 100
                view (drag the sound out)
    dice.png    a die showing five, its pips cut out, 500 x 500 pixels, RGBA (a random preset)
    random.png  two crossing arrows, 500 x 500 pixels, RGBA (randomise)
    fork.png    a tuning fork, 500 x 500 pixels, RGBA (tune the picture only)
    tlvn_logo.png   the maker's name "TLVN" in stroked capitals, 600 x 150 pixels, RGBA
    gravok_logo.png the product's name "GRAVOK" the same way, 600 x 150 pixels, RGBA

    scripts/make_editor_icons.py OUTPUT_FOLDER

Only the standard library. The bitmaps are shapes given by an inside test; a pixel whose four
corners agree takes their value, any other is sampled on a 4 x 4 grid (anti-aliased edges at a
fraction of the cost of sampling every pixel).
"""

import math
import os
import struct
import sys
import zlib

SIZE = 500
CENTRE = SIZE / 2.0
SUB = 4

SVG_HEAD = '<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">'


def star_points(outer=48.0, inner=19.0):
    """The ten corners of a five-pointed star centred in the 100 x 100 view, first tip up."""
    points = []
    for k in range(10):
        radius = outer if k % 2 == 0 else inner
        a = math.radians(90 - 36 * k)
        points.append("%.2f,%.2f" % (50 + radius * math.cos(a), 52 - radius * math.sin(a)))
    return " ".join(points)


def wave_path():
    """One and a half periods of a sine across the upper part of the view, as a polyline."""
    points = []
    for k in range(49):
        x = 8.0 + 84.0 * k / 48.0
        y = 26.0 - 16.0 * math.sin(3.0 * math.pi * k / 48.0)
        points.append("%.2f,%.2f" % (x, y))
    return "M" + " L".join(points)


SVGS = {
    "circle.svg": SVG_HEAD + '<circle cx="50" cy="50" r="50" fill="#ffffff"/></svg>\n',
    "rect.svg": SVG_HEAD + '<rect x="0" y="0" width="100" height="100" fill="#ffffff"/></svg>\n',
    "power.svg": SVG_HEAD
    + '<circle cx="50" cy="50" r="44" fill="none" stroke="#ffffff" stroke-width="8"/>'
    + '<circle cx="50" cy="50" r="22" fill="#ffffff"/></svg>\n',
    "fav_on.svg": SVG_HEAD + '<polygon points="' + star_points() + '" fill="#ffffff"/></svg>\n',
    "fav_off.svg": SVG_HEAD
    + '<polygon points="' + star_points(44.0, 17.5) + '" fill="none" stroke="#ffffff" stroke-width="6"'
    + ' stroke-linejoin="round"/></svg>\n',
    "flip.svg": SVG_HEAD
    + '<rect x="46" y="8" width="8" height="84" fill="#ffffff"/>'
    + '<polygon points="38,24 38,76 6,50" fill="#ffffff"/>'
    + '<polygon points="62,24 62,76 94,50" fill="#ffffff"/></svg>\n',
    "flop.svg": SVG_HEAD
    + '<rect x="8" y="46" width="84" height="8" fill="#ffffff"/>'
    + '<polygon points="24,38 76,38 50,6" fill="#ffffff"/>'
    + '<polygon points="24,62 76,62 50,94" fill="#ffffff"/></svg>\n',
    "back.svg": SVG_HEAD
    + '<rect x="40" y="42" width="52" height="16" fill="#ffffff"/>'
    + '<polygon points="44,16 44,84 8,50" fill="#ffffff"/></svg>\n',
    "next.svg": SVG_HEAD
    + '<rect x="8" y="42" width="52" height="16" fill="#ffffff"/>'
    + '<polygon points="56,16 56,84 92,50" fill="#ffffff"/></svg>\n',
    "wave_drag.svg": SVG_HEAD
    + '<path d="' + wave_path() + '" fill="none" stroke="#ffffff" stroke-width="7" stroke-linecap="round"/>'
    + '<rect x="44" y="52" width="12" height="26" fill="#ffffff"/>'
    + '<polygon points="30,74 70,74 50,96" fill="#ffffff"/></svg>\n',
    "burger_menu_2.svg": SVG_HEAD
    + '<rect x="10" y="18" width="80" height="12" rx="6" fill="#ffffff"/>'
    + '<rect x="10" y="44" width="80" height="12" rx="6" fill="#ffffff"/>'
    + '<rect x="10" y="70" width="80" height="12" rx="6" fill="#ffffff"/></svg>\n',
}


def capsule(ax, ay, bx, by, radius):
    """Points within `radius` of the segment a-b, with the segment's bounding box for a quick no."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    box = (min(ax, bx) - radius, min(ay, by) - radius, max(ax, bx) + radius, max(ay, by) + radius)
    r2 = radius * radius

    def inside(x, y):
        if x < box[0] or x > box[2] or y < box[1] or y > box[3]:
            return False
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + t * dx - x, ay + t * dy - y
        return px * px + py * py <= r2

    return inside


def snow_crystal():
    parts = []
    for arm in range(6):
        a = math.radians(90 + 60 * arm)
        ux, uy = math.cos(a), -math.sin(a)
        tip = 215.0
        parts.append(capsule(CENTRE, CENTRE, CENTRE + ux * tip, CENTRE + uy * tip, 17.0))
        for at, branch in ((0.42, 78.0), (0.7, 55.0)):
            bx, by = CENTRE + ux * tip * at, CENTRE + uy * tip * at
            for side in (-1, 1):
                b = a + side * math.radians(50)
                parts.append(capsule(bx, by, bx + math.cos(b) * branch, by - math.sin(b) * branch, 13.0))

    def inside(x, y):
        return any(part(x, y) for part in parts)

    return inside


def gear_wheel(teeth=10, outer=232.0, root=188.0, hole=78.0):
    pitch = 2.0 * math.pi / teeth

    def inside(x, y):
        dx, dy = x - CENTRE, y - CENTRE
        r = math.hypot(dx, dy)
        if r < hole or r > outer:
            return False
        if r <= root:
            return True
        # A tooth narrows from 0.28 of the pitch at its root to 0.18 at its tip.
        phase = (math.atan2(dy, dx) / pitch) % 1.0
        half = 0.5 * (0.28 - 0.10 * (r - root) / (outer - root))
        return abs(phase - 0.5) <= half

    return inside


def arrow_head(pointing_right):
    """An isosceles triangle across the middle of the square, its tip at one side."""
    near, far, half = 120.0, 380.0, 150.0

    def inside(x, y):
        along = (x - near) if pointing_right else (SIZE - x - near)
        if along < 0.0 or along > far - near:
            return False
        return abs(y - CENTRE) <= half * (1.0 - along / (far - near))

    return inside


def sparkles():
    """Four-pointed stars with concave sides: |dx|^p + |dy|^p <= r^p with p below 1."""
    stars = ((215.0, 285.0, 205.0), (395.0, 105.0, 85.0))
    power = 0.5

    def inside(x, y):
        for cx, cy, r in stars:
            dx, dy = abs(x - cx) / r, abs(y - cy) / r
            if dx <= 1.0 and dy <= 1.0 and dx ** power + dy ** power <= 1.0:
                return True
        return False

    return inside


def die_five():
    """A rounded square with five round pips cut out of it."""
    low, high, corner = 40.0, 460.0, 70.0
    pip = 42.0
    pips = [(CENTRE, CENTRE)] + [(CENTRE + sx * 120.0, CENTRE + sy * 120.0) for sx in (-1, 1) for sy in (-1, 1)]

    def inside(x, y):
        if x < low or x > high or y < low or y > high:
            return False
        # The corners: distance from the corner circle's centre.
        cx = min(max(x, low + corner), high - corner)
        cy = min(max(y, low + corner), high - corner)
        if (x - cx) ** 2 + (y - cy) ** 2 > corner * corner:
            return False
        return all((x - px) ** 2 + (y - py) ** 2 > pip * pip for px, py in pips)

    return inside


def union(parts):
    def inside(x, y):
        return any(part(x, y) for part in parts)

    return inside


def triangle(a, b, c):
    """Points inside the triangle a-b-c (either winding)."""
    def side(p, q, x, y):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    box = (min(a[0], b[0], c[0]), min(a[1], b[1], c[1]), max(a[0], b[0], c[0]), max(a[1], b[1], c[1]))

    def inside(x, y):
        if x < box[0] or x > box[2] or y < box[1] or y > box[3]:
            return False
        d1, d2, d3 = side(a, b, x, y), side(b, c, x, y), side(c, a, x, y)
        return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)

    return inside


def crossing_arrows():
    """Two strokes crossing in the middle, each ending in an arrow head on the right."""
    parts = []
    for y0, y1 in ((120.0, 380.0), (380.0, 120.0)):
        parts.append(capsule(60.0, y0, 360.0, y1, 24.0))
        # The head: a triangle around the stroke's end, pointing right.
        parts.append(triangle((350.0, y1 - 85.0), (350.0, y1 + 85.0), (460.0, y1)))
    return union(parts)


def tuning_fork():
    """A handle below a U of two long prongs."""
    parts = [capsule(CENTRE, 300.0, CENTRE, 470.0, 26.0),
             capsule(170.0, 40.0, 170.0, 230.0, 26.0),
             capsule(330.0, 40.0, 330.0, 230.0, 26.0)]
    # The bend joining the prongs: half a ring around (250, 230).
    radius, half_width = 80.0, 26.0

    def bend(x, y):
        if y < 230.0:
            return False
        return abs(math.hypot(x - CENTRE, y - 230.0) - radius) <= half_width

    parts.append(bend)
    return union(parts)


# Capital letters as strokes in a cell 0..1 wide and 0..1 high (y down); curved letters as
# polylines.
def arc(cx, cy, rx, ry, a0, a1, steps=12):
    points = []
    for k in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * k / steps)
        points.append((cx + rx * math.cos(a), cy - ry * math.sin(a)))
    return list(zip(points, points[1:]))


LETTERS = {
    "T": [((0.0, 0.0), (1.0, 0.0)), ((0.5, 0.0), (0.5, 1.0))],
    "L": [((0.0, 0.0), (0.0, 1.0)), ((0.0, 1.0), (1.0, 1.0))],
    "V": [((0.0, 0.0), (0.5, 1.0)), ((0.5, 1.0), (1.0, 0.0))],
    "N": [((0.0, 1.0), (0.0, 0.0)), ((0.0, 0.0), (1.0, 1.0)), ((1.0, 1.0), (1.0, 0.0))],
    "A": [((0.0, 1.0), (0.5, 0.0)), ((0.5, 0.0), (1.0, 1.0)), ((0.22, 0.62), (0.78, 0.62))],
    "K": [((0.0, 0.0), (0.0, 1.0)), ((1.0, 0.0), (0.0, 0.55)), ((0.3, 0.4), (1.0, 1.0))],
    "R": [((0.0, 1.0), (0.0, 0.0)), ((0.0, 0.0), (0.6, 0.0)), ((0.0, 0.52), (0.6, 0.52)),
          ((0.35, 0.52), (1.0, 1.0))] + arc(0.6, 0.26, 0.4, 0.26, 90, -90, 8),
    "O": arc(0.5, 0.5, 0.5, 0.5, 0, 360, 24),
    "G": arc(0.5, 0.5, 0.5, 0.5, 40, 360, 20) + [((1.0, 0.5), (1.0, 1.0)), ((0.55, 0.55), (1.0, 0.55))],
}


def lettering(text, width, height):
    """The text centred in a width x height picture, capitals of 60 % of the height."""
    cap, stroke, gap = 0.6 * height, 0.07 * height, 0.22 * height
    letter_w = 0.62 * cap
    total = len(text) * letter_w + (len(text) - 1) * gap
    x0, y0 = (width - total) / 2.0, (height - cap) / 2.0
    letters = []
    for i, char in enumerate(text):
        left = x0 + i * (letter_w + gap)
        strokes = [capsule(left + ax * letter_w, y0 + ay * cap, left + bx * letter_w, y0 + by * cap, stroke)
                   for (ax, ay), (bx, by) in LETTERS[char]]
        box = (left - stroke, y0 - stroke, left + letter_w + stroke, y0 + cap + stroke)
        letters.append((box, strokes))

    def inside(x, y):
        for box, strokes in letters:
            if box[0] <= x <= box[2] and box[1] <= y <= box[3]:
                return any(s(x, y) for s in strokes)
        return False

    return inside


LOGO_W, LOGO_H = 600, 150


def coverage(inside, width=SIZE, height=SIZE):
    """Coverage 0..1 of every pixel, rows top to bottom."""
    corners = [[inside(float(x), float(y)) for x in range(width + 1)] for y in range(height + 1)]
    rows = []
    for y in range(height):
        row = []
        top, bottom = corners[y], corners[y + 1]
        for x in range(width):
            c = (top[x], top[x + 1], bottom[x], bottom[x + 1])
            if all(c):
                row.append(1.0)
            elif not any(c):
                row.append(0.0)
            else:
                hits = sum(1 for i in range(SUB) for j in range(SUB)
                           if inside(x + (i + 0.5) / SUB, y + (j + 0.5) / SUB))
                row.append(hits / (SUB * SUB))
        rows.append(row)
    return rows


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_bytes(rows):
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter type: none
        for cover in row:
            raw += bytes((255, 255, 255, round(cover * 255)))
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


def write(folder, name, data):
    """Through a temporary file, so a reader never meets half an icon."""
    target = os.path.join(folder, name)
    with open(target + ".tmp", "wb") as f:
        f.write(data)
    os.replace(target + ".tmp", target)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_editor_icons.py OUTPUT_FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, text in SVGS.items():
        write(folder, name, text.encode("ascii"))
    write(folder, "freeze.png", png_bytes(coverage(snow_crystal())))
    write(folder, "gear.png", png_bytes(coverage(gear_wheel())))
    write(folder, "prev.png", png_bytes(coverage(arrow_head(False))))
    write(folder, "next.png", png_bytes(coverage(arrow_head(True))))
    write(folder, "new_name.png", png_bytes(coverage(sparkles())))
    write(folder, "dice.png", png_bytes(coverage(die_five())))
    write(folder, "random.png", png_bytes(coverage(crossing_arrows())))
    write(folder, "fork.png", png_bytes(coverage(tuning_fork())))
    write(folder, "tlvn_logo.png", png_bytes(coverage(lettering("TLVN", LOGO_W, LOGO_H), LOGO_W, LOGO_H)))
    write(folder, "gravok_logo.png", png_bytes(coverage(lettering("GRAVOK", LOGO_W, LOGO_H), LOGO_W, LOGO_H)))


if __name__ == "__main__":
    main()
