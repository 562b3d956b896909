#!/usr/bin/python3
"""The colour preview as engineers script it by hand with numpy and Pillow:
16-bit RGGB, each 2x2 cell painted as one colour. The peer that bench/compare
times mirelva-cli against.

    preview_numpy.py IN.raw OUT.bmp WIDTH HEIGHT
"""
import sys

import numpy as np
from PIL import Image


def main():
    src, dst, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    raw = np.fromfile(src, dtype="<u2", count=width * height).reshape(height, width)
    r = raw[0::2, 0::2] >> 8
    g = (raw[0::2, 1::2].astype(np.uint32) + raw[1::2, 0::2]) >> 9
    b = raw[1::2, 1::2] >> 8
    cells = np.dstack((r, g, b)).astype(np.uint8)
    rgb = cells.repeat(2, axis=0).repeat(2, axis=1)
    Image.fromarray(rgb, "RGB").save(dst)


if __name__ == "__main__":
    main()
