#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/seed-*.

The seeds are tiny and each shows the fuzzer one kind of valid (or nearly
valid) input; the fuzzer finds the rest. Inputs a fuzzing run found worth
keeping sit beside them under other names and are not touched here.

    python3 tests/fuzz/make_seeds.py
"""
import pathlib
import random
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"

# Depth codes and Bayer order codes as the radios give them.
D8, D12, D16, D10 = 0, 1, 3, 4
RGGB, GRBG, GBRG, BGGR, NONE = 1, 2, 3, 4, 99


PACKINGS = {"aligned": 0, "mipi": 1, "word": 2, "packed": 3}


def raw_input(width, height, depth, cfa, body, packed=False, curve=False,
              gains=(256, 256, 256), offset=0, repeat_to=0, packing=None, msb=False,
              big=False, framing=None):
    """repeat_to: the file is this many 64-byte units of `body` over and over.
    depth: a radio code, or any other number as the bits themselves.
    framing: (header bytes, row stride) or None."""
    flags = ((1 if packed else 0) | (2 if curve else 0) | (PACKINGS[packing] << 2 if packing else 0)
             | (0x10 if msb else 0) | (0x20 if big else 0) | (0x40 if framing else 0))
    header = struct.pack("<HHBBBHHHHH", width, height, depth, flags, cfa, *gains, offset,
                         repeat_to)
    if framing:
        header += struct.pack("<HH", *framing)
    return header + bytes(body)


def noise(seed, count):
    rng = random.Random(seed)
    return bytes(rng.randrange(256) for _ in range(count))


def raw_reader_seeds():
    return {
        "aligned-8bit-rggb": raw_input(8, 4, D8, RGGB, noise(1, 32)),
        "packed-10bit-grbg-short-curve": raw_input(
            12, 3, D10, GRBG, noise(2, 30), packed=True, curve=True,
            gains=(300, 256, 64), offset=0xFFF0),
        "aligned-12bit-gbrg": raw_input(6, 5, D12, GBRG, noise(3, 60)),
        "packed-16bit-bggr-widened": raw_input(34, 2, D16, BGGR, noise(4, 136), packed=True),
        "odd-height-12bit-packed": raw_input(5, 3, D12, RGGB, noise(5, 23), packed=True),
        "unknown-depth": raw_input(4, 2, 2, RGGB, noise(6, 8)),
        "no-bayer-order": raw_input(4, 2, D8, NONE, noise(7, 8)),
        "too-wide": raw_input(65505, 2, D8, RGGB, b""),
        "empty": raw_input(0, 0, D16, RGGB, b""),
        # Larger than the reader's 1 MiB window, the second one a little short.
        "repeated-16bit-beyond-window": raw_input(
            1024, 600, D16, GBRG, noise(13, 100), repeat_to=1024 * 600 * 2 // 64),
        "repeated-12bit-packed-short": raw_input(
            1000, 800, D12, GRBG, noise(14, 77), packed=True, repeat_to=18000),
        "mipi-10bit-partial-group": raw_input(6, 2, D10, RGGB, noise(15, 20), packing="mipi"),
        "mipi-12bit-stride": raw_input(6, 4, D12, GBRG, noise(16, 64), packing="mipi",
                                       framing=(0, 16)),
        "mipi-14bit-header": raw_input(8, 2, 14, BGGR, noise(17, 40), packing="mipi",
                                       framing=(5, 0)),
        "mipi-16bit-big": raw_input(4, 2, D16, RGGB, noise(18, 16), packing="mipi", big=True),
        "word-12bit-msb-big": raw_input(6, 2, D12, GRBG, noise(19, 24), packing="word",
                                        msb=True, big=True),
        "word-14bit-header-stride": raw_input(4, 4, 14, RGGB, noise(20, 60), packing="word",
                                              framing=(7, 13)),
        "packed-10bit-stride": raw_input(5, 4, D10, GBRG, noise(21, 40), packing="packed",
                                         framing=(3, 9), curve=True),
        "aligned-14bit": raw_input(6, 2, 14, RGGB, noise(22, 24)),
        "aligned-16bit-big-header": raw_input(4, 2, D16, BGGR, noise(23, 24), big=True,
                                              framing=(8, 0)),
        "stride-too-small": raw_input(8, 2, D10, RGGB, noise(24, 20), packing="mipi",
                                      framing=(0, 9)),
        "msb-not-word": raw_input(4, 2, D12, RGGB, noise(25, 12), packing="mipi", msb=True),
        "big-endian-10bit-aligned": raw_input(4, 2, D10, RGGB, noise(26, 12), big=True),
        "depth-11": raw_input(4, 2, 11, RGGB, noise(27, 12), packing="word"),
        "header-past-end": raw_input(4, 2, D8, RGGB, noise(28, 4), framing=(100, 0)),
        "repeated-mipi-10bit-strided": raw_input(
            2000, 600, D10, GRBG, noise(29, 91), packing="mipi", framing=(16, 2560),
            repeat_to=24000),
    }


def curve_seeds():
    return {
        "identity": bytes(range(256)),
        "inverse": bytes(255 - k for k in range(256)),
        "short": noise(8, 10),
        "empty": b"",
        "long": noise(9, 300),
    }


def reencode_seeds():
    # depth selector (0: 8, 1: 12, 2: 16 bits), Bayer order index, width in
    # cells less one, then cells of eight bytes.
    return {
        "8bit-rggb-1x3": bytes([0, 0, 0]) + noise(10, 8 * 3),
        "12bit-gbrg-16x2": bytes([1, 2, 15]) + noise(11, 8 * 16 * 2),
        "16bit-bggr-3x2": bytes([2, 3, 2]) + noise(12, 8 * 3 * 2),
    }


def command_line_seeds():
    lines = {
        "bmp-geometry": ["bmp", "--width", "4000", "--height", "3000", "--depth", "10",
                         "--packed", "--cfa", "grbg", "a.raw"],
        "raw-gains": ["raw", "--out-depth", "8", "--gains", "300,256,64", "--ob", "-16",
                      "--curve", "c.amp", "x.raw", "y.raw"],
        "va-windows": ["va", "--grid", "16", "--window", "3,4", "--window", "15,0",
                       "--all-windows", "--threshold", "5", "--report", "r.out", "a.raw"],
        "va-auto": ["va", "--all-windows", "--threshold", "auto", "a.raw"],
        "split-list": ["split", "-q", "--list", "-"],
        "help": ["--help"],
        "version": ["--version"],
        "too-wide": ["bmp", "--width", "65505", "a.raw"],
        "no-files": ["bmp"],
        "unknown-option": ["bmp", "--colour", "a.raw"],
    }
    return {name: "\0".join(args).encode() for name, args in lines.items()}


def scene(width, height, depth, seed):
    """A smooth scene with texture and noise, mosaicked RGGB: samples of `depth` bits."""
    rng = random.Random(seed)
    top = (1 << depth) - 1
    samples = []
    for y in range(height):
        for x in range(width):
            colour = (y % 2) * 2 + x % 2
            level = 0.25 + 0.4 * x / width + 0.2 * y / height + 0.1 * colour
            if (x // 16 + y // 12) % 2:
                level *= 0.6
            v = int(level * top * 0.8) + rng.randrange(-top // 64 - 1, top // 64 + 1)
            samples.append(max(0, min(top, v)))
    return samples


def bit_stream(rows, depth, pad_rows_to=1):
    """LSB-first bits, each row padded to `pad_rows_to` bytes (1: no padding at all)."""
    out = bytearray()
    acc = nbits = 0
    for row in rows:
        for v in row:
            acc |= v << nbits
            nbits += depth
            while nbits >= 8:
                out.append(acc & 0xFF)
                acc >>= 8
                nbits -= 8
        if pad_rows_to > 1:
            if nbits:
                out.append(acc & 0xFF)
                acc = nbits = 0
            out.extend(bytes(-len(out) % pad_rows_to))
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def mipi(rows, depth):
    out = bytearray()
    per = {10: 4, 12: 2}[depth]
    for row in rows:
        row = row + [0] * (-len(row) % per)
        for i in range(0, len(row), per):
            group = row[i:i + per]
            out.extend(v >> (depth - 8) for v in group)
            low = 0
            for k, v in enumerate(group):
                low |= (v & ((1 << (depth - 8)) - 1)) << (k * (depth - 8))
            out.extend(low.to_bytes((depth - 8) * per // 8, "little"))
    return bytes(out)


def words(rows, depth, big=False, msb=False):
    fmt = ">H" if big else "<H"
    return b"".join(struct.pack(fmt, v << (16 - depth) if msb else v) for row in rows for v in row)


def rows_of(samples, width):
    return [samples[i:i + width] for i in range(0, len(samples), width)]


def layout_guess_seeds():
    def capture(width, height, depth, seed):
        return rows_of(scene(width, height, depth, seed), width)

    packed12 = bit_stream(capture(128, 48, 12, 23), 12)
    return {
        "aligned-8bit-128x48": bit_stream(capture(128, 48, 8, 21), 8, 4),
        "aligned-10bit-100x40-padded": bit_stream(capture(100, 40, 10, 22), 10, 4),
        "packed-12bit-cut-short": packed12[:len(packed12) * 7 // 10],
        "mipi10-160x48-header": noise(24, 512) + mipi(capture(160, 48, 10, 25), 10),
        "mipi12-130x40": mipi(capture(130, 40, 12, 26), 12),
        "word-12bit-msb-big-128x40": words(capture(128, 40, 12, 27), 12, big=True, msb=True),
        "word-14bit-little-96x48-trailer": words(capture(96, 48, 14, 28), 14) + noise(29, 300),
        "word-16bit-big-128x32": words(capture(128, 32, 16, 30), 16, big=True),
        "noise": noise(31, 4096),
        "constant": bytes([0x5A]) * 1024,
        "too-small": noise(32, 511),
    }


def image_writers_seeds():
    # writer (0 DNG, 1 TIFF, 2 PNG, 3 RGB32 PNG), channels and filters, zlib
    # level + 10 * strategy, width less one, height less one; for a DNG the
    # depth less 6, Bayer order, black, white, three gains in sixteenths.
    def head(writer, flags, zlib, width, height):
        return bytes([writer, flags, zlib]) + struct.pack("<HB", width - 1, height - 1)

    def dng(depth, order, black, white, gains):
        return bytes([depth - 6, order]) + struct.pack("<HH", black, white) + bytes(gains)

    return {
        "dng-12bit-gbrg-7x5": head(0, 0, 0, 7, 5) + dng(12, 2, 64, 4000, (32, 16, 24))
        + noise(40, 70),
        "dng-black-above-white": head(0, 0, 0, 4, 2) + dng(10, 0, 900, 800, (16, 16, 16))
        + noise(41, 16),
        "dng-17bit": head(0, 0, 0, 4, 2) + dng(17, 1, 0, 0, (16, 16, 16)) + noise(42, 16),
        "dng-zero-gain": head(0, 0, 0, 4, 2) + dng(16, 3, 0, 0, (16, 0, 16)) + noise(43, 16),
        "tiff-rgb-5x3": head(1, 1, 0, 5, 3) + noise(44, 90),
        "tiff-grey-2048x40-strips": head(1, 0, 0, 2048, 40) + noise(45, 301),
        "png-grey-9x4-all-filters": head(2, 0xF8, 6, 9, 4) + noise(46, 72),
        "png-rgb-300x2-stored": head(2, 0x21, 0, 300, 2) + noise(47, 999),
        "png-rgb32-6x5-rle": head(3, 0x20, 31, 6, 5) + noise(48, 120),
    }


def view_seeds():
    # width-1, height-1, layout (depth index + 5 * packing index, 0x40 big,
    # 0x80 msb), Bayer order index, gains R G B, offset, region x y w h,
    # viewport w h, zoom (2^(k-8)), display (view kind + 8 stretch + 16 gamma
    # + 32 grid), pan left and top in eighths, grid (1: 16 windows, 2: two
    # stripes); then the file.
    def head(width, height, layout, order, gains, offset, region, viewport, zoom, display, pan,
             grid):
        return (bytes([width - 1, height - 1, layout, order])
                + struct.pack("<4H", *gains, offset & 0xFFFF)
                + struct.pack("<4H", *region) + bytes([*viewport, zoom, display])
                + struct.pack("<2H", *(p & 0xFFFF for p in pan)) + bytes([grid]))

    def capture(width, height, depth, seed):
        return rows_of(scene(width, height, depth, seed), width)

    return {
        "aligned-12bit-40x7-colour": head(40, 7, 2, 1, (300, 256, 180), -16, (3, 1, 20, 4),
                                          (64, 32), 8, 0, (0, 0), 2)
        + bit_stream(capture(40, 7, 12, 50), 12, 4),
        "mipi10-64x32-mosaic-grid": head(64, 32, 1 + 5 * 2, 0, (256, 256, 256), 0,
                                         (50, 20, 100, 100), (80, 48), 12, 6 + 8 + 32, (-28, -16),
                                         1)
        + mipi(capture(64, 32, 10, 51), 10),
        "word-16bit-big-33x5-demosaiced": head(33, 5, 4 + 5 * 3 + 0x40, 3, (256, 200, 512), 100,
                                               (0, 0, 0, 5), (40, 40), 6, 1 + 16, (4, 4), 0)
        + words(capture(33, 5, 16, 52), 16, big=True),
        "packed-14bit-short-file": head(128, 64, 3 + 5, 2, (256, 256, 256), 0, (0, 0, 999, 999),
                                        (90, 90), 5, 4 + 8, (-400, 100), 0)
        + noise(53, 100),
        "word-10bit-msb-64x16-channel": head(64, 16, 1 + 15 + 0x80, 1, (256, 256, 256), -300,
                                             (1, 1, 61, 13), (95, 60), 11, 4 + 32, (12, 3), 3)
        + words(capture(64, 16, 10, 54), 10, msb=True),
    }


def image_signature_seeds():
    # The count of bytes the file holds past the input (4 bytes, little
    # endian), then the file's first bytes.
    def start(data, beyond=0):
        return struct.pack("<I", beyond) + data

    def segment(marker, body):
        return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body

    def tiff_entries(order, entries):
        fmt = order + "HHII"
        return struct.pack(order + "H", len(entries)) + b"".join(
            struct.pack(fmt, *e) for e in entries) + bytes(4)

    jfif = segment(0xE0, b"JFIF\0" + bytes([1, 1, 0, 0, 1, 0, 1, 0, 0]))
    tables = (segment(0xDB, bytes([0]) + noise(60, 64)) + segment(0xC0, bytes([8, 0, 2, 0, 2, 1, 1, 0x11, 0]))
              + segment(0xC4, bytes([0]) + bytes(16) + bytes(1)))
    entries = [(256, 3, 1, 4), (257, 3, 1, 2), (258, 3, 1, 8), (273, 4, 1, 8)]
    bmp_info = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, 16, 2835, 2835, 0, 0)
    return {
        "jpeg-jfif": start(b"\xff\xd8" + jfif + tables + segment(0xDA, bytes(10)), 500),
        "jpeg-exif": start(b"\xff\xd8" + segment(0xE1, b"Exif\0\0II*\0" + bytes(8)), 900),
        "jpeg-tables-first": start(b"\xff\xd8" + tables + segment(0xDA, bytes(10)), 100),
        "jpeg-segment-past-end": start(b"\xff\xd8" + segment(0xDB, noise(61, 300))[:40]),
        "png": start(b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR"
                     + struct.pack(">IIBBBBB", 3, 2, 8, 2, 0, 0, 0) + bytes(4), 60),
        "png-no-header-chunk": start(b"\x89PNG\r\n\x1a\n" + noise(62, 40)),
        "gif": start(b"GIF89a" + struct.pack("<HHBBB", 2, 2, 0, 0, 0) + b";"),
        "bmp": start(b"BM" + struct.pack("<IHHI", 70, 0, 0, 54) + bmp_info + noise(63, 16)),
        "bmp-core-header": start(b"BM" + struct.pack("<IHHI", 38, 0, 0, 26)
                                 + struct.pack("<IHHHH", 12, 2, 2, 1, 24) + noise(64, 12)),
        "bmp-larger-than-file": start(b"BM" + struct.pack("<IHHI", 7000, 0, 0, 54) + bmp_info
                                      + noise(65, 16)),
        "tiff-little": start(b"II*\0" + struct.pack("<I", 8) + tiff_entries("<", entries), 16),
        "tiff-big-endian-directory-at-end": start(b"MM\0*" + struct.pack(">I", 10000)
                                                  + noise(66, 100), 10000),
        "tiff-directory-past-end": start(b"II*\0" + struct.pack("<I", 5000) + noise(67, 100)),
        "dng": start(b"II*\0" + struct.pack("<I", 8)
                     + tiff_entries("<", entries + [(50706, 1, 4, 0x104)]), 64),
        "bigtiff": start(b"II+\0" + struct.pack("<HHQ", 8, 0, 16) + struct.pack("<Q", 1)
                         + struct.pack("<HHQQ", 256, 3, 1, 4), 64),
        "noise": start(noise(68, 600), 1 << 20),
    }


def masters_seeds():
    # width - 1, height - 1, depth code, flags (bit 0 flat; bits 1-2 word,
    # packed, mipi, aligned), Bayer order code (2 bytes); then the file.
    def header(width, height, depth, flat, packing, order):
        return bytes([width - 1, height - 1, depth, flat | packing << 1]) + struct.pack("<H", order)

    def float_tiff(width, height, values, bits=32, sample_format=3):
        data = struct.pack("<%df" % (width * height), *values)
        offset = 8
        entries = [(256, 3, 1, width), (257, 3, 1, height), (258, 3, 1, bits), (259, 3, 1, 1),
                   (262, 3, 1, 1), (273, 4, 1, offset + 2 + 10 * 12 + 4), (277, 3, 1, 1),
                   (278, 3, 1, height), (279, 4, 1, len(data)), (339, 3, 1, sample_format)]
        directory = struct.pack("<H", len(entries)) + b"".join(
            struct.pack("<HHII", *e) for e in entries) + bytes(4)
        return b"II*\0" + struct.pack("<I", offset) + directory + data

    rng = random.Random(26)
    flat = [rng.uniform(0.5, 1.5) for _ in range(6 * 4)]
    return {
        "float-tiff-flat-rggb": header(6, 4, 2, 1, 0, 1) + float_tiff(6, 4, flat),
        "float-tiff-dark-other-size": header(5, 4, 4, 0, 0, 0) + float_tiff(6, 4, flat),
        "integer-tiff": header(6, 4, 2, 0, 0, 2) + float_tiff(6, 4, flat, 32, 1),
        "raw-words-dark": header(6, 4, 2, 0, 0, 4) + noise(70, 48),
        "raw-packed-flat": header(8, 2, 2, 1, 1, 3) + noise(71, 24),
        "raw-short": header(8, 8, 3, 0, 2, 1) + noise(72, 10),
        "png": header(4, 4, 0, 1, 3, 0) + b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR"
               + struct.pack(">IIBBBBB", 4, 4, 8, 0, 0, 0, 0) + noise(73, 30),
    }


def main():
    for target, seeds in [("raw_reader", raw_reader_seeds()), ("curve", curve_seeds()),
                          ("reencode", reencode_seeds()),
                          ("command_line", command_line_seeds()),
                          ("layout_guess", layout_guess_seeds()),
                          ("image_writers", image_writers_seeds()), ("view", view_seeds()),
                          ("image_signature", image_signature_seeds()),
                          ("masters", masters_seeds())]:
        folder = CORPUS / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / ("seed-" + name)).write_bytes(data)


if __name__ == "__main__":
    main()
