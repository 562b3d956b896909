"""The Python module against mirelva-cli: the same samples, the same errors, the same files."""

import filecmp
import json
import os
import subprocess
import threading
import time

import numpy as np
import pytest

import mirelva

CLI = os.environ["MIRELVA_CLI"]
W, H = 40, 6  # rows widen to 64 samples: the arrays must step over the padding

# Where each colour of a 2x2 block lies, by Bayer order; Gr shares the red row.
POSITIONS = {
    "rggb": {"R": (0, 0), "Gr": (0, 1), "Gb": (1, 0), "B": (1, 1)},
    "grbg": {"Gr": (0, 0), "R": (0, 1), "B": (1, 0), "Gb": (1, 1)},
    "gbrg": {"Gb": (0, 0), "B": (0, 1), "R": (1, 0), "Gr": (1, 1)},
    "bggr": {"B": (0, 0), "Gb": (0, 1), "Gr": (1, 0), "R": (1, 1)},
}

# (name, layout keywords, file bytes for W x H). Random bytes: every bit
# pattern of the layout is met, and a misplaced bit shows.
LAYOUTS = [
    ("aligned16", dict(depth=16), 2 * W * H),
    ("packed12", dict(depth=12, packing="packed", cfa="grbg"), W * H * 12 // 8),
    ("mipi10", dict(depth=10, packing="mipi", cfa="gbrg"), W * 5 // 4 * H),
    ("word14_msb_big_header", dict(depth=14, packing="word", msb=True, endian="big", header=5,
                                   cfa="bggr"), 5 + 2 * W * H),
]


def options(settings):
    """Keywords as mirelva-cli's options."""
    args = []
    for key, value in settings.items():
        name = "--" + key.replace("_", "-")
        if value is True:
            args.append(name)
        elif isinstance(value, tuple):
            args += [name, ",".join(map(str, value))]
        else:
            args += [name, str(value)]
    return args


def cli(*args, cwd=None):
    return subprocess.run([CLI, *args], capture_output=True, text=True, cwd=cwd)


def random_file(path, size, seed):
    path.write_bytes(np.random.default_rng(seed).integers(0, 256, size, dtype=np.uint8).tobytes())
    return path


def cli_raw16(tmp_path, path, settings):
    """The samples of `mirelva-cli raw --out-depth 16`, as (rows, widened width)."""
    out = tmp_path / "cli"
    done = cli("raw", "--out-depth", "16", "--out-dir", str(out), *options(settings), str(path))
    assert done.returncode == 0, done.stderr
    (written,) = out.iterdir()
    samples = np.fromfile(written, dtype="<u2")
    return samples.reshape(H // 2 * 2, -1)


@pytest.mark.parametrize("name,layout,size", LAYOUTS, ids=[case[0] for case in LAYOUTS])
def test_arrays_hold_what_the_command_line_writes(tmp_path, name, layout, size):
    path = random_file(tmp_path / "capture.raw", size, seed=len(name))
    settings = dict(width=W, height=H, **layout)

    plane = mirelva.read_plane(path, W, H, **layout)
    assert plane.dtype == np.uint16 and plane.shape == (H, W)
    np.testing.assert_array_equal(plane, cli_raw16(tmp_path, path, settings)[:, :W])
    assert not plane.flags.owndata  # a view of the decoded buffer, not a copy

    processed = dict(layout, gains=(300, 256, 190), ob=-2000)
    cells = mirelva.read_cells(path, W, H, **processed)
    written = cli_raw16(tmp_path / "processed", path, dict(settings, **processed))
    for colour, (row, col) in POSITIONS[layout.get("cfa", "rggb")].items():
        assert cells[colour].shape == (H // 2, W // 2)
        np.testing.assert_array_equal(cells[colour], written[row::2, col:W:2], err_msg=colour)
    assert np.shares_memory(cells["R"].base, cells["B"].base) or cells["R"].base is cells["B"].base


def numpy_packed12(path, width, height):
    """The 12-bit packed stream decoded the way one would in numpy: LSB first, two samples in three
    bytes, widened to 16 bits."""
    raw = np.fromfile(path, dtype=np.uint8).astype(np.uint16).reshape(-1, 3)
    first = raw[:, 0] | (raw[:, 1] & 0x0F) << 8
    second = raw[:, 1] >> 4 | raw[:, 2] << 4
    return (np.stack([first, second], axis=1).reshape(height, width) << 4).astype(np.uint16)


def test_packed12_plane_is_the_plain_bit_stream(tmp_path):
    width, height = 70, 9  # an odd number of 12-bit pairs per row, so rows start mid-byte
    path = random_file(tmp_path / "p.raw", width * height * 12 // 8, seed=7)
    np.testing.assert_array_equal(
        mirelva.read_plane(path, width, height, depth=12, packing="packed"),
        numpy_packed12(path, width, height))


# (call, its arguments, the same on mirelva-cli's command line). The module must
# refuse what mirelva-cli refuses, in the same words.
BAD_VALUES = [
    ("depth", lambda p: mirelva.read_plane(p, W, H, depth=11), ["raw", "--depth", "11"]),
    ("packing", lambda p: mirelva.read_cells(p, W, H, packing="nibble"),
     ["raw", "--packing", "nibble"]),
    ("width", lambda p: mirelva.read_plane(p, 1, H), ["raw", "--width", "1"]),
    ("mipi_width", lambda p: mirelva.read_plane(p, W, H, depth=16, packing="mipi", stride=3),
     ["raw", "--width", str(W), "--depth", "16", "--packing", "mipi", "--stride", "3"]),
    ("gains", lambda p: mirelva.convert([p], "bmp", gains=(1, 2)), ["bmp", "--gains", "1,2"]),
    ("out_depth", lambda p: mirelva.convert([p], "raw", out_depth=10),
     ["raw", "--out-depth", "10"]),
    ("window", lambda p: mirelva.convert([p], "va", windows=[(9, 0)]),
     ["va", "--window", "9,0"]),
    ("jobs", lambda p: mirelva.convert([p], "bmp", jobs=0), ["bmp", "--jobs", "0"]),
    ("threshold", lambda p: mirelva.convert([p], "va", all_windows=True, threshold="Auto"),
     ["va", "--all-windows", "--threshold", "Auto"]),
    ("command", lambda p: mirelva.convert([p], "jpeg"), ["jpeg"]),
    ("curve", lambda p: mirelva.read_cells(p, W, H, curve=p.parent / "none.txt"),
     ["raw", "--curve", "{dir}/none.txt"]),
    ("top", lambda p: mirelva.guess(p, top=0), ["guess", "--top", "0"]),
]


@pytest.mark.parametrize("name,call,args", BAD_VALUES, ids=[case[0] for case in BAD_VALUES])
def test_bad_values_raise_the_command_lines_words(tmp_path, name, call, args):
    path = random_file(tmp_path / "c.raw", 2 * W * H, seed=1)
    refused = cli(*[a.format(dir=tmp_path) for a in args], str(path))
    assert refused.returncode == 2, refused.stderr
    words = refused.stderr.splitlines()[0].removeprefix("mirelva-cli: ")
    with pytest.raises(ValueError) as raised:
        call(path)
    assert str(raised.value) == words


def test_keywords_without_an_option_are_type_errors(tmp_path):
    with pytest.raises(TypeError, match="'colour'"):
        mirelva.convert([tmp_path / "a.raw"], "bmp", colour="red")
    with pytest.raises(TypeError, match="'quiet'"):
        mirelva.check("bmp", quiet=True)


def test_convert_reports_each_row_and_writes_what_the_command_line_writes(tmp_path):
    size = dict(width=W, height=H)
    good = random_file(tmp_path / "good.raw", 2 * W * H, seed=2)
    short = random_file(tmp_path / "short.raw", W * H, seed=3)
    (tmp_path / "folder.raw").mkdir()
    paths = [str(good), str(tmp_path / "missing.raw"), str(short), str(good),
             str(tmp_path / "folder.raw")]

    rows = mirelva.convert(paths, "split", jobs=2, out_dir=tmp_path / "py", **size)
    done = cli("split", "-j", "2", "--out-dir", str(tmp_path / "cli"), *options(size), *paths)

    assert [row.path for row in rows] == paths
    assert [bool(row.error) for row in rows] == [False, True, False, False, True]
    assert rows[2].warning and not rows[0].warning
    # The command line's lines are the rows' reasons, in list order.
    lines = [f"mirelva-cli: {row.path}: {row.error}" if row.error else
             f"mirelva-cli: warning: {row.path}: {row.warning}"
             for row in rows if row.error or row.warning]
    assert lines == done.stderr.splitlines()
    assert rows[0].outputs == rows[3].outputs and len(rows[0].outputs) == 4
    assert rows[1].outputs == [] and rows[4].outputs == []
    assert sorted(os.listdir(tmp_path / "py")) == sorted(os.listdir(tmp_path / "cli"))
    written = {os.path.basename(name) for row in rows for name in row.outputs}
    assert written == set(os.listdir(tmp_path / "py"))
    match, mismatch, errors = filecmp.cmpfiles(tmp_path / "py", tmp_path / "cli", sorted(written),
                                               shallow=False)
    assert not mismatch and not errors


def test_an_auto_threshold_reports_as_the_command_line_does(tmp_path):
    # Bands of 8000 units every 16 photosites across, under noise of 300.
    rng = np.random.default_rng(4)
    x = np.arange(128)[None, :]
    samples = 20000 + 8000 * (x // 16 % 2) + rng.normal(0, 300, (128, 128))
    path = tmp_path / "bands.raw"
    path.write_bytes(samples.astype("<u2").tobytes())
    size = dict(width=128, height=128, all_windows=True)

    (row,) = mirelva.convert([path], "va", threshold="auto", report=tmp_path / "py.out", **size)
    done = cli("va", "--threshold", "auto", "--report", str(tmp_path / "cli.out"),
               *options(size), str(path))

    assert row.error is None and done.returncode == 0, done.stderr
    report = (tmp_path / "py.out").read_text()
    assert report == (tmp_path / "cli.out").read_text()
    threshold = int(report.split(" threshold=")[1])
    assert threshold > 1 and report.startswith(f"{path} ")


def test_convert_prints_nothing_unless_asked(tmp_path, capfd):
    missing = [str(tmp_path / "missing.raw")]
    assert mirelva.convert(missing, "bmp")[0].error
    assert capfd.readouterr().err == ""
    mirelva.convert(missing, "bmp", stderr=True)
    assert "missing.raw" in capfd.readouterr().err


def test_the_gil_is_released_while_a_batch_runs(tmp_path):
    # A Python thread keeps stamping the time. Were the GIL held through the
    # batch, no stamp could fall in its middle; scheduling on a loaded machine
    # only thins the stamps out.
    width, height = 2048, 1536
    paths = [str(random_file(tmp_path / f"{i}.raw", 2 * width * height, seed=i)) for i in range(6)]
    stamps, running = [], True

    def stamp():
        while running:
            stamps.append(time.perf_counter())
            for _ in range(1000):
                pass

    thread = threading.Thread(target=stamp)
    thread.start()
    try:
        start = time.perf_counter()
        rows = mirelva.convert(paths, "raw", jobs=1, width=width, height=height, out_depth=8)
        end = time.perf_counter()
    finally:
        running = False
        thread.join()
    assert not any(row.error for row in rows)
    quarter = (end - start) / 4
    assert any(start + quarter < t < end - quarter for t in stamps), f"batch took {end - start:.3f} s"


def smooth_capture(path, width, height):
    """A 12-bit packed capture of a smooth scene with Bayer colours, for the layout detective."""
    y, x = np.mgrid[0:height, 0:width]
    scene = 1200 + 900 * np.sin(x / 37.0) * np.cos(y / 23.0) + 2 * x + y
    scene[0::2, 0::2] *= 1.4  # red
    scene[1::2, 1::2] *= 0.6  # blue
    samples = np.clip(scene, 0, 4095).astype(np.uint16).reshape(-1, 2)
    packed = np.empty((samples.shape[0], 3), dtype=np.uint8)
    packed[:, 0] = samples[:, 0] & 0xFF
    packed[:, 1] = samples[:, 0] >> 8 | (samples[:, 1] & 0x0F) << 4
    packed[:, 2] = samples[:, 1] >> 4
    path.write_bytes(packed.tobytes())
    return path


def test_guess_gives_the_command_lines_candidates(tmp_path):
    path = smooth_capture(tmp_path / "scene.raw", 640, 480)
    printed = cli("guess", "--json", "--top", "3", str(path))
    assert printed.returncode == 0, printed.stderr
    candidates = mirelva.guess(path, top=3)
    assert candidates and candidates == json.loads(printed.stdout)["candidates"]
    with pytest.raises(OSError):
        mirelva.guess(tmp_path / "missing.raw")



def test_a_report_that_cannot_be_created_raises(tmp_path):
    path = random_file(tmp_path / "c.raw", 2 * W * H, seed=4)
    with pytest.raises(OSError, match="no-folder"):
        mirelva.convert([path], "va", all_windows=True, report=tmp_path / "no-folder" / "va.out",
                        width=W, height=H)


def test_an_image_is_not_read_as_a_capture(tmp_path):
    # Written by another program; the core tests read the same files.
    jpeg = os.path.join(os.path.dirname(__file__), os.pardir, "core", "images", "photo.jpg")
    size = dict(width=24, height=16, depth=8)
    for read in (mirelva.read_plane, mirelva.read_cells):
        with pytest.raises(OSError, match="is a JPEG image, not a raw capture$"):
            read(jpeg, **size)
    with pytest.raises(OSError, match="is a JPEG image, not a raw capture$"):
        mirelva.guess(jpeg)
    refused = mirelva.convert([jpeg], "bmp", out_dir=tmp_path, **size)[0]
    assert refused.error == "is a JPEG image, not a raw capture" and refused.outputs == []
    forced = mirelva.convert([jpeg], "bmp", out_dir=tmp_path, any_bytes=True, **size)[0]
    assert not forced.error and len(forced.outputs) == 1


@pytest.mark.parametrize("command,extra", [("bmp", {}), ("split", {}), ("raw", {}),
                                           ("va", dict(all_windows=True)), ("dng", {})])
def test_every_conversion_writes_into_out_dir(tmp_path, command, extra):
    (tmp_path / "in").mkdir()
    path = random_file(tmp_path / "in" / "a.raw", 2 * W * H, 7)
    out = tmp_path / "out"
    (row,) = mirelva.convert([str(path)], command, out_dir=out, width=W, height=H, depth=16,
                             **extra)
    # The va report is the run's, no row's.
    assert row.error is None and bool(row.outputs) == (command != "va")
    assert os.listdir(tmp_path / "in") == ["a.raw"]
    expected = {"va": ["va.out"]}.get(command, sorted(os.path.basename(p) for p in row.outputs))
    assert sorted(os.listdir(out)) == expected
    assert all(os.path.dirname(p) == str(out) for p in row.outputs)


# Tiles as rows of letters; each channel's photosites, as the tile holds them.
TILES = [
    ("quad-rggb", ["RRGG", "RRGG", "GGBB", "GGBB"],
     {"R": "R", "Gr": "G01", "Gb": "G23", "B": "B"}),
    ("BGRG/GIGI/RGBG/GIGI", ["BGRG", "GIGI", "RGBG", "GIGI"],
     {"R": "R", "G": "G", "B": "B", "I": "I"}),
    ("mono", ["W"], {"W": "W"}),
]


@pytest.mark.parametrize("cfa, rows, channels", TILES, ids=[t[0] for t in TILES])
def test_read_cells_gives_a_patterns_channels_by_name(tmp_path, cfa, rows, channels):
    width, height = 40, 8
    path = random_file(tmp_path / "in.raw", 2 * width * height, 11)
    plane = mirelva.read_plane(path, width, height).astype(np.int64)
    got = mirelva.read_cells(path, width, height, cfa=cfa, ob=-256)
    assert sorted(got) == sorted(channels)
    th, tw = len(rows), len(rows[0])
    processed = np.clip(plane - 256, 0, 65535)
    for name, where in channels.items():
        # "G01": green on tile rows 0 and 1 only.
        keep = [(y, x) for y in range(th) for x in range(tw)
                if rows[y][x] == where[0] and (len(where) == 1 or str(y) in where[1:])]
        tiles = np.stack([processed[y:height // th * th:th, x:width // tw * tw:tw]
                          for y, x in keep])
        np.testing.assert_array_equal(got[name], tiles.sum(axis=0) // len(keep), err_msg=name)
