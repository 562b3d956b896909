#!/usr/bin/python3
"""Measures `mirelva-cli guess` on a set written by guess_testset.py: top-1
accuracy of the layout (geometry and format), top-1 including the Bayer
order, top-5, and seconds per file.

    /usr/bin/python3 bench/guess_measure.py --cli build/cli/mirelva-cli /tmp/guess-set

A guess counts as right when it reads the file's bytes as the same image:
the same width, height and first byte, rows the same number of bits apart,
and the same sample format. Layouts that differ only in name (8-bit samples
aligned, packed or MIPI; 16-bit samples in any packing; 8 bits at the top of
a word and at the bottom of a word of the other byte order; aligned rows that
need no padding and packed ones) are the same layout.

Figures. Tuned on guess_testset.py --half even only (--seed 1, 6 and 7,
--count 70). Measured on the odd photographs (--half odd --count 70, up to
24 MB a file), each set looked at only after the change it measures, then
spent: seeds 4, 5 and 11 showed the padding fault below, 13, 17 and 19 the
fault with 8-bit words, 21 to 31 the long header of a small sensor; seeds
41, 43 and 47 were made after the last change. Before is the detective as
of 09d32c9; Release builds, one after the other, on a 2-core machine:

    set                    layout top-1    with order     layout top-5  with order top-5
    odd 41, 43, 47 before  188/210 89.5%   136/210 64.8%  192/210 91.4%  192/210 91.4%
    odd 41, 43, 47 after   196/210 93.3%   141/210 67.1%  198/210 94.3%  198/210 94.3%
      by set (after)       68, 63, 65 of 70
    odd 21..31 before      366/420 87.1%   258/420 61.4%  387/420 92.1%  385/420 91.7%
    odd 21..31, unseen     389/420 92.6%   275/420 65.5%  400/420 95.2%  399/420 95.0%
      (the detective before the long-header fix; 391 with it)
    even (tuning) before   187/210 89.0%   110/210 52.4%  195/210 92.9%  195/210 92.9%
    even (tuning) after    202/210 96.2%

    Seconds per file of 20 MB or more: the 38 such files of seeds 21 to 31,
    on a quiet machine, before mean 0.129 s, max 0.38; after mean 0.120 s,
    max 0.29. The 21 of seeds 41 to 47, beside a build of the whole tree:
    before 0.226 s, max 0.33; after 0.216 s, max 0.29.

Samples in 16-bit words that never reach their top bits read as the
narrower depth unless their floor is the next depth's black pedestal: a
floor between a tenth and a quarter of the narrow full scale (four times a
sensor's few per cent) whose darkest hundredth lies within 2.25 read-noise
widths of its darkest thousandth (many unlit pixels on one level). Zero
words are left out of the floor: a pedestal keeps the picture off zero, so
they are the rows' padding, which otherwise hid the pedestal. Widening the
band to 0.06..0.30, with the floor below 0.55 of the top as a guard
against flat scenes, was tried on the twelve sets seen by then: 326 to 330
of the 364 files it can touch (in words, or of 8 or 16 bits) against 329
now, so the band stays. Half the layout misses left on seeds 21 to 25 (7
of 14) are dark captures read a depth too narrow: without a pedestal
(black at 0) no data can tell, and a pedestal near the band's ends (a
10-bit one at 0.27 of the 8-bit scale, a 16-bit one at 0.07 to 0.09 of the
14-bit scale) looks like a narrow capture's own or a flat scene's floor.
The others: words from an odd byte on read a byte along, in the other byte
order (3: the two readings differ only in which neighbour's low byte joins
each high byte, nearly as smooth either way), 8-bit words behind a header
(1), an aligned dark capture's row start (1), and rows fitted two or four
to a row (2).

Red against blue stays the weak part. A sign from the light (daylight:
blue about 0.67 of green, red 0.5; warm light: blue 0.4, red 0.77) was
tried: it raised the order on the even sets from 110 to 144 of 210 files,
and held up on sensor samples of the even photographs when each was left
out in turn (66% to 77% right); on the odd photographs it did not (48, 47
and 36 of 70 with order, against 46, 50 and 41 without), so it is not
used. Each half holds six photographs, and a scene's own colours outweigh
the light's, so the sign followed the photographs more than the sensor.
bench/guess_order.py measures how far any mix of such signs can go.

Scenes through real cameras' colour matrices (38 cameras) under lights from
2856 K to 8000 K. On 120 even-photograph scenes, the share of files on
which each sign points to the true blue: blue brighter than red 47% (20%
under halogen, 0% under tungsten, 77% in sunlight), blue's fine detail
closer to green's 57%, blue's spread for its level 63%, blue's share
growing towards the top 69%; by photograph each runs from 0% to 100%. No
sign holds across lights and scenes, so the order carries a confidence and
the line says "red/blue undecided" below 0.5. Tuned on the even sets of
seeds 101 and 102 (92 files with the layout right: 27 decided, 23 right).
Held out, looked at once after the last change: odd photographs, seed 201,
80 files up to 24 MB:

    layout top-1 73/80 (91.2%), top-5 76/80 (95.0%)
    green's diagonal top-1 73/73 (100%)
    order decided on 21 of the 73 (28.8%), right on 20 of the 21 (95.2%);
    undecided 52 of 73 (71.2%); layout and order top-1 45/80
    white level found on 23 of 23 clipped files, each exact; black level
    found on 6 of 57 files with a pedestal (3 within 1% of the scale): a
    pedestal shows only where enough photosites are unlit

    --same-layout, odd photographs, seed 402, 10 sets of 8 files of one
    sensor mode (up to 5 MP): layout 10/10, layout and order 8/10, both
    misses decided with confidence 0.76 and 0.83 (pooled evidence of scenes
    of one kind is not as independent as the product assumes)

Pattern kinds (guess_testset.py --kinds bayer,mono,quad,rgbir). Signs
fitted on the even photographs (bench/guess_pattern.py, seed 501); scores
calibrated on seeds 601 and 602 (bench/guess_calibrate.py). Held out, made
after the last change and looked at once: odd photographs, seed 703, 80
files up to 2 MP, against the detective before pattern kinds (7274f18):

    kind     files  kind right  layout right (before)  both
    bayer      14       14          13 (13)            13
    mono       27       14           8  (1)             8
    quad       20        3           3  (0)             3
    RGB-IR     19       15           8  (8)             7
    pattern kind top-1 46/80 (57.5%; before 14/80, Bayer only)

A monochrome image's rows repeat best one row apart, which the Bayer
stages read as two rows of half the width; a Quad Bayer image's colours
repeat four rows apart. The rows are read again at twice and half the
pitch, and kept where that reading shows monochrome or Quad Bayer. Most
misses left are layouts: a Quad Bayer capture in 16-bit words reads as
bytes (the format stage predicts each sample from two along, another
colour in a Quad row; predicting from four along as well fixed these but
read a 16-bit Bayer capture as bytes, so it was taken back), and widths a
few samples off, which break the 4x4 phase.

Calibration on the same set and on seed 701 (160 files, 25% Bayer): the
layout's probability overstates in the 0.6 to 0.9 bands (share right 0.32
to 0.58 against mean scores 0.63 to 0.85): the fit came from sets of 60%
Bayer captures, whose layouts are found far more often. The order's
probability is within 2 points in the two bands of 12 or more answers.

Monochrome and Quad Bayer layouts. Tuned on the even photographs (seeds
811: 60 files of mono and Quad, 812: 40 of every kind, 813: 40 Bayer).
Held out, made after the last change and looked at once: odd photographs,
seed 911, 80 files up to 2 MP, against the detective before (8f54eea):

    kind     files  kind right (before)  layout right (before)
    bayer      27       27 (27)              24 (24)
    mono       14       14  (7)              13  (6)
    quad       20       10  (5)               7  (2)
    RGB-IR     19       17 (17)               9  (9)
    pattern kind top-1 68/80 (85.0%; before 56/80), layout 53/80 (41/80)
    CPU seconds per file: median 0.07, max 0.54 (before 0.05, 0.51)

Bayer set (seed 813, 40 files up to 26 MB): layout 33/40, with order
22/40, green's diagonal 33/33, before and after alike.

Samples in 16-bit words are told from bytes and bit streams by how unlike
their two bytes vary (the low byte noise-like or unused, the high byte a
picture's), not by the predictor's cost, which predicts from two along
and so misjudges a Quad Bayer image. A monochrome image read as rows of
half its width alternates down its columns only, so it no longer passes
for a plain Bayer image; of the readings at other pitches the one whose
rows agree best with the row below is kept, Quad Bayer first. Quad Bayer
misses left: rows found three or seven rows apart, where no reading at
half or twice the pitch is the image's, and RGB-IR widths a few samples
off.

Layout misses on the held-out set: an odd header read a byte off (4497 as
4496, 12-bit msb words), 10-bit words read as 12, 12-bit words as 10 (dark),
two rows taken for one (4608 x 2592 words as 2304 x 5184), 4608 read as
4636, 8-bit msb words a byte along, and a dark 2048 x 1536 read as 10240.
"""

