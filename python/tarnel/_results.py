# SPDX-License-Identifier: MIT
"""The records the package returns, with the field names of the tarnel program's JSON."""

from __future__ import annotations

import operator
from collections.abc import Mapping
from typing import Any, Dict, Iterable, Iterator, List, NamedTuple, Optional, Sequence, Tuple

import numpy


class InputError(OSError, ValueError):
    """A frame file or manifest that could not be read or measured.

    The message is the tarnel program's: it names the file and the problem.
    Both an OSError and a ValueError, so either ``except`` catches it.
    """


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
    """Pivot (x0, y0), width end (x1, y1), height end (x2, y2), far corner (x3, y3)."""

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


Point = Tuple[int, int]


class Measurements(NamedTuple):
    """Every published value of an anti-fake context."""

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
    scan_line_starts: Tuple[Point, ...]
    centre_line_starts: Tuple[Point, Point]
    thresholds: Thresholds
    signature: int


class FieldRecord(Mapping):
    """An ordered, read-only set of named values, as one JSON object of the tarnel program.

    A mapping of field names to values (``dict(record)``, ``record.keys()``,
    ``record.items()``, ``record["main_fiq"]``), whose fields are attributes
    too (``record.main_fiq``); ``as_dict()`` gives them all in the program's
    order.  Floats are the
    values the program's JSON gives (the shortest decimal that reads back as
    the single-precision value); where JSON has null for a NaN or infinity,
    the record holds that float, and a field the program leaves null is None.
    """

    __slots__ = ("_fields",)

    def __init__(self, fields: Dict[str, Any]) -> None:
        object.__setattr__(self, "_fields", dict(fields))

    def __getattr__(self, name: str) -> Any:
        try:
            return self._fields[name]
        except KeyError:
            raise AttributeError(f"{type(self).__name__} has no field {name!r}") from None

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError(f"{type(self).__name__} is read-only")

    def __getitem__(self, name: str) -> Any:
        return self._fields[name]

    def __contains__(self, name: object) -> bool:
        return name in self._fields

    def __iter__(self) -> Iterator[str]:
        return iter(self._fields)

    def __len__(self) -> int:
        return len(self._fields)

    def __dir__(self) -> List[str]:
        return list(self._fields) + ["as_dict", "fields", "get", "items", "keys", "values"]

    def __eq__(self, other: object) -> bool:
        if type(other) is not type(self):
            return NotImplemented
        return self._fields == other._fields  # type: ignore[attr-defined]

    def __repr__(self) -> str:
        shown = ", ".join(f"{k}={v!r}" for k, v in list(self._fields.items())[:6])
        more = len(self._fields) - 6
        return f"{type(self).__name__}({shown}{', ...' if more > 0 else ''})"

    __hash__ = None  # type: ignore[assignment]  (equal records may be of changing content)

    def __reduce__(self):
        return (type(self), (self._fields,))

    @property
    def fields(self) -> Tuple[str, ...]:
        return tuple(self._fields)

    def as_dict(self) -> Dict[str, Any]:
        return dict(self._fields)


class AnalyzeRecord(FieldRecord):
    """The record of ``tarnel analyze --format json`` for one pair."""

    __slots__ = ()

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


def _column_values(column: tuple) -> list:
    """A column of a segment as a list of Python values, None where null."""
    kind, values, nulls = column
    values = values.tolist() if kind != "o" else list(values)
    if nulls is not None:
        for at in numpy.flatnonzero(nulls).tolist():
            values[at] = None
    return values


class _Segment:
    """Rows of one shape as measured by the extension: the field names, a
    column per field ((kind, values, nulls)) and the row count.  A row's
    fields are made the first time that row is read."""

    __slots__ = ("names", "columns", "count", "_rows")

    def __init__(self, names: Tuple[str, ...], columns: List[tuple], count: int) -> None:
        self.names, self.columns, self.count, self._rows = tuple(names), list(columns), count, None

    def __reduce__(self):
        return (_Segment, (self.names, self.columns, self.count))

    def replace_texts(self, name: str, texts: Sequence[str]) -> None:
        """Sets a text column (e.g. the paths as given) for every row."""
        at = self.names.index(name)
        self.columns[at] = ("o", list(texts), None)
        self._rows = None

    def fields(self, at: int) -> Dict[str, Any]:
        if self._rows is None:
            self._rows = list(zip(*[_column_values(column) for column in self.columns]))
        return dict(zip(self.names, self._rows[at]))


