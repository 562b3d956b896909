"""Mirelva: headerless Bayer raw captures as numpy arrays, and their batch conversion.

    import mirelva
    plane = mirelva.read_plane("scene.raw", 2528, 1896, depth=12, packing="packed")
    cells = mirelva.read_cells("scene.raw", 2528, 1896, depth=12, packing="packed")
    rows = mirelva.convert(["a.raw", "b.raw"], "bmp", width=2528, height=1896)
    failed = [row for row in rows if row.error]

Settings are mirelva-cli's options as keywords (--out-depth is out_depth=16);
a bad value raises ValueError in mirelva-cli's words. mirelva.dask runs the
same conversions on a Dask cluster.
"""

import os
from typing import Iterable, List, NamedTuple, Optional, Union

from ._mirelva import __version__, check, emva, guess, read_cells, read_plane, read_stack, stack
from ._mirelva import convert as _convert

__all__ = [
    "Row", "check", "convert", "emva", "guess", "read_cells", "read_plane", "read_stack", "stack",
    "__version__"
]


class Row(NamedTuple):
    """What one row of a batch came to."""

    path: str
    outputs: List[str]  # the files put in place, in the order written
    error: Optional[str]  # why the row failed, as mirelva-cli words it; None when it did not
    warning: Optional[str]  # e.g. a file shorter than its settings need; None when none


def convert(
    paths: Iterable[Union[str, os.PathLike]],
    command: str,
    jobs: Optional[int] = None,
    *,
    stderr: bool = False,
    **settings,
) -> List[Row]:
    """Runs the batch COMMAND (bmp, split, raw, va or dng) over PATHS, as mirelva-cli does.

    Returns one Row per path, in list order, whatever order the files finished
    in. A file that fails is reported in its row's error and the batch goes on;
    nothing is raised for it. The outputs are byte-identical to mirelva-cli's.

    jobs      files converted at once (1..1024); None: as many as the process has cores
    stderr    also write the lines mirelva-cli would print to sys.stderr, once done
    settings  mirelva-cli's options as keywords, e.g. width=2528, height=1896,
              depth=12, packing="mipi", cfa="grbg", gains=(300, 256, 280),
              ob=-64, curve="gamma.txt", out_depth=8, format="png",
              demosaic="mhc", out_dir="out", windows=[(3, 4)], all_windows=True

    Raises ValueError for a bad command or setting (naming the option as
    mirelva-cli does), TypeError for a keyword mirelva-cli has no option for, and
    OSError when the run cannot start (the va report cannot be created).
    The GIL is released while the batch runs.
    """
    return [Row(*row) for row in _convert([os.fspath(p) for p in paths], command, jobs, stderr,
                                          **settings)]
