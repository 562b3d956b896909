#!/usr/bin/python3
"""The reliability table of `mirelva-cli guess`'s scores on sets written by
guess_testset.py, by score band: how many top-1 answers, their mean score,
and the share of them that were right. Scores mean what they say when the
share right is close to the mean score in every band.

For the layout, the score is the candidate's "layout_score" (the
probability that the layout is right, whatever the pattern) and right is
the same layout. For the order, among the files whose layout is right, the
score is "score" over "layout_score" (the probability of the pattern and
order given the layout) and right is the same --cfa (for an RGB-IR capture:
a tile found).

    /usr/bin/python3 bench/guess_reliability.py --cli build-rel/cli/mirelva-cli SET...

Run it on sets not tuned on: made with other seeds and the other half of
the photographs than the sets bench/guess_calibrate.py fitted.

Figures. Maps per decided pattern kind, fitted on the even photographs
(guess_calibrate.py --sets: 359 answers, each true kind weighing the same).
Held out, made after the last change and looked at once, odd photographs up
to 6 MP, a Release build on a loaded 2-core machine:

    seed 951, 200 files, kinds bayer, mono, quad, rgbir drawn alike
      layout  0.00-0.30  46 answers, mean 0.212, right 0.413
              0.30-0.50  62          0.390        0.500
              0.50-0.60  25          0.545        0.600
              0.60-0.70  22          0.655        0.500
              0.70-0.80  22          0.763        0.545
              0.80-0.90  23          0.861        0.826   (within 5 points)
      order   0.30-0.50  22          0.472        0.273
              0.50-0.60  23          0.518        0.739
              0.95-1.00  45          0.988        0.956   (within 5 points)
    seed 952, 100 files, Bayer only
      layout  0.30-0.50  41          0.404        0.829
              0.80-0.90  34          0.862        1.000
      order   0.30-0.50  27          0.459        0.444   (within 5 points)
              0.50-0.60  42          0.517        0.500   (within 5 points)

A map per decided kind follows the mix only as far as the kind is decided
right: the fitting sets of 120 Bayer, 80 monochrome, 99 Quad Bayer and 60
RGB-IR captures gave 197 answers decided as Bayer and 24 as Quad Bayer, so
the Bayer maps learn the share right of a mix with many other kinds read
as Bayer (and their layouts missed), and understate on Bayer-only sets
(0.83 to 1.00 right against 0.40 to 0.86). The layout's raw belief also sits at exactly 1 for
a lone layout in most files, which leaves the maps little to sort by.
"""

import argparse
import json
import os
import subprocess

from guess_calibrate import pattern_right
from guess_measure import same_layout

BANDS = [0.0, 0.3, 0.5, 0.6, 0.7, 0.8, 0.9, 0.95, 1.0001]


def table(name, points):
    print(f"{name}: {len(points)} answers")
    print(f"  {'band':>11} {'count':>6} {'mean score':>11} {'share right':>12} {'gap':>6}")
    for lo, hi in zip(BANDS, BANDS[1:]):
        inside = [(s, r) for s, r in points if lo <= s < hi]
        if not inside:
            continue
        mean = sum(s for s, _ in inside) / len(inside)
        share = sum(r for _, r in inside) / len(inside)
        flag = "" if len(inside) < 20 or abs(share - mean) <= 0.05 else "  over 5 points"
        print(f"  {lo:4.2f}-{min(hi, 1):4.2f} {len(inside):6d} {mean:11.3f} {share:12.3f} "
              f"{100 * (share - mean):+5.1f}{flag}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", default="build/cli/mirelva-cli")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    layout, order = [], []
    for folder in args.folders:
        for line in open(os.path.join(folder, "truth.jsonl")):
            truth = json.loads(line)
            run = subprocess.run([args.cli, "guess", "--json", "--top", "1",
                                  os.path.join(folder, truth["file"])], capture_output=True,
                                 text=True)
            if run.returncode != 0:
                layout.append((0.0, False))
                continue
            c = json.loads(run.stdout)["candidates"][0]
            if c["stride"] is not None and c["options"].find("--stride") < 0:
                c["stride"] = 0
            hit = same_layout(truth, c)
            layout.append((c["layout_score"], hit))
            if hit and c["layout_score"] > 0:
                order.append((min(1.0, c["score"] / c["layout_score"]), pattern_right(truth, c)))
    table("layout", layout)
    table("order (layout right)", order)


if __name__ == "__main__":
    main()
