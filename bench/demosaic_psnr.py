#!/usr/bin/python3
"""Demosaic quality: natural photographs sampled through an RGGB colour
filter into 16-bit captures, interpolated back by Mirelva's methods, by
OpenCV and by ffmpeg, and compared with the photographs (PSNR over the three
colours, a 4-pixel border left out, 16-bit peak).

    bench/demosaic_psnr.py [BUILD_DIR]      (default: build)

The photographs are scikit-image's sample pictures (Debian python3-skimage);
needs python3-opencv and ffmpeg for the peers' columns.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

build = sys.argv[1] if len(sys.argv) > 1 else "build"
tool = os.path.join(build, "bench", "demosaic_tool")
try:
    import skimage.data
    photos_dir = os.path.dirname(skimage.data.__file__)
except ImportError:
    sys.exit("demosaic_psnr: python3-skimage is missing (apt-get install python3-skimage)")
try:
    import cv2
except ImportError:
    cv2 = None
ffmpeg = shutil.which("ffmpeg")
photos = ["astronaut.png", "chelsea.png", "coffee.png", "motorcycle_left.png", "rocket.jpg"]


def psnr(a, b):
    a = a[4:-4, 4:-4].astype(np.float64)
    b = b[4:-4, 4:-4].astype(np.float64)
    mse = np.mean((a - b) ** 2)
    return 10 * np.log10(65535.0 ** 2 / mse)


def mosaic(rgb):
    """The RGGB capture of an RGB image: red at even rows and columns."""
    raw = rgb[:, :, 1].copy()
    raw[0::2, 0::2] = rgb[0::2, 0::2, 0]
    raw[1::2, 1::2] = rgb[1::2, 1::2, 2]
    return raw


def opencv_best_code(raw, truth):
    # OpenCV names its Bayer codes after a different corner than the top-left
    # block; the code that reads an RGGB capture right scores best.
    codes = [cv2.COLOR_BayerRG2RGB, cv2.COLOR_BayerBG2RGB, cv2.COLOR_BayerGR2RGB,
             cv2.COLOR_BayerGB2RGB]
    return max(codes, key=lambda code: psnr(cv2.cvtColor(raw, code), truth))


columns = ["bilinear", "mhc", "cells"]
peers = []
if cv2 is not None:
    peers += ["OpenCV bilinear", "OpenCV edge-aware"]
if ffmpeg:
    peers += ["ffmpeg"]
rows = []
code = None
with tempfile.TemporaryDirectory() as work:
    for name in photos:
        rgb8 = np.asarray(Image.open(os.path.join(photos_dir, name)).convert("RGB"))
        rgb8 = rgb8[: rgb8.shape[0] // 2 * 2, : rgb8.shape[1] // 2 * 2]
        truth = rgb8.astype(np.uint16) * 257
        height, width = truth.shape[:2]
        raw = mosaic(truth)
        path = os.path.join(work, "capture.raw")
        raw.astype("<u2").tofile(path)
        scores = {}
        for method in columns:
            out = os.path.join(work, method + ".rgb")
            subprocess.run([tool, path, str(width), str(height), "rggb", method, out], check=True)
            scores[method] = psnr(np.fromfile(out, "<u2").reshape(height, width, 3), truth)
        if cv2 is not None:
            cv2.setNumThreads(1)
            code = code if code is not None else opencv_best_code(raw, truth)
            scores["OpenCV bilinear"] = psnr(cv2.cvtColor(raw, code), truth)
            ea = {cv2.COLOR_BayerRG2RGB: cv2.COLOR_BayerRG2RGB_EA,
                  cv2.COLOR_BayerBG2RGB: cv2.COLOR_BayerBG2RGB_EA,
                  cv2.COLOR_BayerGR2RGB: cv2.COLOR_BayerGR2RGB_EA,
                  cv2.COLOR_BayerGB2RGB: cv2.COLOR_BayerGB2RGB_EA}[code]
            scores["OpenCV edge-aware"] = psnr(cv2.cvtColor(raw, ea), truth)
        if ffmpeg:
            out = os.path.join(work, "ffmpeg.rgb")
            subprocess.run([ffmpeg, "-y", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt",
                            "bayer_rggb16le", "-s", f"{width}x{height}", "-i", path, "-f",
                            "rawvideo", "-pix_fmt", "rgb48le", out], check=True)
            scores["ffmpeg"] = psnr(np.fromfile(out, "<u2").reshape(height, width, 3), truth)
        rows.append((f"{name} ({width}x{height})", scores))

names = columns + peers
print("PSNR in dB against the photograph (higher is better)")
print(f"{'photograph':32}" + "".join(f"{n:>19}" for n in names))
for label, scores in rows:
    print(f"{label:32}" + "".join(f"{scores[n]:19.2f}" for n in names))
print(f"{'mean':32}" + "".join(f"{np.mean([s[n] for _, s in rows]):19.2f}" for n in names))
