#!/usr/bin/env python3
"""The characterisation against the standard's reference implementation, side by side.

    bench/emva_compare.py [BUILD_DIR] --reference SRC_DIR [--steps 100] [--stack 50]
                          [--width 640] [--height 480] [--keep DIR]

Simulates a monochrome 12-bit camera of the linear model (shot noise, read
noise, dark current, row/column/photosite DSNU and PRNU, a full well) and
takes the standard's dataset with it: STEPS exposure times, each with a
bright and a dark pair, and a dark and a bright stack of STACK images at half
saturation. The samples are written twice, as 16-bit words (raw captures)
and as 16-bit grey PNG files, each with its descriptor.

Then times, alternating the sides:
  mirelva-cli emva on the raw captures
  mirelva-cli emva on the PNG files
  the reference implementation on the PNG files: its descriptor parser,
  image loader, data reduction and every figure of its results, run as a
  separate /usr/bin/python3 with SRC_DIR on PYTHONPATH (SRC_DIR is the
  package's src folder, holding emva1288/)
and prints the median wall and processor (user + system) time of each over
the runs, each figure of both with the truth of the simulated camera, and
mirelva-cli's peak resident memory. Not part of the tests.

Run it with the system's /usr/bin/python3, which has numpy, scipy and PIL
from Debian. The reference is a plain checkout of its repository, not
installed: its package imports emva1288/_version.py, which installing writes,
so a checkout needs that file written by hand first
(echo 'version = "0+checkout"' > SRC_DIR/emva1288/_version.py).

Measured 2026-12-18, 640x480, 100 steps and stacks of 50 (500 images),
Release build, --runs 5, the dataset in the page cache, on a quiet 2-core
machine (load average below 1, nothing else running), medians:

                   wall  processor
    mirelva raw    0.27    0.25 s
    mirelva png    1.69    1.68 s
    reference png 11.19   11.13 s

reference png / mirelva raw: 41x wall, 45x processor; reference png /
mirelva png: 6.6x wall and processor; mirelva-cli peak resident memory
36 MiB. The same bench on the same machine under a load average of 11 to 13
gave 48x wall and 56x processor: load inflates the reference's time the
most.
"""

import argparse
import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from PIL import Image

BITS = 12
GAIN = 0.2           # DN/e-
BLACK = 100          # DN
READ_NOISE = 8.0     # e-
DARK_CURRENT = 2000  # e-/s
FULL_WELL = 16000.0  # e-
QE = 0.55
DSNU = (2.0, 3.0, 5.0)        # e-: rows, columns, photosites
PRNU = (0.003, 0.005, 0.01)   # shares

REFERENCE = r"""
import json, sys, time
import numpy as np
from emva1288.process.parser import ParseEmvaDescriptorFile
from emva1288.process.loader import LoadImageData
from emva1288.process.data import Data1288
from emva1288.process.results import Results1288
start = time.perf_counter()
parser = ParseEmvaDescriptorFile(sys.argv[1])
images = LoadImageData(parser.images)
data = Data1288(images.data)
r = Results1288(data.data)
keys = {"K": "K", "QE": "QE", "sigma_y_dark": "sigma_y_dark", "sigma_d": "sigma_d",
        "u_p_min": "u_p_min", "u_e_min": "u_e_min", "u_p_sat": "u_p_sat", "u_e_sat": "u_e_sat",
        "SNR_max": "SNR_max", "DR": "DR", "LE_min": "LE_min", "LE_max": "LE_max",
        "u_I_mean": "u_I_mean", "u_I_var": "u_I_var", "DSNU": "DSNU1288",
        "DSNU_row": "DSNU1288_row", "DSNU_col": "DSNU1288_col", "DSNU_pixel": "DSNU1288_pixel",
        "PRNU": "PRNU1288", "PRNU_row": "PRNU1288_row", "PRNU_col": "PRNU1288_col",
        "PRNU_pixel": "PRNU1288_pixel"}
out = {}
for ours, theirs in keys.items():
    try:
        value = float(getattr(r, theirs))
        out[ours] = value if np.isfinite(value) else None
    except Exception as e:
        out[ours] = None
out["seconds"] = time.perf_counter() - start
print(json.dumps(out))
"""


def simulate(folder, width, height, steps, stack, seed=1288):
    rng = np.random.default_rng(seed)
    rows = rng.normal(0, 1, (height, 1))
    cols = rng.normal(0, 1, (1, width))
    offset = DSNU[0] * rows + DSNU[1] * cols + DSNU[2] * rng.normal(0, 1, (height, width))
    response = 1 + PRNU[0] * rng.normal(0, 1, (height, 1)) + PRNU[1] * rng.normal(
        0, 1, (1, width)) + PRNU[2] * rng.normal(0, 1, (height, width))
    longest = 0.1  # s
    rate = 1.2 * FULL_WELL / QE / longest  # photons per photosite per second
    white = 2**BITS - 1

    def image(photons, seconds):
        electrons = rng.poisson(photons * QE * response + DARK_CURRENT * seconds)
        electrons = np.minimum(electrons, FULL_WELL)
        dn = np.round(BLACK + GAIN * (electrons + offset + READ_NOISE *
                                      rng.standard_normal((height, width))))
        return np.clip(dn, 0, white).astype(np.uint16)

    raw_lines = ["v 4.0", f"n {BITS} {width} {height}"]
    png_lines = list(raw_lines)
    count = 0

    def series(head, photons, seconds, n):
        nonlocal count
        raw_lines.append(head)
        png_lines.append(head)
        for _ in range(n):
            dn = image(photons, seconds)
            name = f"img{count:05d}"
            dn.astype("<u2").tofile(folder / f"{name}.raw")
            Image.fromarray(dn).save(folder / f"{name}.png")
            raw_lines.append(f"i {name}.raw")
            png_lines.append(f"i {name}.png")
            count += 1

    for k in range(steps):
        seconds = longest * (k + 1) / steps
        ns = round(seconds * 1e9)
        series(f"b {ns} {rate * seconds:.3f}", rate * seconds, seconds, 2)
        series(f"d {ns}", 0, seconds, 2)
    half = longest * 0.5 / 1.2
    series(f"b {round(half * 1e9)} {rate * half:.3f}", rate * half, half, stack)
    series(f"d {round(half * 1e9)}", 0, half, stack)
    (folder / "raw.txt").write_text("\n".join(raw_lines) + "\n")
    (folder / "png.txt").write_text("\n".join(png_lines) + "\n")
    return count


