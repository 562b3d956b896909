"""The Dask path: chunks on worker processes give the rows and files of one local batch."""

import filecmp
import os

import numpy as np
import pytest
from dask.distributed import Client, LocalCluster

import mirelva
import mirelva.dask

W, H = 64, 10


@pytest.fixture(scope="module")
def client():
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=":0") as cluster, Client(cluster) as connected:
        yield connected


def captures(folder, count):
    folder.mkdir()
    rng = np.random.default_rng(5)
    paths = []
    for i in range(count):
        path = folder / f"c{i}.raw"
        path.write_bytes(rng.integers(0, 256, 2 * W * H, dtype=np.uint8).tobytes())
        paths.append(str(path))
    return paths


def test_rows_come_back_in_list_order_with_the_local_files(tmp_path, client):
    paths = captures(tmp_path / "in", 7)
    paths.insert(3, str(tmp_path / "missing.raw"))
    settings = dict(width=W, height=H, depth=16, out_depth=12)

    spread = mirelva.dask.convert(paths, "raw", client, chunk=2, out_dir=tmp_path / "dask",
                                  **settings)
    local = mirelva.convert(paths, "raw", jobs=1, out_dir=tmp_path / "local", **settings)

    assert [row.path for row in spread] == paths
    assert [type(row) for row in spread] == [mirelva.Row] * len(paths)
    assert [(row.error is None, len(row.outputs)) for row in spread] == \
        [(row.error is None, len(row.outputs)) for row in local]
    assert spread[3].error == local[3].error and spread[3].error
    names = sorted(os.listdir(tmp_path / "local"))
    assert sorted(os.listdir(tmp_path / "dask")) == names and len(names) == 7
    _, mismatch, errors = filecmp.cmpfiles(tmp_path / "dask", tmp_path / "local", names,
                                           shallow=False)
    assert not mismatch and not errors


def test_settings_are_checked_before_anything_is_sent(tmp_path, client):
    with pytest.raises(ValueError, match="--depth"):
        mirelva.dask.convert([str(tmp_path / "a.raw")], "bmp", client, depth=11)
    with pytest.raises(ValueError, match="va"):
        mirelva.dask.convert([str(tmp_path / "a.raw")], "va", client, all_windows=True)


def test_without_a_client_a_local_cluster_runs_and_closes(tmp_path):
    paths = captures(tmp_path / "in", 3)
    rows = mirelva.dask.convert(paths, "bmp", width=W, height=H)
    assert [row.path for row in rows] == paths
    assert all(row.error is None and len(row.outputs) == 1 for row in rows)


@pytest.mark.parametrize("command", ["bmp", "split", "raw", "dng"])
def test_every_conversion_writes_into_out_dir(tmp_path, client, command):
    paths = captures(tmp_path / "in", 2)
    out = tmp_path / "out"
    rows = mirelva.dask.convert(paths, command, client, chunk=1, out_dir=out, width=W, height=H)
    assert all(row.error is None and row.outputs for row in rows)
    assert sorted(os.listdir(tmp_path / "in")) == ["c0.raw", "c1.raw"]
    assert sorted(os.listdir(out)) == sorted(os.path.basename(p) for r in rows for p in r.outputs)
    assert all(os.path.dirname(p) == str(out) for r in rows for p in r.outputs)


@pytest.mark.parametrize("cfa", ["mono", "quad-rggb", "BGRG/GIGI/RGBG/GIGI"])
def test_a_pattern_travels_with_the_settings(tmp_path, client, cfa):
    paths = captures(tmp_path / "in", 2)
    settings = dict(width=W, height=H, depth=16, cfa=cfa)
    spread = mirelva.dask.convert(paths, "split", client, chunk=1, out_dir=tmp_path / "dask",
                                  **settings)
    mirelva.convert(paths, "split", out_dir=tmp_path / "local", **settings)
    assert all(row.error is None for row in spread)
    names = sorted(os.listdir(tmp_path / "local"))
    assert names and sorted(os.listdir(tmp_path / "dask")) == names
    _, mismatch, errors = filecmp.cmpfiles(tmp_path / "dask", tmp_path / "local", names,
                                           shallow=False)
    assert not mismatch and not errors
    with pytest.raises(ValueError, match="--cfa"):
        mirelva.dask.convert(paths, "bmp", client, width=W, height=H, cfa="BGRG/GIGI/RGB")