import argparse
import json
import os
import subprocess
import sys
import time


def row_pitch_bits(c):
    width, depth, packing, stride = c["width"], c["depth"], c["packing"], c["stride"] or 0
    if stride:
        return stride * 8
    if packing == "aligned":
        return -(-width * depth // 32) * 32
    if packing == "packed":
        return width * depth
    if packing == "mipi":
        n, b = {8: (1, 1), 10: (4, 5), 12: (2, 3), 14: (4, 7), 16: (1, 2)}[depth]
        return -(-width // n) * b * 8
    return width * 16


def sample_format(c):
    depth, packing = c["depth"], c["packing"]
    if depth == 8 and packing != "word":
        return ("bytes",)
    if depth == 16:
        return ("words", c["endian"])
    if packing == "word" and depth == 8 and c["msb"]:
        # The top byte of a word is the low byte of a word of the other order.
        return ("word", 8, False, "little" if c["endian"] == "big" else "big")
    if packing == "word":
        return ("word", depth, c["msb"], c["endian"])
    return (packing if packing == "mipi" else "stream", depth)


def same_layout(a, b):
    return (a["width"] == b["width"] and a["height"] == b["height"] and
            a["header"] == b["header"] and row_pitch_bits(a) == row_pitch_bits(b) and
            sample_format(a) == sample_format(b))


def measure_groups(args, truths):
    groups = {}
    for truth in truths:
        groups.setdefault(truth["group"], []).append(truth)
    layout_right = order_right = decided = decided_right = 0
    seconds = []
    layout_scores, order_scores = [], []
    for members in groups.values():
        paths = [os.path.join(args.folder, t["file"]) for t in members]
        start = time.perf_counter()
        run = subprocess.run([args.cli, "guess", "--same-layout", "--json", *paths],
                             capture_output=True, text=True)
        seconds.append(time.perf_counter() - start)
        candidates = json.loads(run.stdout)["candidates"] if run.stdout else []
        for c in candidates:
            if c["stride"] is not None and c["options"].find("--stride") < 0:
                c["stride"] = 0
        truth = members[0]
        hit = bool(candidates) and same_layout(truth, candidates[0])
        layout_right += hit
        order_right += hit and candidates[0]["cfa"] == truth["cfa"]
        if candidates:
            best = candidates[0]
            layout_scores.append(best.get("layout_score", best["score"]))
            if hit and best.get("layout_score"):
                order_scores.append(min(1.0, best["score"] / best["layout_score"]))
        if hit and candidates[0]["order_confidence"] >= args.decided:
            decided += 1
            decided_right += candidates[0]["cfa"] == truth["cfa"]
        if args.verbose or not hit or candidates[0]["cfa"] != truth["cfa"]:
            print(f"group {truth['group']} truth: {truth['width']}x{truth['height']} "
                  f"{truth['depth']} {truth['packing']} {truth['cfa']}\n      guess: "
                  f"{candidates[0]['options'] if candidates else run.stderr.strip()} "
                  f"order confidence {candidates[0]['order_confidence'] if candidates else '-'}",
                  file=sys.stderr)
    n = len(groups)
    print(f"sets: {n} of {len(members)} files")
    print(f"layout top-1: {layout_right}/{n}; layout and order top-1: {order_right}/{n}")
    print(f"order decided: {decided}/{layout_right}, right among decided: {decided_right}/{decided}")
    if layout_scores:
        print(f"pooled layout score: mean {sum(layout_scores) / len(layout_scores):.3f} "
              f"against {layout_right}/{n} right")
    if order_scores:
        print(f"pooled order score (layout right): mean "
              f"{sum(order_scores) / len(order_scores):.3f} against {order_right}/{layout_right} right")
    print(f"seconds per set: mean {sum(seconds) / n:.2f}, max {max(seconds):.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", default="build/cli/mirelva-cli")
    parser.add_argument("--top", type=int, default=5)
    parser.add_argument("-v", "--verbose", action="store_true")
    parser.add_argument("--decided", type=float, default=0.5,
                        help="order confidence from which an order counts as decided")
    parser.add_argument("--same-layout", action="store_true",
                        help="guess each group of a set made with --group as one sensor mode")
    parser.add_argument("folder")
    args = parser.parse_args()
    truths = [json.loads(line) for line in open(os.path.join(args.folder, "truth.jsonl"))]
    if args.same_layout:
        return measure_groups(args, truths)
    layout_top1 = order_top1 = top5 = layout_top5 = 0
    green_top1 = decided = decided_right = 0
    black_found = black_near = black_truth = white_found = white_right = white_truth = 0
    seconds = []
    # Per pattern kind: files, kind right, layout right, layout and kind right.
    kinds = {}
    for truth in truths:
        path = os.path.join(args.folder, truth["file"])
        start = time.perf_counter()
        run = subprocess.run([args.cli, "guess", "--json", "--top", str(args.top), path],
                             capture_output=True, text=True)
        seconds.append((time.perf_counter() - start, truth["bytes"]))
        candidates = json.loads(run.stdout)["candidates"] if run.returncode == 0 else []
        for c in candidates:
            # The tool reports the row pitch; no stride means the packing's own.
            if c["stride"] is not None and c["options"].find("--stride") < 0:
                c["stride"] = 0
        hits = [same_layout(truth, c) for c in candidates]
        ordered = [h and c["cfa"] == truth["cfa"] for h, c in zip(hits, candidates)]
        layout_top1 += bool(hits[:1] and hits[0])
        true_kind = {"rgbir": "tile"}.get(truth.get("kind", "bayer"), truth.get("kind", "bayer"))
        kind_right = bool(candidates) and candidates[0].get("pattern_kind", "bayer") == true_kind
        tally = kinds.setdefault(true_kind, [0, 0, 0, 0])
        tally[0] += 1
        tally[1] += kind_right
        tally[2] += bool(hits[:1] and hits[0])
        tally[3] += kind_right and bool(hits[:1] and hits[0])
        if hits[:1] and hits[0]:
            best = candidates[0]
            green = {"rggb": 1, "bggr": 1, "grbg": 0, "gbrg": 0}
            if truth["cfa"] in green and best["cfa"] in green:
                green_top1 += green[best["cfa"]] == green[truth["cfa"]]
            if best.get("order_confidence", 1) >= args.decided:
                decided += 1
                decided_right += best["cfa"] == truth["cfa"]
            if truth.get("black"):
                black_truth += 1
                if best.get("black") is not None:
                    black_found += 1
                    # Within a hundredth of the scale.
                    black_near += abs(best["black"] - truth["black"]) <= (1 << truth["depth"]) / 100
            if truth.get("white"):
                white_truth += 1
                white_found += best.get("white") is not None
                white_right += best.get("white") == truth["white"]
        order_top1 += bool(ordered[:1] and ordered[0])
        layout_top5 += any(hits)
        top5 += any(ordered)
        if args.verbose or not (ordered[:1] and ordered[0]):
            best = candidates[0]["options"] if candidates else run.stderr.strip()
            mark = "ok" if ordered[:1] and ordered[0] else ("order" if hits[:1] and hits[0] else "MISS")
            print(f"{mark:5} {truth['file']} truth: {truth['width']}x{truth['height']} "
                  f"{truth['depth']} {truth['packing']} msb={truth['msb']} {truth['endian']} "
                  f"header={truth['header']} stride={truth['stride']} {truth['cfa']} "
                  f"[{truth['conditions']}]\n      guess: {best}", file=sys.stderr)
    n = len(truths)
    print(f"files: {n}")
    print(f"layout top-1: {layout_top1}/{n} = {100 * layout_top1 / n:.1f}%")
    print(f"layout and order top-1: {order_top1}/{n} = {100 * order_top1 / n:.1f}%")
    print(f"layout top-{args.top}: {layout_top5}/{n} = {100 * layout_top5 / n:.1f}%")
    right = max(layout_top1, 1)
    print(f"green's diagonal top-1 (layout right): {green_top1}/{layout_top1} = "
          f"{100 * green_top1 / right:.1f}%")
    print(f"order decided (layout right): {decided}/{layout_top1} = {100 * decided / right:.1f}%, "
          f"right among decided: {decided_right}/{decided} = "
          f"{100 * decided_right / max(decided, 1):.1f}%")
    print(f"black level (pedestal in truth, layout right): found {black_found}/{black_truth}, "
          f"within 1% of the scale {black_near}")
    print(f"white level (clipped in truth, layout right): found {white_found}/{white_truth}, "
          f"exact {white_right}")
    print(f"layout and order top-{args.top}: {top5}/{n} = {100 * top5 / n:.1f}%")
    for kind, (files, kind_right, layout_right, both) in sorted(kinds.items()):
        print(f"pattern {kind}: {files} files, kind right {kind_right}, layout right "
              f"{layout_right}, both {both}")
    print(f"pattern kind top-1: {sum(k[1] for k in kinds.values())}/{n}")
    times = [s for s, _ in seconds]
    big = [s for s, size in seconds if size >= 20_000_000]
    print(f"seconds per file: mean {sum(times) / n:.3f}, max {max(times):.3f}")
    small = sorted(s for s, size in seconds if size <= 24_000_000)
    if small:
        print(f"seconds per file of up to 24 MB ({len(small)} files): median "
              f"{small[len(small) // 2]:.3f}, max {small[-1]:.3f}")
    if big:
        print(f"seconds per file of 20 MB or more ({len(big)} files): mean "
              f"{sum(big) / len(big):.3f}, max {max(big):.3f}")


if __name__ == "__main__":
    main()
