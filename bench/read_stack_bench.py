#!/usr/bin/env python3
"""read_stack against numpy: every frame of a file of 12-bit packed frames into one (N, H, W) array.

    bench/read_stack_bench.py [BUILD] [--frames 100] [--runs 3]

The file is the one bench/stack_memory.sh makes (4056 x 3040, 12-bit packed, random bytes); it is
made here if missing and read once into the page cache, so the figures are of the decoding, not the
disk. numpy reads each frame with np.fromfile and unpacks it the way one would by hand: LSB first,
two samples in three bytes, widened to 16 bits, into one preallocated array. The first frame of
both is compared before any timing."""
import argparse
import os
import pathlib
import sys
import time

import numpy as np

WIDTH, HEIGHT = 4056, 3040
FRAME_BYTES = WIDTH * HEIGHT * 3 // 2


def numpy_stack(path, frames):
    out = np.empty((frames, HEIGHT, WIDTH), dtype=np.uint16)
    with open(path, "rb") as f:
        for k in range(frames):
            raw = np.fromfile(f, dtype=np.uint8, count=FRAME_BYTES).astype(np.uint16).reshape(-1, 3)
            view = out[k].reshape(-1, 2)
            view[:, 0] = (raw[:, 0] | (raw[:, 1] & 0x0F) << 8) << 4
            view[:, 1] = (raw[:, 1] >> 4 | raw[:, 2] << 4) << 4
    return out


def best(run, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - start)
        del result
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--frames", type=int, default=100)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    sys.path.insert(0, str(pathlib.Path(args.build).resolve() / "python"))
    import mirelva

    work = pathlib.Path(os.environ.get("STACK_BENCH_DIR", "/tmp/mirelva-stack-bench"))
    work.mkdir(parents=True, exist_ok=True)
    path = work / f"frames_{args.frames}.raw"
    if not path.exists() or path.stat().st_size != FRAME_BYTES * args.frames:
        with open("/dev/urandom", "rb") as source, open(path, "wb") as out:
            for _ in range(args.frames):
                out.write(source.read(FRAME_BYTES))
    with open(path, "rb") as f:
        while f.read(1 << 24):
            pass
    layout = dict(depth=12, packing="packed")

    first = mirelva.read_stack(str(path), WIDTH, HEIGHT, frames="0", **layout)
    if not np.array_equal(first[0], numpy_stack(path, 1)[0]):
        sys.exit("read_stack_bench: read_stack and numpy disagree on frame 0")
    del first

    ours = best(lambda: mirelva.read_stack(str(path), WIDTH, HEIGHT, frames="all", **layout), args.runs)
    theirs = best(lambda: numpy_stack(path, args.frames), args.runs)
    gb = FRAME_BYTES * args.frames / 1e9
    print(f"{args.frames} frames of {WIDTH} x {HEIGHT} 12-bit packed, {gb:.2f} GB, best of {args.runs}")
    print(f"  mirelva.read_stack  {ours:7.2f} s  {gb / ours:5.2f} GB/s")
    print(f"  numpy by hand       {theirs:7.2f} s  {gb / theirs:5.2f} GB/s")
    print(f"  ratio               {theirs / ours:7.1f}x   [>= 10]")


if __name__ == "__main__":
    main()
