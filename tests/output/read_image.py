#!/usr/bin/env python3
"""Reads a 16-bit PNG or uncompressed TIFF with nothing but the standard
library, so that the output tests check the image writers against a reader
that shares no code with them.

    read_image.py FILE...   prints for each file a line "WIDTH HEIGHT
                            CHANNELS", then a line of every sample
"""
import struct
import sys
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc, = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert zlib.crc32(kind + body) == crc, "bad CRC in " + kind.decode()
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 16 and interlace == 0, "only 16-bit, non-interlaced"
    channels = {0: 1, 2: 3}[colour]
    stride, unit = width * channels * 2, channels * 2
    raw = zlib.decompress(idat)
    previous, samples = bytearray(stride), []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - unit] if i >= unit else 0
            up = previous[i]
            corner = previous[i - unit] if i >= unit else 0
            row[i] = (row[i] + (0, left, up, (left + up) // 2, paeth(left, up, corner))[kind]) & 255
        samples += struct.unpack(">%dH" % (stride // 2), row)
        previous = row
    return width, height, channels, samples


def read_tiff(data):
    order = {b"II": "<", b"MM": ">"}[data[:2]]
    assert struct.unpack(order + "H", data[2:4])[0] == 42, "not a classic TIFF"
    at, = struct.unpack(order + "I", data[4:8])
    count, = struct.unpack(order + "H", data[at:at + 2])
    sizes = {3: ("H", 2), 4: ("I", 4)}
    tags = {}
    for i in range(count):
        tag, kind, n, value = struct.unpack(order + "HHI4s", data[at + 2 + 12 * i:at + 14 + 12 * i])
        if kind not in sizes:
            continue
        code, size = sizes[kind]
        place = value if n * size <= 4 else data[struct.unpack(order + "I", value)[0]:][:n * size]
        tags[tag] = struct.unpack(order + code * n, place[:n * size])
    width, height = tags[256][0], tags[257][0]
    channels = tags.get(277, (1,))[0]
    assert tags[258][0] == 16 and tags.get(259, (1,))[0] == 1, "only 16-bit, uncompressed"
    pixels = b"".join(data[o:o + n] for o, n in zip(tags[273], tags[279]))
    return width, height, channels, list(struct.unpack(order + "%dH" % (len(pixels) // 2), pixels))


def main():
    for path in sys.argv[1:]:
        data = open(path, "rb").read()
        width, height, channels, samples = (read_png if data[:4] == b"\x89PNG" else read_tiff)(data)
        assert len(samples) == width * height * channels, "sample count does not match the size"
        print(width, height, channels)
        print(" ".join(map(str, samples)))


main()
