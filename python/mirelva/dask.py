"""The batch conversions of mirelva.convert, run on a Dask cluster.

The list is cut into chunks; each chunk runs as one task, mirelva.convert on a
worker, reading and writing the files where the workers see them (a folder all
of them share). Only paths, settings and results travel through the scheduler.

    from dask.distributed import Client
    import mirelva.dask
    with Client("scheduler:8786") as client:
        rows = mirelva.dask.convert(paths, "bmp", client, width=2528, height=1896)
"""

import math
import os
from typing import Iterable, List, Optional, Union

import mirelva

__all__ = ["convert"]

# Tasks per worker thread: enough that a fast worker takes over the chunks a
# slow one has not started, few enough that scheduling stays a small part of
# the work.
_TASKS_PER_THREAD = 4
_LARGEST_CHUNK = 64


def _convert_chunk(paths, command, jobs, settings):
    rows = mirelva.convert(paths, command, jobs, **settings)
    # Plain tuples travel back; the caller rebuilds the rows.
    return [tuple(row) for row in rows]


def _chunk_size(count: int, threads: int) -> int:
    return max(1, min(_LARGEST_CHUNK, math.ceil(count / (threads * _TASKS_PER_THREAD))))


def convert(
    paths: Iterable[Union[str, os.PathLike]],
    command: str,
    client=None,
    chunk: Optional[int] = None,
    jobs: int = 1,
    **settings,
) -> List["mirelva.Row"]:
    """Runs mirelva.convert over PATHS on a Dask cluster: one mirelva.Row per path, in list order.

    client    a dask.distributed.Client; None: a LocalCluster of worker
              processes, one per core, is started for this call and closed after
    chunk     paths per task; None: about four tasks per worker thread, at most 64 paths
    jobs      files each task converts at once; with one worker thread per core, 1
    settings  as for mirelva.convert (width=..., height=..., depth=..., ...)

    The settings are checked before anything is sent: a bad one raises
    ValueError as mirelva.convert does. A file that fails is reported in its
    row. The va command, whose report collects every file in one file, is
    refused: run it with mirelva.convert.
    """
    paths = [os.fspath(p) for p in paths]
    if command == "va":
        raise ValueError("va writes one report for the whole list: run it with mirelva.convert")
    mirelva.check(command, **settings)
    if chunk is not None and chunk < 1:
        raise ValueError(f"chunk: {chunk} is not a whole number of at least 1")
    if not paths:
        return []
    if client is None:
        from dask.distributed import Client, LocalCluster

        with LocalCluster(processes=True, threads_per_worker=1, dashboard_address=":0") as cluster, \
                Client(cluster) as local:
            return convert(paths, command, local, chunk, jobs, **settings)

    if chunk is None:
        threads = sum(client.nthreads().values()) or 1
        chunk = _chunk_size(len(paths), threads)
    futures = [
        client.submit(_convert_chunk, paths[i:i + chunk], command, jobs, settings, pure=False)
        for i in range(0, len(paths), chunk)
    ]
    rows = []
    for done in client.gather(futures):
        rows.extend(mirelva.Row(*row) for row in done)
    return rows
