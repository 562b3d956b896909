import os
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

_Path = Union[str, os.PathLike]

__version__: str

def read_plane(
    path: _Path,
    width: int,
    height: int,
    *,
    depth: int = 16,
    packing: str = "aligned",
    msb: bool = False,
    endian: str = "little",
    header: int = 0,
    stride: int = 0,
    cfa: str = "rggb",
    frame: int = 0,
    frame_gap: int = 0,
) -> npt.NDArray[np.uint16]: ...
def read_cells(
    path: _Path,
    width: int,
    height: int,
    *,
    depth: int = 16,
    packing: str = "aligned",
    msb: bool = False,
    endian: str = "little",
    header: int = 0,
    stride: int = 0,
    cfa: str = "rggb",
    gains: Tuple[int, int, int] = (256, 256, 256),
    ob: int = 0,
    curve: Optional[_Path] = None,
    frame: int = 0,
    frame_gap: int = 0,
) -> Dict[str, npt.NDArray[np.uint16]]: ...
def read_stack(path: _Path, width: int, height: int, **settings) -> npt.NDArray[np.uint16]: ...
def stack(
    paths: Union[_Path, Sequence[_Path]], width: int, height: int, **settings
) -> Tuple[npt.NDArray[np.float32], npt.NDArray[np.float32]]: ...
def emva(descriptor: Optional[_Path] = None, **settings: Any) -> Dict[str, Any]: ...
def convert(
    paths: Sequence[str], command: str, jobs: Optional[int] = None, stderr: bool = False, **settings
) -> List[Tuple[str, List[str], Optional[str], Optional[str]]]: ...
def guess(path: _Path, top: int = 5) -> List[dict]: ...
def check(command: str, **settings) -> None: ...
