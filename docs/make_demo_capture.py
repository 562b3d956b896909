#!/usr/bin/env python3
"""Turns a picture into the 12-bit GRBG capture the viewer screenshots show.

    convert PICTURE -resize 2016x1512^ -gravity center -extent 2016x1512 \
        -depth 16 -endian LSB rgb:scene.rgb
    python3 make_demo_capture.py scene.rgb scene.raw
    mirelva-view --width 2016 --height 1512 --depth 12 --cfa grbg scene.raw

Each photosite keeps the one colour its place in the GRBG block records, as
12 bits over a black level of 64, with red and blue weakened as a sensor
records them before white balance. Rows are the row-aligned bit stream: two
samples in three bytes, least significant bits first; 2016 samples fill
whole 32-bit words, so no row padding.
"""
import struct
import sys

WIDTH, HEIGHT = 2016, 1512
GAINS = (0.55, 1.0, 0.7)  # red, green, blue
BLACK = 64


def main(source, target):
    data = open(source, 'rb').read()
    pixels = struct.unpack('<%dH' % (WIDTH * HEIGHT * 3), data)
    out = bytearray()
    for y in range(HEIGHT):
        base = y * WIDTH * 3
        row = []
        for x in range(WIDTH):
            # GRBG: G R on even rows, B G on odd ones.
            colour = (1 if x % 2 == 0 else 0) if y % 2 == 0 else (2 if x % 2 == 0 else 1)
            value = int(pixels[base + 3 * x + colour] * GAINS[colour]) >> 4
            row.append(min(value + BLACK, 4095))
        for i in range(0, WIDTH, 2):
            s0, s1 = row[i], row[i + 1]
            out += bytes((s0 & 0xFF, (s0 >> 8) | ((s1 & 0xF) << 4), s1 >> 4))
    open(target, 'wb').write(out)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
