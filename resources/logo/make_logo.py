#!/usr/bin/env python3
"""Draws the menu bar's logo, qv_text.png: the product name in wide-spaced
monoline capitals, 1676 x 110 pixels, in the scheme's "logoText" colour on a
transparent ground. Run it again after changing the letters:

    python3 resources/logo/make_logo.py resources/logo/qv_text.png
"""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 1676, 110
CAP = 80.0            # letter height in pixels
STROKE = 11.0         # line width in pixels
COLOUR = (0xd7, 0x97, 0xd3)


def arc(cx, cy, rx, ry, start, end, steps=24):
    return [(cx + rx * math.cos(math.radians(start + (end - start) * i / steps)),
             cy + ry * math.sin(math.radians(start + (end - start) * i / steps))) for i in range(steps + 1)]


# Each letter: its width (in cap heights) and its strokes (polylines, y down).
LETTERS = {
    "T": (0.8, [[(0, 0), (0.8, 0)], [(0.4, 0), (0.4, 1)]]),
    "E": (0.6, [[(0.6, 0), (0, 0), (0, 1), (0.6, 1)], [(0, 0.5), (0.5, 0.5)]]),
    "V": (0.8, [[(0, 0), (0.4, 1), (0.8, 0)]]),
    "A": (0.8, [[(0, 1), (0.4, 0), (0.8, 1)], [(0.16, 0.64), (0.64, 0.64)]]),
    "R": (0.65, [[(0, 1), (0, 0), (0.4, 0)] + arc(0.4, 0.25, 0.25, 0.25, -90, 90)[1:] + [(0, 0.5)],
                 [(0.3, 0.5), (0.65, 1)]]),
    "I": (0.0, [[(0, 0), (0, 1)]]),
    "N": (0.75, [[(0, 1), (0, 0), (0.75, 1), (0.75, 0)]]),
    "D": (0.8, [[(0, 0), (0.3, 0)] + arc(0.3, 0.5, 0.5, 0.5, -90, 90)[1:] + [(0, 1), (0, 0)]]),
    "S": (0.64, [arc(0.32, 0.25, 0.3, 0.25, -20, -270) + arc(0.32, 0.75, 0.32, 0.25, -90, 160)[1:]]),
    "K": (0.65, [[(0, 0), (0, 1)], [(0.65, 0), (0, 0.6)], [(0.2, 0.45), (0.65, 1)]]),
}


def segments(text):
    letters = sum(LETTERS[c][0] * CAP for c in text if c != " ")
    gaps = sum(2.5 if c == " " else 1 for c in text[1:]) - text.count(" ")
    spare = WIDTH - 2 * STROKE - letters
    gap = spare / gaps
    x = STROKE
    top = (HEIGHT - CAP) / 2
    out = []
    previous_space = False
    for i, c in enumerate(text):
        if c == " ":
            x += 1.5 * gap
            continue
        if i > 0:
            x += gap
        width, strokes = LETTERS[c]
        for line in strokes:
            points = [(x + px * CAP, top + py * CAP) for px, py in line]
            out.extend(zip(points, points[1:]))
        x += width * CAP
    return out


def draw(text):
    coverage = [[0.0] * WIDTH for _ in range(HEIGHT)]
    half = STROKE / 2
    for (x1, y1), (x2, y2) in segments(text):
        dx, dy = x2 - x1, y2 - y1
        length2 = dx * dx + dy * dy or 1e-9
        for y in range(max(0, int(min(y1, y2) - half - 2)), min(HEIGHT, int(max(y1, y2) + half + 3))):
            row = coverage[y]
            for x in range(max(0, int(min(x1, x2) - half - 2)), min(WIDTH, int(max(x1, x2) + half + 3))):
                px, py = x + 0.5, y + 0.5
                t = max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / length2))
                d = math.hypot(px - (x1 + t * dx), py - (y1 + t * dy))
                c = max(0.0, min(1.0, half + 0.5 - d))
                if c > row[x]:
                    row[x] = c
    return coverage


def png(coverage, path):
    raw = bytearray()
    for row in coverage:
        raw.append(0)
        for c in row:
            raw.extend((*COLOUR, int(round(c * 255))))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    png(draw("TEVARIND VESSIK"), sys.argv[1] if len(sys.argv) > 1 else "qv_text.png")
