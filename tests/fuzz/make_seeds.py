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
        "split-list": ["split", "-q", "--list", "-"],
        "help": ["--help"],
        "version": ["--version"],
        "too-wide": ["bmp", "--width", "65505", "a.raw"],
        "no-files": ["bmp"],
        "unknown-option": ["bmp", "--colour", "a.raw"],
    }
    return {name: "\0".join(args).encode() for name, args in lines.items()}


def main():
    for target, seeds in [("raw_reader", raw_reader_seeds()), ("curve", curve_seeds()),
                          ("reencode", reencode_seeds()),
                          ("command_line", command_line_seeds())]:
        folder = CORPUS / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (folder / ("seed-" + name)).write_bytes(data)


if __name__ == "__main__":
    main()
