#!/usr/bin/env python3
"""Turns a 24- or 32-bit TrueColor xwd picture into a PNG (standard library
only), and optionally checks that areas of it hold a colour.

    xwd_to_png.py IN.xwd OUT.png [X,Y,W,H,RRGGBB,MIN ...]

Each check counts the pixels of the area within 24 of the colour in every
channel; fewer than MIN fail the run (exit status 1).
"""
import struct
import sys
import zlib


class Picture:
    """The pixels of an xwd file, decoded on demand."""

    def __init__(self, source):
        data = open(source, "rb").read()
        fields = struct.unpack(">25I", data[:100])
        header_size, self.width, self.height = fields[0], fields[4], fields[5]
        self.byte_order, bits_per_pixel, self.bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
        # Pixels are packed (3 or 4 bytes); a line may be padded beyond them.
        self.step = bits_per_pixel // 8
        if bits_per_pixel not in (24, 32) or self.bytes_per_line < self.step * self.width:
            sys.exit("only 24- and 32-bit TrueColor pictures are read")
        self.pixels = data[header_size + 12 * ncolors:]

    def at(self, x, y):
        i = y * self.bytes_per_line + x * self.step
        p = self.pixels[i:i + self.step]
        s = self.step
        return (p[2], p[1], p[0]) if self.byte_order == 0 else (p[s - 3], p[s - 2], p[s - 1])


def read_xwd(source):
    data = open(source, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
    # Pixels are packed (3 or 4 bytes); a line may be padded beyond them.
    step = bits_per_pixel // 8
    if bits_per_pixel not in (24, 32) or bytes_per_line < step * width:
        sys.exit("only 24- and 32-bit TrueColor pictures are read")
    pixels = data[header_size + 12 * ncolors:]
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + step * width]
        row = []
        for x in range(width):
            p = line[step * x:step * x + step]
            b, g, r = (p[0], p[1], p[2]) if byte_order == 0 else (p[step - 1], p[step - 2], p[step - 3])
            row.append((r, g, b))
        rows.append(row)
    return width, height, rows


def write_png(target, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
    open(target, "wb").write(png)


def count_near(picture, x, y, w, h, colour):
    want = tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))
    count = 0
    for py in range(y, min(y + h, picture.height)):
        for px in range(x, min(x + w, picture.width)):
            pixel = picture.at(px, py)
            if all(abs(pixel[i] - want[i]) <= 24 for i in range(3)):
                count += 1
    return count


def main(arguments):
    picture = Picture(arguments[0])
    failed = False
    for check in arguments[2:]:
        x, y, w, h, colour, minimum = check.split(",")
        found = count_near(picture, int(x), int(y), int(w), int(h), colour)
        print(f"{check}: {found} pixels")
        failed |= found < int(minimum)
    if not failed:
        width, height, rows = read_xwd(arguments[0])
        write_png(arguments[1], width, height, rows)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
