# SPDX-License-Identifier: MIT
"""Presentation-attack evaluation of the library's verdict on labelled sets.

ISO/IEC 30107-3 rates with exact intervals, sweeps of the verdict's limits,
DET curves and a self-contained HTML report (`python3 -m tarnel report`).
Needs numpy and matplotlib; sets are measured through `tarnel.batch`.
Loaded on first use as ``tarnel.evaluation``; without one of the packages it
needs, the import says which one is missing.
"""

import importlib.util

for _needed, _debian in (("numpy", "python3-numpy"), ("matplotlib", "python3-matplotlib")):
    if importlib.util.find_spec(_needed) is None:
        raise ModuleNotFoundError(f"tarnel.evaluation needs the Python package {_needed!r}, "
                                  f"which is not installed (Debian: {_debian})", name=_needed)

from .intervals import clopper_pearson
from .metrics import Evaluation, Options, evaluate
from .report_cli import gate, main, write_report
from .rows import load_rows

__all__ = ["clopper_pearson", "Evaluation", "Options", "evaluate", "gate", "main",
           "write_report", "load_rows"]
