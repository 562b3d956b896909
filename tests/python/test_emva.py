"""mirelva.emva on a small monochrome dataset: figures, notes and numpy curves."""

import numpy as np
import pytest

import mirelva

W, H, BITS = 32, 24, 12
GAIN, READ, WELL, QE = 0.25, 5.0, 12000.0, 0.5  # DN/e-, e-, e-, share


def capture(rng, photons, count):
    electrons = np.minimum(rng.poisson(photons * QE, size=(count, H, W)), WELL)
    dn = np.round(60 + GAIN * (electrons + rng.normal(0, READ, size=(count, H, W))))
    return np.clip(dn, 0, 2**BITS - 1).astype("<u2")


@pytest.fixture
def dataset(tmp_path):
    """Bright pairs stepped past the well, dark pairs at three exposure times,
    and a dark stack written as one file of eight frames."""
    rng = np.random.default_rng(28)
    lines = ["v 4.0", f"n {BITS} {W} {H}"]
    for k in range(24):
        photons = (k + 1) * 1.2 * WELL / QE / 24
        lines.append(f"b 1000000 {photons}")
        for i, frame in enumerate(capture(rng, photons, 2)):
            frame.tofile(tmp_path / f"b{k}_{i}.raw")
            lines.append(f"i b{k}_{i}.raw")
    for t in (1000000, 2000000, 3000000):
        lines.append(f"d {t}")
        for i, frame in enumerate(capture(rng, 0, 2)):
            frame.tofile(tmp_path / f"d{t}_{i}.raw")
            lines.append(f"i d{t}_{i}.raw")
    capture(rng, 0, 8).tofile(tmp_path / "dark_stack.raw")
    lines += ["d 1000000", "i dark_stack.raw", "i dark_stack.raw"]
    (tmp_path / "set.txt").write_text("\n".join(lines) + "\n")
    return tmp_path / "set.txt"


LAYOUT = dict(packing="word", cfa="mono")


def test_figures_notes_and_curves(dataset):
    # The stack's file is named twice with frames="all": 16 images, each
    # frame once per naming, which the stack takes as it takes any images.
    result = mirelva.emva(dataset, frames="all", **LAYOUT)
    assert list(result["channels"]) == ["mono"]
    mono = result["channels"]["mono"]
    assert mono["figures"]["K"] == pytest.approx(GAIN, rel=0.08)
    assert mono["figures"]["QE"] == pytest.approx(100 * QE, rel=0.08)
    assert mono["figures"]["PRNU"] is None and "bright stack" in mono["notes"]["PRNU"]
    assert mono["figures"]["DSNU"] is not None
    assert all((value is None) == (key in mono["notes"]) for key, value in mono["figures"].items())
    curves = mono["curves"]
    assert isinstance(curves["photon_transfer"]["x"], np.ndarray)
    assert curves["sensitivity"]["x"].shape == (24,)
    assert curves["dark_horizontal"]["frequency"][-1] == pytest.approx(0.5)
    assert result["method"]


def test_refusals(dataset):
    with pytest.raises(ValueError, match="contradicts the descriptor's n line"):
        mirelva.emva(dataset, width=40, **LAYOUT)
    with pytest.raises(OSError, match="cannot be opened"):
        mirelva.emva(dataset.parent / "none.txt", **LAYOUT)


def test_images_named_one_by_one(dataset):
    """dark=, bright= and exposure= instead of a descriptor: the dark pairs
    and the frames of the stack file each with their time, the bright
    pairs each with the time of its step; photons= when they were counted."""
    folder = dataset.parent
    dark = [str(folder / f"d{t}_{i}.raw") for t in (1000000, 2000000, 3000000) for i in (0, 1)]
    dark.append(folder / "dark_stack.raw")
    bright = [str(folder / f"b{k}_{i}.raw") for k in range(24) for i in (0, 1)]
    times = [t for t in (1000000, 2000000, 3000000) for _ in (0, 1)] + ["0.5ms"] * 8
    times += [f"{k + 1}ms" for k in range(24) for _ in (0, 1)]
    photons = [(k + 1) * 1.2 * WELL / QE / 24 for k in range(24) for _ in (0, 1)]

    counted = mirelva.emva(dark=dark, bright=bright, exposure=times, photons=photons,
                           frames="all", width=W, height=H, depth=BITS, **LAYOUT)
    mono = counted["channels"]["mono"]
    assert mono["figures"]["K"] == pytest.approx(GAIN, rel=0.08)
    assert mono["figures"]["QE"] == pytest.approx(100 * QE, rel=0.08)
    assert mono["curves"]["against_photons"]

    timed = mirelva.emva(dark=dark, bright=bright, exposure=times, frames="all", width=W,
                         height=H, depth=BITS, **LAYOUT)["channels"]["mono"]
    assert timed["figures"]["K"] == mono["figures"]["K"]
    for key in ("QE", "responsivity", "u_p_min", "u_p_sat"):
        assert timed["figures"][key] is None
        assert "no photon counts" in timed["notes"][key]
    assert not timed["curves"]["against_photons"]

    with pytest.raises(ValueError, match="a descriptor or the --dark and --bright images"):
        mirelva.emva(dataset, dark=dark, bright=bright, exposure=times, **LAYOUT)
    with pytest.raises(OSError, match="--exposure: 3 times for 55 files"):
        mirelva.emva(dark=dark, bright=bright, exposure=[1, 2, 3], width=W, height=H, depth=BITS,
                     frames="all", **LAYOUT)
