#!/usr/bin/python3
"""How far red can be told from blue on a set written by guess_testset.py.

    PYTHONPATH=build/python /usr/bin/python3 bench/guess_order.py /tmp/set-a /tmp/set-b ...

Green is found by the two greens agreeing; what is left is which of the other
two sites is red. This reads every file at its true layout (mirelva.read_plane),
takes the red and blue cells above the black level, and asks each sign the
detective could use which of the two is red:

  brighter   red is the brighter of the two (nature's pigments absorb blue)
  spread     blue varies more for its level (the detective's first sign)
  sky        blue's share grows towards the top (the detective's second sign)
  chroma     blue against green spreads wider than red against green

Each sign is scored per photograph, then all four are combined by a logistic
fit: once on every file (the best any mix of them could do on these very
photographs) and once leaving each photograph out in turn (what a mix tuned on
the others does on a photograph it never saw).

Figures. The even sets of seeds 1, 6 and 7 and the odd sets of seeds 4, 5 and
11 (70 files each, 420 in all, 12 photographs):

    right              brighter    spread       sky    chroma
    even half               46%       60%       69%       58%
    odd half                83%       72%       48%       55%
    all four, fitted on every file: 69%; each photograph left out: 59%
    (6% to 100% by photograph; Aqua, Storm and LadyBird fall below 20%:
    blue scenes, or red on green, where what holds elsewhere fails)

Which half a sign wins on follows the photographs, not the sensor: the
generator draws each channel's sensitivity from the same ranges for every
photograph, so apart from those ranges red and blue differ only in the scene's
own colours.
"""

import argparse
import collections
import json
import os
import warnings

import numpy as np

# Position (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right) of red
# and of blue in each order.
RED_BLUE = {"rggb": (0, 3), "grbg": (1, 2), "gbrg": (2, 1), "bggr": (3, 0)}
SIGNS = ("brighter", "spread", "sky", "chroma")


def cells(mirelva, folder, truth):
    plane = mirelva.read_plane(
        os.path.join(folder, truth["file"]), truth["width"], truth["height"],
        depth=truth["depth"], packing=truth["packing"], msb=truth["msb"],
        endian=truth["endian"], header=truth["header"], stride=truth["stride"])
    height, width = plane.shape[0] & ~1, plane.shape[1] & ~1
    # Every other cell is plenty for means and spreads.
    four = [plane[dy:height:4, dx:width:4].astype(np.float32) / 65536
            for dy, dx in ((0, 0), (0, 1), (1, 0), (1, 1))]
    black = np.percentile(np.stack(four)[:, ::4, ::4], 0.5)
    red, blue = RED_BLUE[truth["cfa"]]
    green = [i for i in range(4) if i not in (red, blue)]
    return (four[red] - black, four[blue] - black,
            (four[green[0]] + four[green[1]]) / 2 - black)


def signs(x, y, g):
    """Each sign's score that x, not y, is red."""
    mx, my = x.mean() + 1e-4, y.mean() + 1e-4
    half = x.shape[0] // 2
    share = lambda a, b: np.log(max(a.mean(), 1e-5) / max(b.mean(), 1e-5))
    seen = (g > 0.02) & (x > 0.002) & (y > 0.002)
    chroma = 0.0
    if seen.sum() > 100:
        chroma = np.log(y[seen] / g[seen]).std() - np.log(x[seen] / g[seen]).std()
    return {
        "brighter": np.log(mx / my),
        "spread": np.log((y.std() + 1e-5) / my) - np.log((x.std() + 1e-5) / mx),
        "sky": share(y[:half], x[:half]) - share(y[half:], x[half:]),
        "chroma": chroma,
    }


def fit(features, truths, steps=3000):
    """Logistic weights (last: the constant) by gradient descent."""
    x = np.c_[features, np.ones(len(features))]
    weights = np.zeros(x.shape[1])
    for _ in range(steps):
        p = 1 / (1 + np.exp(-x @ weights))
        weights -= 0.5 * x.T @ (p - truths) / len(truths)
    return weights


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    import mirelva

    warnings.simplefilter("ignore")  # files with trailing bytes are fine here
    right = collections.defaultdict(list)  # (sign, group): right or not
    features, truths, photos = [], [], []
    for folder in args.folders:
        half = "odd" if "odd" in os.path.basename(folder.rstrip("/")) else "even"
        for line in open(os.path.join(folder, "truth.jsonl")):
            truth = json.loads(line)
            red, blue, green = cells(mirelva, folder, truth)
            # Both ways round, so that a sign that always says "the first"
            # scores 50%.
            for first, second, is_red in ((red, blue, 1), (blue, red, 0)):
                scores = signs(first, second, green)
                for name in SIGNS:
                    ok = (scores[name] > 0) == bool(is_red)
                    right[name, half].append(ok)
                    right[name, truth["photo"]].append(ok)
                features.append([scores[name] for name in SIGNS])
                truths.append(is_red)
                photos.append(truth["photo"])
    percent = lambda values: f"{100 * np.mean(values):.0f}%"
    halves = [h for h in ("even", "odd") if (SIGNS[0], h) in right]
    groups = sorted({group for _, group in right} - set(halves)) + halves
    print(f"{'right':18}" + "".join(f"{name:>10}" for name in SIGNS))
    for group in groups:
        print(f"{group:18}" + "".join(f"{percent(right[name, group]):>10}" for name in SIGNS))
    features, truths, photos = np.array(features), np.array(truths), np.array(photos)
    x = np.c_[features, np.ones(len(features))]
    weights = fit(features, truths)
    print(f"all four, fitted on every file: {percent((x @ weights > 0) == truths)}")
    left_out = []
    for photo in sorted(set(photos)):
        out = photos == photo
        weights = fit(features[~out], truths[~out])
        left_out.append(np.mean((x[out] @ weights > 0) == truths[out]))
        print(f"  {photo} left out: {percent(left_out[-1])}")
    print(f"all four, each photograph left out: {percent(left_out)}")


if __name__ == "__main__":
    main()