_stored_fields = FieldRecord._fields  # the slot that holds a record's fields


class BatchRow(FieldRecord):
    """One row of ``tarnel batch --format jsonl``: a failed row (status "error")
    leaves every measured field None."""

    __slots__ = ("_source",)

    def __init__(self, fields: Dict[str, Any]) -> None:
        _stored_fields.__set__(self, dict(fields))
        object.__setattr__(self, "_source", None)

    @classmethod
    def _of_segment(cls, segment: _Segment, at: int) -> "BatchRow":
        row = cls.__new__(cls)
        object.__setattr__(row, "_source", (segment, at))
        return row

    @property
    def _fields(self) -> Dict[str, Any]:  # type: ignore[override]
        try:
            return _stored_fields.__get__(self)
        except AttributeError:  # a row of a segment, read for the first time
            segment, at = object.__getattribute__(self, "_source")
            fields = segment.fields(at)
            _stored_fields.__set__(self, fields)
            return fields

    index: int
    reference: str
    probe: str
    label: str
    species: str
    subject: str
    status: str
    error: str
    verdict_code_set0: Optional[int]
    verdict_code_set1: Optional[int]
    verdict_code_set2: Optional[int]
    accepted_set0: Optional[bool]
    accepted_set1: Optional[bool]
    accepted_set2: Optional[bool]
    threshold_set: Optional[int]
    verdict_code: Optional[int]
    verdict_hex: Optional[str]
    accepted: Optional[bool]
    lower_test_passed: Optional[bool]
    middle_test_passed: Optional[bool]
    lower_ratio: Optional[float]
    lower_ratio_max: Optional[float]
    middle_ratio: Optional[float]
    middle_ratio_min: Optional[float]
    middle_ratio_max: Optional[float]
    blue_contrast_upper: Optional[float]
    blue_contrast_middle: Optional[float]
    blue_contrast_lower: Optional[float]
    ref_red_mean_upper: Optional[float]
    ref_red_mean_middle: Optional[float]
    ref_red_mean_lower: Optional[float]
    ref_blue_mean_upper: Optional[float]
    ref_blue_mean_middle: Optional[float]
    ref_blue_mean_lower: Optional[float]
    ref_blue_peak_upper: Optional[int]
    ref_blue_peak_middle: Optional[int]
    ref_blue_peak_lower: Optional[int]
    ref_blue_high_level: Optional[int]
    ref_red_high_level: Optional[int]
    red_high_level: Optional[int]
    red_drop_ratio_upper: Optional[float]
    red_drop_ratio_middle: Optional[float]
    red_drop_ratio_lower: Optional[float]
    blue_mean_ratio_upper: Optional[float]
    blue_mean_ratio_middle: Optional[float]
    blue_mean_ratio_lower: Optional[float]
    rotation_angle: Optional[float]
    region_upper_x: Optional[int]
    region_upper_y: Optional[int]
    region_upper_width: Optional[int]
    region_upper_height: Optional[int]
    region_middle_x: Optional[int]
    region_middle_y: Optional[int]
    region_middle_width: Optional[int]
    region_middle_height: Optional[int]
    region_lower_x: Optional[int]
    region_lower_y: Optional[int]
    region_lower_width: Optional[int]
    region_lower_height: Optional[int]
    centre_x: Optional[int]
    centre_y: Optional[int]
    main_fiq: Optional[int]
    scan_line_1: Optional[int]
    scan_line_2: Optional[int]
    scan_line_3: Optional[int]
    scan_line_4: Optional[int]
    scan_line_5: Optional[int]
    scan_line_6: Optional[int]
    scan_line_7: Optional[int]
    scan_line_8: Optional[int]
    centre_line_upper: Optional[int]
    centre_line_lower: Optional[int]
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

    @property
    def ok(self) -> bool:
        return self._fields.get("status") == "ok"


