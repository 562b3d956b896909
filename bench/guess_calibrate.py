#!/usr/bin/python3
"""Fits the maps that turn the detective's beliefs into probabilities and
writes them as analysis/calibration_knots.h, which analysis/calibration.cpp
includes: runs `mirelva-cli guess --top 1` with its trace on over sets
written by guess_testset.py, pairs the raw belief in the answer's layout
with whether that layout is right, and the raw share of its likeliest
pattern with whether the pattern (order included) is right, then fits each
by isotonic regression (pooled adjacent violators), one map per pattern
kind the detective decided (bayer, mono, quad, tile).

How often a belief is right depends on the mix of kinds the captures came
in, so the mix is stated: each true kind of the sets weighs the same
(--mix to choose other shares). A decided kind with fewer than --min-answers
answers takes the map fitted on all kinds.

    /usr/bin/python3 bench/guess_calibrate.py --cli build-rel/cli/mirelva-cli \\
        --write analysis/calibration_knots.h --sets /tmp/calibration-sets

then rebuild. --sets makes the fitting sets below in that folder where they
are missing (the even photographs, one kind a set, up to 6 MP); SET...
folders fit on others instead. Without --write the header is printed.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

from guess_measure import same_layout

RAW = re.compile(r"calibration raw layout (\S+) share (\S+)")
DECIDED = ["bayer", "mono", "quad", "tile"]
# The fitting sets: (guess_testset.py --kinds, --count, --seed).
FIT_SETS = [("bayer", 120, 711), ("mono", 80, 712), ("quad", 100, 713), ("rgbir", 60, 714)]
# Each block of a map holds at least this many answers and a map at most
# MOST_KNOTS blocks: a block of a few answers is a share of 0 or 1 that
# the next set will not repeat.
MIN_BLOCK = 8
MOST_KNOTS = 10


def true_kind(truth):
    return {"rgbir": "tile"}.get(truth.get("kind", "bayer"), truth.get("kind", "bayer"))


def pattern_right(truth, c):
    if truth.get("kind") == "rgbir":
        return c.get("pattern_kind") == "tile"
    return c["cfa"] == truth["cfa"]


def observations(cli, folders):
    """One per file the detective answered: (true kind, decided kind, raw
    layout belief, layout right, likeliest pattern's share, pattern right)."""
    found = []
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
            found.append((true_kind(truth), c.get("pattern_kind", "bayer"), raw_layout, hit,
                          share, hit and pattern_right(truth, c)))
    return found


def merge(a, b):
    (x1, y1, w1, n1), (x2, y2, w2, n2) = a, b
    w = w1 + w2
    return [(x1 * w1 + x2 * w2) / w, (y1 * w1 + y2 * w2) / w, w, n1 + n2]


def knots(points):
    """Weighted pooled adjacent violators over (x, right, weight): blocks
    of [mean x, share right, weight, answers], rising, small ones merged."""
    # Answers of one belief (a lone layout's is exactly 1) start as one
    # block: the map cannot tell them apart.
    alike = {}
    for x, y, w in points:
        alike.setdefault(x, []).append((float(y), w))
    blocks = []
    for x in sorted(alike):
        weight = sum(w for _, w in alike[x])
        blocks.append([x, sum(y * w for y, w in alike[x]) / weight, weight, len(alike[x])])
        while len(blocks) > 1 and blocks[-2][1] >= blocks[-1][1]:
            b = blocks.pop()
            blocks[-1] = merge(blocks[-1], b)
    # Merging neighbours keeps the shares rising.
    while len(blocks) > 1 and (len(blocks) > MOST_KNOTS or min(b[3] for b in blocks) < MIN_BLOCK):
        small = min(range(len(blocks)), key=lambda k: blocks[k][3])
        if blocks[small][3] >= MIN_BLOCK:
            small = min(range(len(blocks) - 1), key=lambda k: blocks[k][3] + blocks[k + 1][3])
        elif small == len(blocks) - 1 or (small > 0 and blocks[small - 1][3] < blocks[small + 1][3]):
            small -= 1
        blocks[small:small + 2] = [merge(blocks[small], blocks[small + 1])]
    return blocks


def weights(found, mix):
    counts = {}
    for o in found:
        counts[o[0]] = counts.get(o[0], 0) + 1
    total = sum(mix.get(k, 0) for k in counts)
    # Each true kind's answers weigh its share of the mix; 1 on average.
    return [len(found) * mix.get(o[0], 0) / total / counts[o[0]] for o in found], counts


def fit(found, w, min_answers):
    """Per decided kind: (layout blocks, order blocks, note)."""
    everything_layout = [(o[2], o[3], wi) for o, wi in zip(found, w)]
    everything_order = [(o[4], o[5], wi) for o, wi in zip(found, w) if o[3]]
    maps = {}
    for kind in DECIDED:
        layout = [(o[2], o[3], wi) for o, wi in zip(found, w) if o[1] == kind]
        order = [(o[4], o[5], wi) for o, wi in zip(found, w) if o[1] == kind and o[3]]
        notes = []
        if len(layout) < min_answers:
            notes.append(f"layout from all kinds ({len(layout)} answers of its own)")
            layout = everything_layout
        if len(order) < min_answers:
            notes.append(f"order from all kinds ({len(order)} answers of its own)")
            order = everything_order
        maps[kind] = (knots(layout), knots(order), len(layout), len(order), notes)
    return maps


def header(maps, command, sets):
    lines = ["// Generated by bench/guess_calibrate.py; refit with:",
             f"//   {command}",
             "// Fitted on " + "; ".join(sets) + ".",
             "// Knots (mean raw belief, share right) of the isotonic fit of each",
             "// pattern kind the detective decided.",
             "#pragma once", "", "#include <utility>", "",
             "namespace mirelva::analysis::knots {", ""]
    for kind in DECIDED:
        layout, order, n_layout, n_order, notes = maps[kind]
        name = kind.capitalize()
        lines.append(f"// {kind}: {n_layout} layout answers, {n_order} order answers (layout "
                     "right)" + ("; " + "; ".join(notes) if notes else "") + ".")
        for part, blocks in (("Layout", layout), ("Order", order)):
            pairs = ", ".join(f"{{{x:.4f}, {y:.3f}}}" for x, y, _, _ in blocks)
            lines.append(f"inline constexpr std::pair<double, double> k{name}{part}[] = {{{pairs}}};")
        lines.append("")
    lines.append("}  // namespace mirelva::analysis::knots")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", default="build/cli/mirelva-cli")
    parser.add_argument("--write", help="the header to write, e.g. analysis/calibration_knots.h")
    parser.add_argument("--mix", default="bayer=1,mono=1,quad=1,tile=1",
                        help="shares of the true kinds the maps are fitted for")
    parser.add_argument("--min-answers", type=int, default=30)
    parser.add_argument("--sets", help="folder of the fitting sets, made where missing")
    parser.add_argument("folders", nargs="*")
    args = parser.parse_args()
    if args.sets:
        here = os.path.dirname(os.path.abspath(__file__))
        for kinds, count, seed in FIT_SETS:
            folder = os.path.join(args.sets, f"fit-{kinds}")
            if not os.path.exists(os.path.join(folder, "truth.jsonl")):
                subprocess.run([sys.executable, os.path.join(here, "guess_testset.py"), "--out",
                                folder, "--count", str(count), "--seed", str(seed), "--half",
                                "even", "--max-pixels", "6000000", "--kinds", kinds],
                               check=True, stdout=subprocess.DEVNULL)
            args.folders.append(folder)
    if not args.folders:
        parser.error("no sets: give --sets or SET folders")
    mix = {k: float(v) for k, v in (p.split("=") for p in args.mix.split(","))}
    found = observations(args.cli, args.folders)
    w, counts = weights(found, mix)
    maps = fit(found, w, args.min_answers)
    for kind in DECIDED:
        layout, order, n_layout, n_order, notes = maps[kind]
        decided = [o for o in found if o[1] == kind]
        print(f"{kind}: {len(decided)} answers, layout right {sum(o[3] for o in decided)}, "
              f"pattern right {sum(o[5] for o in decided)}" + (" (" + "; ".join(notes) + ")"
                                                               if notes else ""))
        for part, blocks in (("layout", layout), ("order", order)):
            print(f"  {part}: " + ", ".join(f"{x:.3f}->{y:.3f} ({n})" for x, y, _, n in blocks))
    command = ("/usr/bin/python3 bench/guess_calibrate.py --cli build-rel/cli/mirelva-cli --write "
               f"analysis/calibration_knots.h --mix {args.mix} --min-answers {args.min_answers} " +
               (f"--sets {args.sets}" if args.sets else " ".join(args.folders)))
    made = ", ".join(f"{k} {n} (seed {seed})" for k, n, seed in FIT_SETS)
    sets = [f"{len(found)} answers, true kinds " +
            ", ".join(f"{k} {n}" for k, n in sorted(counts.items())) +
            f", weighed as {args.mix}"]
    if args.sets:
        sets.append(f"the even photographs, up to 6 MP, one kind a set: {made}")
    text = header(maps, command, sets)
    if args.write:
        with open(args.write, "w") as out:
            out.write(text)
        # The tree's own style, so that a refit changes only the knots.
        if shutil.which("clang-format"):
            subprocess.run(["clang-format", "-i", args.write], check=True)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
