#!/usr/bin/python3
"""The peer of bench_demosaic: OpenCV's Bayer conversions on one thread,
megapixels of 16-bit input per second of processor time, at the start-up
geometry (2528 x 1896) on the same kind of noise.

    /usr/bin/python3 bench/demosaic_opencv.py
"""
import time

import cv2
import numpy as np

cv2.setNumThreads(1)
mosaic = np.random.default_rng(1).integers(0, 65536, (1896, 2528), dtype=np.uint16)
for name, code in (("bilinear", cv2.COLOR_BayerRG2BGR), ("edge-aware", cv2.COLOR_BayerRG2BGR_EA)):
    cv2.cvtColor(mosaic, code)
    best = float("inf")
    for _ in range(10):
        start = time.process_time()
        cv2.cvtColor(mosaic, code)
        best = min(best, time.process_time() - start)
    print(f"OpenCV {name}: {mosaic.size / best / 1e6:.0f} megapixels/s")