def truth():
    dark_var = GAIN**2 * READ_NOISE**2 + 1 / 12
    return {"K": GAIN, "QE": 100 * QE, "sigma_y_dark": dark_var**0.5, "sigma_d": READ_NOISE,
            "u_I_mean": DARK_CURRENT, "u_I_var": DARK_CURRENT,
            "DSNU": sum(d * d for d in DSNU)**0.5, "DSNU_row": DSNU[0], "DSNU_col": DSNU[1],
            "DSNU_pixel": DSNU[2], "PRNU": 100 * sum(p * p for p in PRNU)**0.5,
            "PRNU_row": 100 * PRNU[0], "PRNU_col": 100 * PRNU[1], "PRNU_pixel": 100 * PRNU[2]}


def timed(command, env=None):
    """Runs COMMAND; its output, wall seconds, processor seconds (user and
    system, which a machine shared with other work does not inflate) and
    peak resident memory in KiB, all of that child alone."""
    start = time.perf_counter()
    with tempfile.TemporaryFile("w+") as out:
        child = subprocess.Popen(command, stdout=out, stderr=subprocess.DEVNULL, env=env,
                                 text=True)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        if status != 0:
            raise RuntimeError(f"{command[0]} failed: status {status}")
        out.seek(0)
        text = out.read()
    return text, wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def run_cli(cli, descriptor):
    out, wall, cpu, peak = timed([cli, "emva", "--cfa", "mono", "--packing", "word", "--json",
                                  str(descriptor)])
    return json.loads(out)["channels"]["mono"], (wall, cpu), peak


def run_reference(src, descriptor):
    env = dict(os.environ, PYTHONPATH=str(src))
    out, wall, cpu, _ = timed(["/usr/bin/python3", "-c", REFERENCE, str(descriptor)], env)
    return json.loads(out.strip().splitlines()[-1]), (wall, cpu)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--reference", required=True, type=pathlib.Path)
    parser.add_argument("--steps", type=int, default=100)
    parser.add_argument("--stack", type=int, default=50)
    parser.add_argument("--width", type=int, default=640)
    parser.add_argument("--height", type=int, default=480)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--keep", type=pathlib.Path,
                        help="write the dataset here and keep it; one already there is reused")
    args = parser.parse_args()
    cli = str(pathlib.Path(args.build) / "cli" / "mirelva-cli")
    with tempfile.TemporaryDirectory() as temp:
        folder = args.keep or pathlib.Path(temp)
        folder.mkdir(parents=True, exist_ok=True)
        if not (folder / "png.txt").exists():
            images = simulate(folder, args.width, args.height, args.steps, args.stack)
            print(f"{images} images of {args.width}x{args.height}, {BITS} bits")
        times = {"mirelva raw": [], "mirelva png": [], "reference png": []}
        for _ in range(args.runs):
            ours, seconds, peak = run_cli(cli, folder / "raw.txt")
            times["mirelva raw"].append(seconds)
            ours_png, seconds, _ = run_cli(cli, folder / "png.txt")
            times["mirelva png"].append(seconds)
            theirs, seconds = run_reference(args.reference, folder / "png.txt")
            times["reference png"].append(seconds)
        median = lambda runs, i: statistics.median(r[i] for r in runs)
        print(f"{'':14s} {'wall':>8s} {'processor':>10s}  (median of {args.runs})")
        for name, runs in times.items():
            print(f"{name:14s} {median(runs, 0):8.2f} {median(runs, 1):10.2f} s")
        for ours_name in ("mirelva raw", "mirelva png"):
            for i, what in ((0, "wall"), (1, "processor")):
                ratio = median(times["reference png"], i) / median(times[ours_name], i)
                print(f"reference png / {ours_name} ({what}): {ratio:.1f}x")
        print(f"mirelva-cli peak resident memory: {peak / 1024:.1f} MiB")
        known = truth()
        print(f"{'figure':14s} {'truth':>12s} {'mirelva':>12s} {'reference':>12s}")
        for key in theirs:
            if key == "seconds":
                continue
            show = lambda v: f"{v:12.5g}" if isinstance(v, (int, float)) else f"{'-':>12s}"
            print(f"{key:14s} {show(known.get(key))} {show(ours.get(key))} {show(theirs[key])}")
        same = all(ours[k] == ours_png[k] for k in ours if k not in ("notes", "defects"))
        print("mirelva raw and png figures identical:", same)


if __name__ == "__main__":
    sys.exit(main())
