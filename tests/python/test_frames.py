"""Files of several frames from Python: read_stack, frame=K, and stack against numpy."""

import numpy as np
import pytest

import mirelva

W, H = 40, 5  # rows widen to 64 samples, and the odd last row is kept
GAP = 7


def write_frames(path, frames, gap=GAP, tail=b""):
    """12-bit samples in the low bits of little-endian words, GAP bytes after each frame."""
    with open(path, "wb") as f:
        for k, frame in enumerate(frames):
            f.write(frame.astype("<u2").tobytes())
            if k + 1 < len(frames):
                f.write(bytes([0xA5]) * gap)
        f.write(tail)


@pytest.fixture
def frames():
    rng = np.random.default_rng(26)
    return rng.integers(0, 4096, size=(6, H, W), dtype=np.uint16)


LAYOUT = dict(depth=12, packing="word", frame_gap=GAP)


def test_read_stack_holds_every_frame(tmp_path, frames):
    path = tmp_path / "cap.raw"
    write_frames(path, frames)
    stack = mirelva.read_stack(path, W, H, **LAYOUT)
    assert stack.shape == (6, H, W) and stack.dtype == np.uint16
    assert np.array_equal(stack, frames << 4)
    assert np.array_equal(mirelva.read_stack(path, W, H, frames="2-4", **LAYOUT), frames[2:5] << 4)


def test_frame_reads_one_frame(tmp_path, frames):
    path = tmp_path / "cap.raw"
    write_frames(path, frames)
    # Frame 0 alone says how many frames there are; the others say nothing.
    with pytest.warns(UserWarning, match=r"it holds 6 whole frames \(all of them: --frames all\)"):
        assert np.array_equal(mirelva.read_plane(path, W, H, **LAYOUT), frames[0] << 4)
    for k in (3, 5):
        assert np.array_equal(mirelva.read_plane(path, W, H, frame=k, **LAYOUT), frames[k] << 4)
        cells = mirelva.read_cells(path, W, H, frame=k, **LAYOUT)
        assert np.array_equal(cells["R"], frames[k][0:4:2, 0::2] << 4)
    with pytest.raises(OSError, match="frame 6 is not in the file: it holds 6 whole frames"):
        mirelva.read_plane(path, W, H, frame=6, **LAYOUT)
    with pytest.raises(OSError, match="--frames 0-6: the file holds 6 whole frames, 0-5"):
        mirelva.read_stack(path, W, H, frames="0-6", **LAYOUT)


@pytest.mark.parametrize("method", ["mean", "median", "clipped"])
def test_stack_against_numpy(tmp_path, frames, method):
    a, b = tmp_path / "a.raw", tmp_path / "b.raw"
    write_frames(a, frames[:4])
    # A partial frame after the last whole one is warned about and not read.
    write_frames(b, frames[4:], tail=bytes([0xA5]) * GAP + bytes(3 * 2 * W))
    with pytest.warns(UserWarning, match="file ends in part of a frame: it holds 2 whole frames"):
        value, std = mirelva.stack([a, b], W, H, method=method, **LAYOUT)
    samples = frames.astype(np.float64)
    expected = {
        "mean": samples.mean(axis=0),
        "median": np.median(samples, axis=0),
    }
    deviation = samples.std(axis=0, ddof=1)
    if method == "clipped":
        mean = samples.mean(axis=0)
        kept = np.abs(samples - mean) <= 3 * deviation
        expected["clipped"] = (samples * kept).sum(axis=0) / kept.sum(axis=0)
    assert value.dtype == np.float32 and value.shape == (H, W)
    assert np.array_equal(value, expected[method].astype(np.float32))
    np.testing.assert_allclose(std, deviation, rtol=1e-5)


def test_stack_of_one_path_given_alone(tmp_path, frames):
    path = tmp_path / "cap.raw"
    write_frames(path, frames)
    expected, _ = mirelva.stack([path], W, H, **LAYOUT)
    for alone in (path, str(path)):
        value, _ = mirelva.stack(alone, W, H, **LAYOUT)
        assert np.array_equal(value, expected)
