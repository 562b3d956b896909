"""Master dark and flat frames, and stats --temporal, against numpy.

The captures are frames of words (the sample in the low bits), so numpy
writes them plainly; the masters are float TIFFs written by Pillow or raw
captures in the capture's own layout.
"""

import json
import os
import subprocess

import numpy as np
import pytest
from PIL import Image

import mirelva

CLI = os.environ["MIRELVA_CLI"]


def tile_of(cfa):
    return {
        "rggb": ["RG", "GB"],
        "grbg": ["GR", "BG"],
        "mono": ["W"],
        "quad-bggr": ["BBGG", "BBGG", "GGRR", "GGRR"],
        "RG/IB": ["RG", "IB"],
    }[cfa]


def channel_masks(cfa, h, w):
    """Each channel's photosites: one letter each, green split into Gr and Gb
    on the rows that hold red and blue."""
    tile = tile_of(cfa)
    th, tw = len(tile), len(tile[0])
    letters = np.array([[tile[y % th][x % tw] for x in range(w)] for y in range(h)])
    names = letters.astype(object)
    green_rows = [row for row in tile if "G" in row]
    split = all(("R" in row) != ("B" in row) for row in green_rows)
    if split and any("R" in row for row in green_rows) and any("B" in row for row in green_rows):
        red_rows = np.array([["R" in tile[y % th]] * w for y in range(h)])
        names[(letters == "G") & red_rows] = "Gr"
        names[(letters == "G") & ~red_rows] = "Gb"
    return {name: names == name for name in set(names.ravel())}


def corrected(frame_dn, depth, dark_dn, flat, cfa):
    """(sample - dark) x channel mean / flat in float32 on the 16-bit samples,
    held to 0..65535 and rounded half up; a flat that is not positive leaves
    the photosite as it is."""
    scale = np.float32(1 << (16 - depth))
    value = frame_dn.astype(np.float32) * scale
    if dark_dn is not None:
        value = value - dark_dn.astype(np.float32) * scale
    if flat is not None:
        gain = np.ones(flat.shape, np.float32)
        usable = np.isfinite(flat) & (flat > 0)
        for mask in channel_masks(cfa, *flat.shape).values():
            mean = np.float32(flat[mask & usable].astype(np.float64).mean())
            gain[mask & usable] = mean / flat[mask & usable]
        value = value * gain
    return np.floor(np.clip(value, 0, 65535) + np.float32(0.5)).astype(np.uint16)


def write_words(path, frames, gap):
    with open(path, "wb") as f:
        for frame in frames:
            f.write(frame.astype("<u2").tobytes())
            f.write(b"\x5a" * gap)


def write_master(path, master, kind):
    if kind == "tiff":
        Image.fromarray(master.astype(np.float32)).save(path)
    else:
        path.write_bytes(master.astype("<u2").tobytes())


# name, width, height, depth, cfa, frame gap, dark, flat (None, "tiff" or "raw")
CASES = [
    ("16bit-rggb-tiff-both", 38, 22, 16, "rggb", 0, "tiff", "tiff"),
    ("12bit-grbg-raw-dark-gap", 40, 10, 12, "grbg", 5, "raw", None),
    ("10bit-mono-odd-tiff-flat", 37, 9, 10, "mono", 3, None, "tiff"),
    ("8bit-quad-raw-flat-tiff-dark", 24, 12, 8, "quad-bggr", 0, "tiff", "raw"),
    ("14bit-tile-raw-both", 30, 14, 14, "RG/IB", 1, "raw", "raw"),
]


