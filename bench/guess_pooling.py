#!/usr/bin/python3
"""Measures `mirelva-cli guess --same-layout` on a set written by
guess_testset.py --group N: each group is N files of one sensor mode (the
same layout, pattern and camera; other scenes, lights and exposures),
guessed together as one call. Prints, per pattern kind and in all, how many
sets got the layout right and the layout and pattern (order included)
right, the pooled scores against the share right, and the wall and CPU
(user + sys) seconds per pooled call.

    /usr/bin/python3 bench/guess_testset.py --out /tmp/pool --group 8 --count 160 \\
        --kinds bayer --seed 3
    /usr/bin/python3 bench/guess_pooling.py --cli build-rel/cli/mirelva-cli /tmp/pool

Figures. Held out, made after the last change and looked at once, odd
photographs, a Release build on a 2-core machine loaded by other builds
(load 5 to 10):

    seed 953, 20 sets of 8 Bayer captures up to 13 MP (24 MB a file)
      layout 20/20, layout and order 18/20 (two red/blue swaps, pooled
      scores 0.62 and 0.52); pooled order score mean 0.81 against 0.90 right
      wall mean 2.35 s, max 4.63; CPU mean 0.58 s, max 1.13
      the set of 8 files of 24 MB again, cached: 1.5 to 1.6 s wall, 0.95 s CPU
    seed 954, 12 sets of 8 captures up to 6 MP, kinds drawn alike
      (4 Bayer, 1 monochrome, 3 Quad Bayer, 4 RGB-IR)
      layout 12/12, layout and pattern 12/12
      wall mean 1.36 s, max 3.33; CPU mean 1.10 s, max 2.63: Quad Bayer and
      RGB-IR sets of 2 to 7 MB a file take 1.3 to 2.6 s of CPU (a Bayer set
      of the same size 0.55), their rows read again at other pitches
"""

import argparse
import json
import os
import resource
import subprocess
import sys
import time

from guess_calibrate import pattern_right, true_kind
from guess_measure import same_layout


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", default="build/cli/mirelva-cli")
    parser.add_argument("-v", "--verbose", action="store_true")
    parser.add_argument("folder")
    args = parser.parse_args()
    groups = {}
    for line in open(os.path.join(args.folder, "truth.jsonl")):
        truth = json.loads(line)
        groups.setdefault(truth["group"], []).append(truth)
    # Per true kind: sets, layout right, layout and pattern right.
    kinds = {}
    walls, cpus, layout_scores, order_scores = [], [], [], []
    for members in groups.values():
        paths = [os.path.join(args.folder, t["file"]) for t in members]
        cpu, start = cpu_seconds(), time.perf_counter()
        run = subprocess.run([args.cli, "guess", "--same-layout", "--json", *paths],
                             capture_output=True, text=True)
        walls.append(time.perf_counter() - start)
        cpus.append(cpu_seconds() - cpu)
        candidates = json.loads(run.stdout)["candidates"] if run.stdout else []
        for c in candidates:
            if c["stride"] is not None and c["options"].find("--stride") < 0:
                c["stride"] = 0
        truth = members[0]
        best = candidates[0] if candidates else None
        hit = best is not None and same_layout(truth, best)
        both = hit and pattern_right(truth, best)
        tally = kinds.setdefault(true_kind(truth), [0, 0, 0])
        tally[0] += 1
        tally[1] += hit
        tally[2] += both
        if best:
            layout_scores.append((best["layout_score"], hit))
            if hit and best["layout_score"] > 0:
                order_scores.append((min(1.0, best["score"] / best["layout_score"]), both))
        if args.verbose or not both:
            print(f"{'ok' if both else 'order' if hit else 'MISS':5} set {truth['group']} "
                  f"({len(members)} files) truth: {truth['width']}x{truth['height']} "
                  f"{truth['depth']} {truth['packing']} {truth['cfa']}\n      guess: "
                  f"{best['options'] if best else run.stderr.strip()} "
                  f"score {best['score'] if best else '-'}", file=sys.stderr)
    n = len(groups)
    sizes = sorted({len(m) for m in groups.values()})
    print(f"sets: {n} of {'/'.join(map(str, sizes))} files")
    for kind, (sets, hit, both) in sorted(kinds.items()):
        print(f"  {kind}: {sets} sets, layout right {hit}, layout and pattern right {both}")
    hits = sum(k[1] for k in kinds.values())
    boths = sum(k[2] for k in kinds.values())
    print(f"layout right: {hits}/{n} = {100 * hits / n:.1f}%")
    print(f"layout and pattern right: {boths}/{n} = {100 * boths / n:.1f}%")
    for name, scores in (("layout", layout_scores), ("pattern (layout right)", order_scores)):
        if scores:
            print(f"pooled {name} score: mean {sum(s for s, _ in scores) / len(scores):.3f}, "
                  f"share right {sum(r for _, r in scores) / len(scores):.3f} "
                  f"({len(scores)} sets)")
    print(f"seconds per pooled call: wall mean {sum(walls) / n:.2f}, max {max(walls):.2f}; "
          f"CPU mean {sum(cpus) / n:.2f}, max {max(cpus):.2f}")


if __name__ == "__main__":
    main()
