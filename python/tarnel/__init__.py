# SPDX-License-Identifier: MIT
"""tarnel: libtarnel's image algorithms for an optical fingerprint sensor, on numpy arrays.

A frame is a 2-D uint8 array of shape (height, width); raw sensor frames are
(1200, 1600) in the sensor's 2 x 2 mosaic.  A C-contiguous uint8 array is read
in place; any other array-like is converted once (a non-contiguous array is
copied, a list of integers 0 ... 255 becomes uint8; another dtype is refused).
The in-place smoothings write into the caller's own array and refuse a
read-only or non-contiguous one.  Regions are (x, y, width, height) tuples.
Every argument the library would refuse raises ValueError (or TypeError for a
wrong type) naming the argument and the rule, before the library is called.
Floats are the library's single-precision results, exactly.

The exports and their names here:

=============================== ==========================================
AntiFake_Init / AntiFake_Free    ``AntiFake(centre)``, ``AntiFake.close()``
AntiFake_SetImage                ``AntiFake.reference(f)``, ``.compare(f)``
AntiFake_GetStatus               ``AntiFake.verdict(threshold_set)``
ComputeMainFIQ                   ``AntiFake.main_fiq(f)``, ``compute_main_fiq``
ComputeFingerCenterFIQ           ``AntiFake.centre_fiq(f)``, ``compute_finger_center_fiq``
ComputeMainFIQEx                 ``compute_main_fiq_ex(rectifier, f, w, h)``
every other export               its name in snake_case
=============================== ==========================================

Beyond the exports: ``read_frame``, ``analyze``, ``synth_pair`` and ``batch``
work as the tarnel program does (the same code reads, measures and names the
fields), and ``Rectifier`` wraps libortova's handle.
"""

import importlib
from typing import Any

from ._results import (AnalyzeRecord, AntiCurve, AntiData, BatchResult, BatchRow, BayerPlanes,
                       CentreFiq, FieldRecord, ImageInfo, InputError, Measurements, RgbPlanes,
                       RotatedCorners, Thresholds, Verdict, WindowScores)
from ._tarnel import (LIBORTOVA_VERSION, LIBTARNEL_VERSION, PLANE_BYTES, AntiFake, Rectifier,
                      __version__, analyze, bayer_smooth_with_blue_only,
                      bayer_smooth_with_green_only, compute_anti_curve, compute_anti_data,
                      compute_average_from_histogram, compute_finger_bright_score,
                      compute_finger_center_fiq, compute_finger_image_score, compute_histogram,
                      compute_image_contrast, compute_image_contrast_ex, compute_main_fiq,
                      compute_main_fiq_ex, compute_rotating_coordinate,
                      get_image_info_from_histogram, get_peak_from_histogram_with_filter,
                      read_frame, split_bayer_data, synth_pair)
from ._batch import ClusterError, batch

__all__ = [
    "AnalyzeRecord", "AntiCurve", "AntiData", "AntiFake", "BatchResult", "BatchRow", "BayerPlanes",
    "CentreFiq", "ClusterError", "FieldRecord", "ImageInfo", "InputError", "LIBORTOVA_VERSION",
    "LIBTARNEL_VERSION",
    "Measurements", "PLANE_BYTES", "Rectifier", "RgbPlanes", "RotatedCorners", "Thresholds",
    "Verdict", "WindowScores", "__version__", "analyze", "batch", "bayer_smooth_with_blue_only",
    "bayer_smooth_with_green_only", "compute_anti_curve", "compute_anti_data",
    "compute_average_from_histogram", "compute_finger_bright_score", "compute_finger_center_fiq",
    "compute_finger_image_score", "compute_histogram", "compute_image_contrast",
    "compute_image_contrast_ex", "compute_main_fiq", "compute_main_fiq_ex",
    "compute_rotating_coordinate", "get_image_info_from_histogram",
    "get_peak_from_histogram_with_filter", "read_frame", "split_bayer_data", "synth_pair",
]


def __getattr__(name: str) -> Any:
    """``tarnel.evaluation``, imported on first use (it needs matplotlib)."""
    if name == "evaluation":
        return importlib.import_module(".evaluation", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def version_text() -> str:
    """The package's and both libraries' versions, one line."""
    return f"tarnel (Python) {__version__} (libtarnel {LIBTARNEL_VERSION}, libortova {LIBORTOVA_VERSION})"
