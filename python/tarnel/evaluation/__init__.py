# SPDX-License-Identifier: MIT
"""Presentation-attack evaluation of the library's verdict on labelled sets.

ISO/IEC 30107-3 rates with exact intervals, sweeps of the verdict's limits,
DET curves and a self-contained HTML report (`python3 -m tarnel report`).
Needs numpy and matplotlib; sets are measured through `tarnel.batch`.
"""

from .intervals import clopper_pearson
from .metrics import Evaluation, Options, evaluate
from .report_cli import gate, main, write_report
from .rows import load_rows

__all__ = ["clopper_pearson", "Evaluation", "Options", "evaluate", "gate", "main",
           "write_report", "load_rows"]