class BatchResult(list):
    """The rows of a batch in input order (a list of BatchRow)."""

    @classmethod
    def _of_segments(cls, segments: Iterable[_Segment]) -> "BatchResult":
        segments = [segment for segment in segments if segment.count > 0]
        result = cls(BatchRow._of_segment(segment, at)
                     for segment in segments for at in range(segment.count))
        result._segments = segments  # type: ignore[attr-defined]
        result._made = tuple(result)  # type: ignore[attr-defined]
        return result

    def to_pandas(self) -> Any:
        """The rows as a pandas DataFrame, one column per field (needs pandas).

        The flags and whole numbers a failed row leaves None are pandas'
        nullable "boolean" and "Int64" columns (accepted, verdict_code, ...),
        never object or float.
        """
        import pandas

        columns = self._columns()
        if columns is not None:
            return pandas.DataFrame({name: _pandas_column(pandas, name, column)
                                     for name, column in columns.items()})
        frame = pandas.DataFrame([row.as_dict() for row in self])
        kinds = {name: _NULLABLE[hint] for name, hint in BatchRow.__annotations__.items()
                 if hint in _NULLABLE and name in frame.columns}
        return frame.astype(kinds)

    def _columns(self) -> Optional[Dict[str, tuple]]:
        """The batch's columns as measured, while the list holds exactly the
        rows the batch made, all of one shape; else None."""
        segments = getattr(self, "_segments", None)
        made = getattr(self, "_made", None)
        if not segments or len(made) != len(self) or not all(map(operator.is_, self, made)):
            return None
        names = segments[0].names
        if any(segment.names != names for segment in segments):
            return None
        columns = {}
        for at, name in enumerate(names):
            parts = [segment.columns[at] for segment in segments]
            kinds = {kind for kind, _, _ in parts}
            if len(kinds) != 1:
                return None
            kind = kinds.pop()
            if kind == "o":
                values = [value for _, part, _ in parts for value in part]
            else:
                values = numpy.concatenate([part for _, part, _ in parts])
            nulls = None
            if any(part_nulls is not None for _, _, part_nulls in parts):
                nulls = numpy.concatenate([
                    numpy.zeros(len(part), bool) if part_nulls is None else part_nulls
                    for _, part, part_nulls in parts])
            columns[name] = (kind, values, nulls)
        return columns


_NULLABLE = {"Optional[bool]": "boolean", "Optional[int]": "Int64"}


def _pandas_column(pandas: Any, name: str, column: tuple) -> Any:
    """One column as the frame of the rows' dicts would hold it (to_pandas)."""
    kind, values, nulls = column
    nullable = _NULLABLE.get(BatchRow.__annotations__.get(name))
    if kind == "o":
        series = pandas.Series(values, dtype=object)
        return series.astype(nullable) if nullable else series
    if nullable == "Int64" and kind == "i":
        return pandas.arrays.IntegerArray(values, numpy.zeros(len(values), bool) if nulls is None
                                          else nulls)
    if nullable == "boolean" and kind == "b":
        return pandas.arrays.BooleanArray(values, numpy.zeros(len(values), bool) if nulls is None
                                          else nulls)
    if nulls is None or not nulls.any():
        series = pandas.Series(values)
    elif kind == "f" and not nulls.all():
        series = pandas.Series(numpy.where(nulls, numpy.nan, values))
    elif kind == "i" and not nulls.all():
        series = pandas.Series(numpy.where(nulls, numpy.nan, values.astype(float)))
    else:
        series = pandas.Series(_column_values(column), dtype=object)
    return series.astype(nullable) if nullable else series


# The fields a record of `tarnel analyze --format json` has today, for
# readers and type checkers; the records themselves take whatever fields the
# program's record holds (batch rows add index, label, species, status, error and the
# verdict of each threshold set).
ANALYZE_FIELDS = (
    "reference", "probe", "threshold_set", "verdict_code", "verdict_hex", "accepted",
    "lower_test_passed", "middle_test_passed", "lower_ratio", "lower_ratio_max", "middle_ratio",
    "middle_ratio_min", "middle_ratio_max",
    *(f"{what}_{region}" for what in ("blue_contrast", "ref_red_mean", "ref_blue_mean", "ref_blue_peak")
      for region in ("upper", "middle", "lower")),
    "ref_blue_high_level", "ref_red_high_level", "red_high_level",
    *(f"{what}_{region}" for what in ("red_drop_ratio", "blue_mean_ratio")
      for region in ("upper", "middle", "lower")),
    "rotation_angle",
    *(f"region_{region}_{part}" for region in ("upper", "middle", "lower")
      for part in ("x", "y", "width", "height")),
    "centre_x", "centre_y", "main_fiq", *(f"scan_line_{k}" for k in range(1, 9)),
    "centre_line_upper", "centre_line_lower", "window_left", "window_right", "window_upper",
    "window_lower", "window_total", "window_area_x", "window_area_y", "window_area_size",
    "warnings", "warnings_text",
)
