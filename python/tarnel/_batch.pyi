# SPDX-License-Identifier: MIT
import os
from typing import Any, Optional, Sequence, Tuple, Union

from ._results import BatchResult

def batch(pairs: Union[str, bytes, os.PathLike, Sequence[Sequence[Any]]], client: Any = None, *,
          jobs: Optional[int] = None, centre: Tuple[int, int] = ..., threshold_set: int = 0,
          size: Tuple[int, int] = ..., pair_by: Optional[str] = None, label: Optional[str] = None,
          min_fiq: Optional[int] = None, progress: bool = False,
          timeout: Optional[float] = None) -> BatchResult: ...

class ClusterError(RuntimeError): ...
