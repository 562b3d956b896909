#!/usr/bin/python3
"""Fits the pattern kind stage's thresholds on a set written by
guess_testset.py --kinds bayer,mono,quad,rgbir: runs `mirelva-cli guess`
with its trace on, takes the signs the stage printed for the true layout,
and finds the thresholds that tell the kinds apart best.

    /usr/bin/python3 bench/guess_pattern.py --cli build/cli/mirelva-cli /work/tmp/set

The signs (analysis/pattern_kind.h): samples one apart against two apart
(neighbour excess), across 2x2 blocks against within (block edge), the
spread of the 2x2 cell's means (cell spread), and the disagreement of one
cell colour's places in the 4x4 tile (tile spread). The rule:
    quad   if block edge > QUAD
    mono   elif excess < MONO_EXCESS and cell spread < MONO_SPREAD
    tile   elif tile spread > TILE
    bayer  otherwise
"""

import argparse
import itertools
import json
import os
import re
import subprocess

KIND = {"0": "bayer", "1": "mono", "2": "quad", "3": "tile"}
TRUTH = {"bayer": "bayer", "mono": "mono", "quad": "quad", "rgbir": "tile"}
LINE = re.compile(r"pattern (\d+)x(\d+): kind (\d) neighbour excess (\S+) block edge (\S+) "
                  r"cell spread (\S+) tile spread (\S+)")


def signs(cli, path, truth):
    run = subprocess.run([cli, "guess", "--top", "1", path], capture_output=True, text=True,
                         env={**os.environ, "MIRELVA_GUESS_TRACE": "1"})
    for m in LINE.finditer(run.stderr):
        if int(m.group(1)) == truth["width"] and int(m.group(2)) == truth["height"]:
            return [float(m.group(i)) for i in range(4, 8)]
    return None


def classify(s, quad, mono_excess, mono_spread, tile):
    excess, edge, cell, spread = s
    if edge > quad:
        return "quad"
    if excess < mono_excess and cell < mono_spread:
        return "mono"
    return "tile" if spread > tile else "bayer"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", default="build/cli/mirelva-cli")
    parser.add_argument("folder")
    args = parser.parse_args()
    truths = [json.loads(line) for line in open(os.path.join(args.folder, "truth.jsonl"))]
    rows = []
    for t in truths:
        s = signs(args.cli, os.path.join(args.folder, t["file"]), t)
        kind = TRUTH[t.get("kind", "bayer")]
        print(t["file"], kind, s, t["conditions"])
        if s:
            rows.append((kind, s))
    print(f"{len(rows)} of {len(truths)} files with the true layout among those weighed")
    grid = itertools.product([0.1, 0.15, 0.2, 0.25, 0.3, 0.4], [-0.05, 0, 0.02, 0.05, 0.1, 0.15],
                             [0.02, 0.04, 0.06, 0.1, 0.15], [0.05, 0.08, 0.12, 0.16, 0.2, 0.3])
    best = max(grid, key=lambda g: (sum(classify(s, *g) == k for k, s in rows), -g[0]))
    right = sum(classify(s, *best) == k for k, s in rows)
    print(f"best thresholds {best}: {right}/{len(rows)}")
    for k, s in rows:
        if classify(s, *best) != k:
            print("  miss", k, "as", classify(s, *best), s)


if __name__ == "__main__":
    main()
