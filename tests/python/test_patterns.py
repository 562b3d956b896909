"""Colour filter patterns through every function that takes the layout: cfa=
in every form --cfa takes, the same samples and files as mirelva-cli, and a
bad pattern refused in mirelva-cli's words before anything is read."""

import os
import subprocess

import numpy as np
import pytest

import mirelva

CLI = os.environ["MIRELVA_CLI"]
W, H = 40, 8  # two 4x4 tiles down; rows widen to 64 samples

# Each form --cfa takes, and the channels split writes for it.
PATTERNS = [
    ("bayer", "gbrg", ["B", "Gb", "Gr", "R"]),
    ("bayer_typed", "GB/RG", ["B", "Gb", "Gr", "R"]),
    ("mono", "mono", None),
    ("quad", "quad-bggr", ["B", "Gb", "Gr", "R"]),
    ("rgb_ir", "BGRG/GIGI/RGBG/GIGI", ["B", "G", "I", "R"]),
    ("rgb_ir_spaced_lower", "bgrg / gigi / rgbg / gigi", ["B", "G", "I", "R"]),
    ("square_typed", "RGIB", None),
]


def random_file(path, size, seed):
    path.write_bytes(np.random.default_rng(seed).integers(0, 256, size, dtype=np.uint8).tobytes())
    return path


@pytest.mark.parametrize("cfa,channels", [p[1:] for p in PATTERNS], ids=[p[0] for p in PATTERNS])
def test_every_reading_function_takes_the_pattern(tmp_path, cfa, channels):
    path = random_file(tmp_path / "in.raw", 2 * W * H * 2, 3)  # two frames
    layout = dict(depth=12, packing="word", cfa=cfa)
    plane = mirelva.read_plane(path, W, H, **layout)
    np.testing.assert_array_equal(plane, mirelva.read_plane(path, W, H, depth=12, packing="word"))
    stack = mirelva.read_stack(path, W, H, **layout)
    assert stack.shape == (2, H, W)
    np.testing.assert_array_equal(stack[0], plane)
    value, std = mirelva.stack(str(path), W, H, **layout)
    np.testing.assert_allclose(value, stack.astype(np.float64).mean(axis=0) / 16, rtol=1e-6)
    assert std.shape == (H, W)
    mirelva.check("split", width=W, height=H, **layout)

    (row,) = mirelva.convert([str(path)], "split", width=W, height=H, out_dir=tmp_path / "py",
                             **layout)
    assert row.error is None, row.error
    written = sorted(os.path.basename(p) for p in row.outputs)
    if channels:
        assert written == [f"in.raw_{c}.bmp" for c in channels]
    # The same files as the command line writes.
    (tmp_path / "cli").mkdir()
    done = subprocess.run([CLI, "split", "--width", str(W), "--height", str(H), "--depth", "12",
                           "--packing", "word", "--cfa", cfa, "--out-dir", str(tmp_path / "cli"),
                           str(path)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert sorted(os.listdir(tmp_path / "cli")) == written
    for name in written:
        assert (tmp_path / "cli" / name).read_bytes() == (tmp_path / "py" / name).read_bytes()


def test_read_cells_names_the_channels_of_every_pattern(tmp_path):
    path = random_file(tmp_path / "in.raw", 2 * W * H, 5)
    cells = lambda cfa: mirelva.read_cells(path, W, H, cfa=cfa)  # noqa: E731
    bayer = cells("grbg")
    assert sorted(bayer) == ["B", "Gb", "Gr", "R"]
    # A Bayer order typed as rows is the same order.
    typed = cells("GR/BG")
    for name in bayer:
        np.testing.assert_array_equal(typed[name], bayer[name], err_msg=name)
    assert sorted(cells("quad-gbrg")) == ["B", "Gb", "Gr", "R"]
    assert sorted(cells("BGRG/GIGI/RGBG/GIGI")) == ["B", "G", "I", "R"]
    assert sorted(cells("RGBW/WWWW")) == ["B", "G", "R", "W"]
    (mono,) = cells("mono").values()
    np.testing.assert_array_equal(mono, mirelva.read_plane(path, W, H))


@pytest.mark.parametrize("bad", ["BGRG/GIGI/RGB", "RGBX", "rgbx/rgbx"])
def test_a_bad_pattern_is_refused_in_the_command_lines_words(tmp_path, bad):
    path = random_file(tmp_path / "in.raw", 2 * W * H, 7)
    done = subprocess.run([CLI, "bmp", "--width", str(W), "--height", str(H), "--cfa", bad,
                           str(path)], capture_output=True, text=True)
    assert done.returncode != 0
    message = done.stderr.strip().splitlines()[0].split("--cfa: ", 1)[1]
    calls = [
        lambda: mirelva.read_plane(path, W, H, cfa=bad),
        lambda: mirelva.read_cells(path, W, H, cfa=bad),
        lambda: mirelva.read_stack(path, W, H, cfa=bad),
        lambda: mirelva.stack(str(path), W, H, cfa=bad),
        lambda: mirelva.convert([str(path)], "bmp", width=W, height=H, out_dir=tmp_path / "o",
                                cfa=bad),
        lambda: mirelva.check("dng", width=W, height=H, cfa=bad),
    ]
    for call in calls:
        with pytest.raises(ValueError) as raised:
            call()
        assert message in str(raised.value)
    assert not (tmp_path / "o").exists()
