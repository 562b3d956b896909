#!/usr/bin/python3
"""Fits the maps that turn the detective's beliefs into probabilities
(analysis/calibration.cpp) on sets written by guess_testset.py: runs
`mirelva-cli guess --top 1` with its trace on, pairs the raw belief in the
likeliest layout with whether that layout is right, and the raw share of
its likeliest pattern with whether the pattern (order included) is right,
then fits each by isotonic regression (pooled adjacent violators) and
prints the knots for the code.

    /usr/bin/python3 bench/guess_calibrate.py --cli build-rel/cli/mirelva-cli SET...
"""

import argparse
import json
import os
import re
import subprocess

from guess_measure import same_layout

RAW = re.compile(r"calibration raw layout (\S+) share (\S+)")


def pattern_right(truth, c):
    if truth.get("kind") == "rgbir":
        return c.get("pattern_kind") == "tile"
    return c["cfa"] == truth["cfa"]


def observations(cli, folders):
    layout, order = [], []
    for folder in folders:
        for line in open(os.path.join(folder, "truth.jsonl")):
            truth = json.loads(line)
            run = subprocess.run([cli, "guess", "--json", "--top", "1",
                                  os.path.join(folder, truth["file"])], capture_output=True,
                                 text=True, env={**os.environ, "MIRELVA_GUESS_TRACE": "1"})
            raws = RAW.findall(run.stderr)
            if run.returncode != 0 or not raws:
                continue
            c = json.loads(run.stdout)["candidates"][0]
            if c["stride"] is not None and c["options"].find("--stride") < 0:
                c["stride"] = 0
            raw_layout, share = map(float, raws[-1])
            hit = same_layout(truth, c)
            layout.append((raw_layout, hit))
            if hit:
                order.append((share, pattern_right(truth, c)))
    return layout, order


def isotonic(points):
    """Pooled adjacent violators: blocks of (mean x, share right, count)."""
    blocks = []
    for x, y in sorted(points):
        blocks.append([x, float(y), 1])
        while len(blocks) > 1 and blocks[-2][1] >= blocks[-1][1]:
            x2, y2, n2 = blocks.pop()
            x1, y1, n1 = blocks.pop()
            n = n1 + n2
            blocks.append([(x1 * n1 + x2 * n2) / n, (y1 * n1 + y2 * n2) / n, n])
    return blocks


def knots(points, most=10):
    blocks = isotonic(points)
    # Small blocks merged into their neighbours until at most `most` remain.
    while len(blocks) > most:
        i = min(range(len(blocks) - 1), key=lambda k: blocks[k][2] + blocks[k + 1][2])
        (x1, y1, n1), (x2, y2, n2) = blocks[i], blocks[i + 1]
        n = n1 + n2
        blocks[i:i + 2] = [[(x1 * n1 + x2 * n2) / n, (y1 * n1 + y2 * n2) / n, n]]
    return [(round(x, 4), round(y, 3), n) for x, y, n in blocks]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", default="build/cli/mirelva-cli")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    layout, order = observations(args.cli, args.folders)
    for name, points in (("layout", layout), ("order", order)):
        fitted = knots(points)
        print(f"{name}: {len(points)} answers, {sum(y for _, y in points)} right")
        print("  {" + ", ".join(f"{{{x}, {y}}}" for x, y, _ in fitted) + "}")
        print("  counts", [n for _, _, n in fitted])


if __name__ == "__main__":
    main()
