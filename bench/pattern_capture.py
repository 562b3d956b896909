#!/usr/bin/python3
"""Writes one capture of a natural photograph in any colour filter pattern,
16-bit little-endian samples of `--depth` bits, for looking at the demosaics
of Quad Bayer and RGB-IR sensors and for timing them on a real scene.

The photograph, in linear light through a camera's colour response (as
bench/guess_testset.py makes it), is sampled at every photosite by the
letter of the tile over it: R, G and B their colour, I the infrared that
passes every filter (taken here as a dim copy of the scene's red, which
foliage and skin reflect most of), W the sum of the three colours. Shot
and read noise, then quantised.

    /usr/bin/python3 bench/pattern_capture.py --cfa BGRG/GIGI/RGBG/GIGI \\
        --width 1600 --height 1200 /usr/share/backgrounds/mate/nature/Garden.jpg out.raw
    build/cli/mirelva-cli bmp --width 1600 --height 1200 --depth 12 \\
        --cfa BGRG/GIGI/RGBG/GIGI --demosaic bilinear --format png out.raw
"""

import argparse

import numpy as np

from guess_testset import load_photo, scene

NAMED = {
    "quad-rggb": "RRGG/RRGG/GGBB/GGBB", "quad-grbg": "GGRR/GGRR/BBGG/BBGG",
    "quad-gbrg": "GGBB/GGBB/RRGG/RRGG", "quad-bggr": "BBGG/BBGG/GGRR/GGRR",
    "rggb": "RG/GB", "grbg": "GR/BG", "gbrg": "GB/RG", "bggr": "BG/GR", "mono": "W",
}


def mosaic(rgb, rows):
    height, width, _ = rgb.shape
    planes = {"R": rgb[:, :, 0], "G": rgb[:, :, 1], "B": rgb[:, :, 2],
              "I": 0.35 * rgb[:, :, 0], "W": rgb.sum(axis=2) / 2}
    out = np.empty((height, width), np.float32)
    for ty, row in enumerate(rows):
        for tx, letter in enumerate(row):
            out[ty::len(rows), tx::len(row)] = planes[letter][ty::len(rows), tx::len(row)]
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("photo")
    parser.add_argument("out")
    parser.add_argument("--cfa", default="quad-rggb")
    parser.add_argument("--width", type=int, default=1600)
    parser.add_argument("--height", type=int, default=1200)
    parser.add_argument("--depth", type=int, default=12)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    rows = NAMED.get(args.cfa, args.cfa).upper().split("/")
    rng = np.random.default_rng(args.seed)
    # A camera's colour response under some light; the caption is not needed.
    rgb, _ = scene(rng, load_photo(args.photo), args.width, args.height)
    signal = mosaic(rgb, rows)
    signal *= 0.9 / max(np.percentile(signal, 99.5), 1e-6)
    full_well = 12000.0
    electrons = rng.poisson(np.clip(signal, 0, 1.2) * full_well).astype(np.float32)
    full = (1 << args.depth) - 1
    black = full * 0.03
    values = black + electrons / full_well * (full - black) + rng.normal(0, 1.5, signal.shape)
    np.clip(np.rint(values), 0, full).astype("<u2").tofile(args.out)


if __name__ == "__main__":
    main()