@pytest.mark.filterwarnings("ignore:file is long")
@pytest.mark.parametrize("name,w,h,depth,cfa,gap,dark_kind,flat_kind", CASES, ids=[c[0] for c in CASES])
def test_masters_against_numpy(tmp_path, name, w, h, depth, cfa, gap, dark_kind, flat_kind):
    rng = np.random.default_rng(len(name))
    top = (1 << depth) - 1
    # A scene brighter to the right, each photosite with its own offset, and
    # samples at both ends of the range to be held there.
    scene = np.linspace(0.1, 0.9, w)[None, :] * top
    frames = np.clip(scene + rng.normal(0, top / 50, (4, h, w)), 0, top).astype(np.uint16)
    frames[:, 0, 0] = top
    frames[:, 1, 1] = 0
    dark = rng.uniform(0, top / 20, (h, w)) if dark_kind else None
    flat = rng.uniform(0.6, 1.4, (h, w)) * top / 2 if flat_kind else None
    if dark_kind == "raw":
        dark = np.round(dark)
    if flat_kind == "raw":
        flat = np.round(flat)
    # As the masters hold them: float32.
    dark = dark.astype(np.float32) if dark is not None else None
    flat = flat.astype(np.float32) if flat is not None else None
    if flat is not None:
        flat[2, 3] = 0  # a dead photosite, left as it is
    capture = tmp_path / "cap.raw"
    write_words(capture, frames, gap)
    masters = {}
    if dark_kind:
        masters["dark"] = tmp_path / ("dark.tif" if dark_kind == "tiff" else "dark.raw")
        write_master(masters["dark"], dark, dark_kind)
    if flat_kind:
        masters["flat"] = tmp_path / ("flat.tif" if flat_kind == "tiff" else "flat.raw")
        write_master(masters["flat"], flat, flat_kind)
    layout = dict(depth=depth, packing="word", cfa=cfa, frame_gap=gap)
    if depth == 16:
        layout["packing"] = "aligned"

    expected = np.stack([corrected(f, depth, dark, flat, cfa) for f in frames])
    for k in (0, 3):
        plane = mirelva.read_plane(capture, w, h, frame=k, **layout, **masters)
        assert np.array_equal(plane, expected[k]), k
    stack = mirelva.read_stack(capture, w, h, **layout, **masters)
    assert np.array_equal(stack, expected)
    # The stack's mean in DN keeps the steps below one DN the masters made.
    mean, std = mirelva.stack(capture, w, h, **layout, **masters)
    in_dn = expected.astype(np.float64) / (1 << (16 - depth))
    assert np.array_equal(mean, in_dn.mean(0).astype(np.float32))
    np.testing.assert_allclose(std, in_dn.std(0, ddof=1), rtol=1e-5, atol=1e-6)


def test_a_master_of_another_size_raises_naming_both(tmp_path):
    capture = tmp_path / "cap.raw"
    capture.write_bytes(bytes(2 * 8 * 6))
    Image.fromarray(np.ones((5, 7), np.float32)).save(tmp_path / "flat.tif")
    with pytest.raises(OSError, match=r"--flat: .*flat.tif is 7x5, the capture 8x6"):
        mirelva.read_plane(capture, 8, 6, depth=16, flat=tmp_path / "flat.tif")


TEMPORAL = [("rggb", 12, "word"), ("quad-bggr", 10, "word"), ("RG/IB", 16, "aligned")]


@pytest.mark.parametrize("cfa,depth,packing", TEMPORAL, ids=[t[0] for t in TEMPORAL])
def test_temporal_statistics_against_numpy(tmp_path, cfa, depth, packing):
    w, h, n = 36, 20, 6
    rng = np.random.default_rng(depth)
    top = (1 << depth) - 1
    # Fixed pattern: a level per photosite, per row and per column; then
    # noise that differs from frame to frame.
    level = (
        top / 3
        + rng.normal(0, top / 100, (h, w))
        + rng.normal(0, top / 200, (h, 1))
        + rng.normal(0, top / 300, (1, w))
    )
    frames = np.clip(level + rng.normal(0, top / 80, (n, h, w)), 0, top).astype(np.uint16)
    capture = tmp_path / "cap.raw"
    write_words(capture, frames, 0)
    dark = np.full((h, w), 3.0)
    write_master(tmp_path / "dark.raw", dark, "raw")
    args = ["--width", str(w), "--height", str(h), "--depth", str(depth), "--packing", packing]
    args += ["--cfa", cfa, "--frames", "1-5", "--dark", str(tmp_path / "dark.raw")]
    out = subprocess.run([CLI, "stats", "--temporal", "--json", *args, str(capture)],
                         capture_output=True, text=True, check=True).stdout
    measured = {c["name"]: c for c in json.loads(out)["channels"]}
    assert json.loads(out)["frames"] == 5

    samples = np.stack([corrected(f, depth, dark, None, cfa) for f in frames[1:6]])
    samples = samples.astype(np.float64) / (1 << (16 - depth))
    mean_frame = samples.mean(0)
    variance = samples.var(0, ddof=1)
    masks = channel_masks(cfa, h, w)
    assert set(measured) == set(masks)
    for name, mask in masks.items():
        rows = [mean_frame[y][mask[y]].mean() for y in range(h) if mask[y].any()]
        columns = [mean_frame[:, x][mask[:, x]].mean() for x in range(w) if mask[:, x].any()]
        expected = {
            "count": mask.sum(),
            "mean": mean_frame[mask].mean(),
            "temporal": np.sqrt(variance[mask].mean()),
            "spatial": mean_frame[mask].std(),
            "rows": np.std(rows),
            "columns": np.std(columns),
        }
        for key, value in expected.items():
            assert measured[name][key] == pytest.approx(value, rel=1e-5), (name, key)
