# SPDX-License-Identifier: MIT
# Typing stubs of the records; the record classes list the fields known today
# (the program may add more, which the records then carry as well).
from typing import Any, Dict, Iterator, List, NamedTuple, Optional, Tuple

import numpy

class InputError(OSError, ValueError): ...

class ImageInfo(NamedTuple):
    low_level: int
    high_level: int
    peak_level: int
    histogram_mean: float
    deviation: float

class AntiCurve(NamedTuple):
    deviation_curve: numpy.ndarray
    blue_red_curve: numpy.ndarray

class AntiData(NamedTuple):
    block_mean: float
    block_deviation: float
    red_mean: float
    blue_mean: float
    green_red_ratio: float
    blue_red_ratio: float

class BayerPlanes(NamedTuple):
    red: numpy.ndarray
    green_red_row: numpy.ndarray
    green_blue_row: numpy.ndarray
    blue: numpy.ndarray

class RgbPlanes(NamedTuple):
    red: numpy.ndarray
    green: numpy.ndarray
    blue: numpy.ndarray

class RotatedCorners(NamedTuple):
    x0: int
    y0: int
    x1: int
    y1: int
    x2: int
    y2: int
    x3: int
    y3: int

class CentreFiq(NamedTuple):
    centre_line_upper: int
    centre_line_middle: int
    centre_line_lower: int

class WindowScores(NamedTuple):
    window_left: int
    window_right: int
    window_upper: int
    window_lower: int
    window_total: int

class Verdict(NamedTuple):
    threshold_set: int
    verdict_code: int
    verdict_hex: str
    accepted: bool
    lower_test_passed: bool
    middle_test_passed: bool
    lower_ratio: float
    lower_ratio_max: float
    middle_ratio: float
    middle_ratio_min: float
    middle_ratio_max: float

class Thresholds(NamedTuple):
    lower_ratio_max: float
    middle_ratio_min: float
    reserve_limit_a: float
    middle_ratio_max: float
    reserve_limit_b: float
    reserve_limit_c: float
    set_index: int

class Measurements(NamedTuple):
    centre_x: int
    centre_y: int
    blue_contrast_upper: float
    ref_red_mean_upper: float
    ref_blue_mean_upper: float
    ref_blue_peak_upper: int
    red_drop_ratio_upper: float
    blue_mean_ratio_upper: float
    blue_contrast_middle: float
    ref_red_mean_middle: float
    ref_blue_mean_middle: float
    ref_blue_peak_middle: int
    red_drop_ratio_middle: float
    blue_mean_ratio_middle: float
    blue_contrast_lower: float
    ref_red_mean_lower: float
    ref_blue_mean_lower: float
    ref_blue_peak_lower: int
    red_drop_ratio_lower: float
    blue_mean_ratio_lower: float
    ref_blue_high_level: int
    ref_red_high_level: int
    red_high_level: int
    rotation_angle: float
    region_upper_x: int
    region_upper_y: int
    region_upper_width: int
    region_upper_height: int
    region_upper_layout_width: int
    region_upper_layout_height: int
    region_upper_offset_x: int
    region_upper_offset_y: int
    region_middle_x: int
    region_middle_y: int
    region_middle_width: int
    region_middle_height: int
    region_middle_layout_width: int
    region_middle_layout_height: int
    region_middle_offset_x: int
    region_middle_offset_y: int
    region_lower_x: int
    region_lower_y: int
    region_lower_width: int
    region_lower_height: int
    region_lower_layout_width: int
    region_lower_layout_height: int
    region_lower_offset_x: int
    region_lower_offset_y: int
    peak_start_level: int
    red_subtract_divisor: float
    scan_line_starts: Tuple[Tuple[int, int], ...]
    centre_line_starts: Tuple[Tuple[int, int], Tuple[int, int]]
    thresholds: Thresholds
    signature: int

class FieldRecord:
    def __init__(self, fields: Dict[str, Any]) -> None: ...
    def __getattr__(self, name: str) -> Any: ...
    def __getitem__(self, name: str) -> Any: ...
    def __contains__(self, name: object) -> bool: ...
    def __iter__(self) -> Iterator[str]: ...
    def __len__(self) -> int: ...
    @property
    def fields(self) -> Tuple[str, ...]: ...
    def as_dict(self) -> Dict[str, Any]: ...

class AnalyzeRecord(FieldRecord):
    reference: str
    probe: str
    threshold_set: int
    verdict_code: int
    verdict_hex: str
    accepted: bool
    lower_test_passed: bool
    middle_test_passed: bool
    lower_ratio: float
    lower_ratio_max: float
    middle_ratio: float
    middle_ratio_min: float
    middle_ratio_max: float
    blue_contrast_upper: float
    blue_contrast_middle: float
    blue_contrast_lower: float
    ref_red_mean_upper: float
    ref_red_mean_middle: float
    ref_red_mean_lower: float
    ref_blue_mean_upper: float
    ref_blue_mean_middle: float
    ref_blue_mean_lower: float
    ref_blue_peak_upper: int
    ref_blue_peak_middle: int
    ref_blue_peak_lower: int
    ref_blue_high_level: int
    ref_red_high_level: int
    red_high_level: int
    red_drop_ratio_upper: float
    red_drop_ratio_middle: float
    red_drop_ratio_lower: float
    blue_mean_ratio_upper: float
    blue_mean_ratio_middle: float
    blue_mean_ratio_lower: float
    rotation_angle: float
    region_upper_x: int
    region_upper_y: int
    region_upper_width: int
    region_upper_height: int
    region_middle_x: int
    region_middle_y: int
    region_middle_width: int
    region_middle_height: int
    region_lower_x: int
    region_lower_y: int
    region_lower_width: int
    region_lower_height: int
    centre_x: int
    centre_y: int
    main_fiq: int
    scan_line_1: int
    scan_line_2: int
    scan_line_3: int
    scan_line_4: int
    scan_line_5: int
    scan_line_6: int
    scan_line_7: int
    scan_line_8: int
    centre_line_upper: int
    centre_line_lower: int
    window_left: Optional[int]
    window_right: Optional[int]
    window_upper: Optional[int]
    window_lower: Optional[int]
    window_total: Optional[int]
    window_area_x: Optional[int]
    window_area_y: Optional[int]
    window_area_size: Optional[int]
    warnings: List[str]
    warnings_text: str

class BatchRow(AnalyzeRecord):
    index: int
    label: str
    species: str
    status: str
    error: str
    verdict_code_set0: Optional[int]
    verdict_code_set1: Optional[int]
    verdict_code_set2: Optional[int]
    accepted_set0: Optional[bool]
    accepted_set1: Optional[bool]
    accepted_set2: Optional[bool]
    @property
    def ok(self) -> bool: ...

class BatchResult(List[BatchRow]):
    def to_pandas(self) -> Any: ...

ANALYZE_FIELDS: Tuple[str, ...]
