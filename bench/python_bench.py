#!/usr/bin/env python3
"""Speed of the Python module and of the batch paths, each against what it replaces.

    bench/python_bench.py [BUILD_DIR] [--runs N] [--skip-dask] [--skip-jobs]

  read_cells  mirelva.read_cells on a 4096 x 3072 12-bit packed capture against
              the numpy decoding one writes for it (unpack, widen, four views)
  jobs        mirelva-cli bmp over 20 and 200 captures of 2528 x 1896, -j 1
              against -j 2 (the inputs are hard links of one file, so they come
              from the page cache and the batch is not bound by reading; the
              outputs are removed after each run, before they are written back,
              so it is not bound by writing either)
  dask        mirelva.dask.convert on a LocalCluster of two single-threaded
              worker processes against mirelva-cli -j 2 over the same 40 files;
              the difference per file is the cost of the cluster

Runs of the two sides alternate, so a neighbour's load falls on both alike
(read_cells: turns of 8 calls of each side, so that each keeps the memory it
frees, as a program decoding many files one way does); medians and minima are
printed. Needs the build's mirelva-cli, its Python
module (BUILD_DIR/python), python3-numpy and python3-distributed.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np


def timed(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def side_by_side(runs, sides, calls=1, after=None):
    """Alternates the sides `runs` times, each side `calls` times in a row per turn,
    with `after` (untimed) after every call; their times, by name."""
    times = {name: [] for name in sides}
    for _ in range(runs):
        for name, run in sides.items():
            for _ in range(calls):
                times[name].append(timed(run))
                if after:
                    after()
    return times


def show(title, times, per=None):
    print(title)
    for name, values in times.items():
        line = f"  {name:<28} median {statistics.median(values) * 1e3:9.1f} ms" \
               f"   min {min(values) * 1e3:9.1f} ms"
        if per:
            line += f"   ({statistics.median(values) / per * 1e3:.2f} ms per file)"
        print(line)


def numpy_cells(path, width, height):
    """The 12-bit packed decoding one writes in numpy: two samples in three bytes, LSB first."""
    raw = np.fromfile(path, dtype=np.uint8).reshape(-1, 3).astype(np.uint16)
    first = raw[:, 0] | (raw[:, 1] & 0x0F) << 8
    second = raw[:, 1] >> 4 | raw[:, 2] << 4
    plane = np.empty((height, width), dtype=np.uint16)
    flat = plane.reshape(-1, 2)
    flat[:, 0] = first << 4
    flat[:, 1] = second << 4
    return {"R": plane[0::2, 0::2], "Gr": plane[0::2, 1::2], "Gb": plane[1::2, 0::2],
            "B": plane[1::2, 1::2]}


def bench_read_cells(mirelva, work, runs):
    width, height = 4096, 3072
    path = os.path.join(work, "packed12.raw")
    rng = np.random.default_rng(1)
    with open(path, "wb") as out:
        out.write(rng.integers(0, 256, width * height * 3 // 2, dtype=np.uint8).tobytes())
    cells = mirelva.read_cells(path, width, height, depth=12, packing="packed")
    reference = numpy_cells(path, width, height)
    assert all(np.array_equal(cells[c], reference[c]) for c in cells), "the two decodings differ"
    # A program decodes its files one way, and what the allocator keeps between
    # calls (freed arrays reused, or handed back to the kernel and faulted in anew)
    # is part of that way's cost. Alternating single calls would charge each side
    # for the other's frees, so each side takes several calls in a row.
    times = side_by_side(runs, {
        "mirelva.read_cells": lambda: mirelva.read_cells(path, width, height, depth=12,
                                                         packing="packed"),
        "numpy": lambda: numpy_cells(path, width, height),
    }, calls=8)
    show(f"read_cells, {width} x {height} 12-bit packed ({os.path.getsize(path) >> 20} MiB)", times)
    ratio = statistics.median(times["numpy"]) / statistics.median(times["mirelva.read_cells"])
    print(f"  speed-up {ratio:.1f}x (medians)")


def batch(work, name, source, count):
    folder = os.path.join(work, name)
    os.mkdir(folder)
    paths = []
    for i in range(count):
        path = os.path.join(folder, f"{i:03}.raw")
        os.link(source, path)
        paths.append(path)
    return paths


def remove_outputs(paths):
    """Removes what a batch wrote beside its inputs. Files removed before the
    kernel writes them back never reach the disk, so each run is timed on the
    page cache alone, not on the previous run's write-back (200 previews are
    2.9 GB)."""
    for folder in {os.path.dirname(path) for path in paths}:
        for name in os.listdir(folder):
            if not name.endswith(".raw"):
                os.remove(os.path.join(folder, name))


def run_cli(cli, paths, jobs, *args):
    subprocess.run([cli, "bmp", "-q", "-j", str(jobs), *args, *paths], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def bench_jobs(cli, source, work, runs):
    for count in (20, 200):
        paths = batch(work, f"jobs{count}", source, count)
        times = side_by_side(max(3, runs // (count // 20)), {
            "mirelva-cli bmp -j 1": lambda: run_cli(cli, paths, 1),
            "mirelva-cli bmp -j 2": lambda: run_cli(cli, paths, 2),
        }, after=lambda: remove_outputs(paths))
        show(f"{count} files of 2528 x 1896, 16-bit", times, per=count)
        ratio = statistics.median(times["mirelva-cli bmp -j 1"]) / \
            statistics.median(times["mirelva-cli bmp -j 2"])
        print(f"  speed-up {ratio:.2f}x (medians)")


def bench_dask(mirelva, cli, source, work, runs):
    import mirelva.dask
    from dask.distributed import Client, LocalCluster

    count = 40
    paths = batch(work, "dask", source, count)
    started = time.perf_counter()
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=":0") as cluster, Client(cluster) as client:
        print(f"dask: LocalCluster of 2 worker processes up in "
              f"{(time.perf_counter() - started) * 1e3:.0f} ms")
        settings = dict(width=2528, height=1896)
        mirelva.dask.convert(paths[:2], "bmp", client, **settings)  # workers import the module
        times = side_by_side(runs, {
            "mirelva-cli bmp -j 2": lambda: run_cli(cli, paths, 2),
            "mirelva.dask.convert": lambda: mirelva.dask.convert(paths, "bmp", client, **settings),
        }, after=lambda: remove_outputs(paths))
    show(f"dask, {count} files of 2528 x 1896, 16-bit", times, per=count)
    overhead = statistics.median(times["mirelva.dask.convert"]) - \
        statistics.median(times["mirelva-cli bmp -j 2"])
    print(f"  cluster overhead {overhead / count * 1e3:.2f} ms per file (medians)")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--skip-dask", action="store_true")
    parser.add_argument("--skip-jobs", action="store_true")
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    os.environ["PYTHONPATH"] = os.path.join(os.path.abspath(args.build), "python")
    import mirelva

    cli = os.path.join(args.build, "cli", "mirelva-cli")
    make_capture = os.path.join(args.build, "tests", "support", "make_capture")
    print(f"cores available: {len(os.sched_getaffinity(0))}, load average "
          f"{os.getloadavg()[0]:.1f} at the start")
    with tempfile.TemporaryDirectory(prefix="mirelva-python-bench-") as work:
        bench_read_cells(mirelva, work, args.runs)
        if args.skip_jobs and args.skip_dask:
            return
        source = os.path.join(work, "capture.raw")
        subprocess.run([make_capture, source], check=True)
        if not args.skip_jobs:
            bench_jobs(cli, source, work, args.runs)
        if not args.skip_dask:
            bench_dask(mirelva, cli, source, work, args.runs)
    print(f"load average {os.getloadavg()[0]:.1f} at the end")


if __name__ == "__main__":
    main()
