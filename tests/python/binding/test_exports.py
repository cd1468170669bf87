# SPDX-License-Identifier: MIT
"""Each stateless export against the library's result: the tarnel program's JSON
(which calls the same export) or values worked out by hand."""

import math

import numpy as np
import pytest

import tarnel
from conftest import run_tool, same_value, tool_json

REGIONS = [None, (100, 101, 301, 203), (0, 0, 2, 2), (1598, 1198, 2, 2), (7, 9, 1, 1)]


@pytest.mark.parametrize("roi", REGIONS)
def test_statistics_match_the_program(pairs, frame, roi):
    args = ["stats", pairs["live"][1]] + ([] if roi is None else ["--roi", ",".join(map(str, roi))])
    expected = tool_json(*args)
    histogram = tarnel.compute_histogram(frame, roi)
    assert histogram.dtype == np.int32 and histogram.tolist() == expected["histogram"]
    info = tarnel.get_image_info_from_histogram(histogram, expected["pixel_count"])
    data = tarnel.compute_anti_data(frame, roi)
    curve = tarnel.compute_anti_curve(frame, roi) if (roi is None or roi[2] >= 2) else None
    got = {**info._asdict(), **data._asdict(),
           "peak_at_or_above": tarnel.get_peak_from_histogram_with_filter(histogram, 80),
           "average_level": tarnel.compute_average_from_histogram(histogram)}
    if curve is not None:
        got.update(curve._asdict())
    for name, value in got.items():
        assert same_value(value, expected[name]), (name, value, expected[name])


def test_histogram_of_a_small_frame_by_hand():
    image = np.array([[0, 1, 1], [255, 1, 0]], dtype=np.uint8)
    histogram = tarnel.compute_histogram(image)
    assert histogram[0] == 2 and histogram[1] == 3 and histogram[255] == 1 and histogram.sum() == 6
    assert tarnel.compute_histogram(image, (1, 0, 0, 2)).sum() == 0  # an empty region
    info = tarnel.get_image_info_from_histogram(histogram)  # pixel_count: the sum
    assert (info.peak_level, info.low_level, info.high_level) == (1, 0, 255)


def test_quality_scores_match_the_program(pairs, frame):
    expected = tool_json("quality", pairs["live"][1])
    lengths = (135, 115, 85, 85, 155, 110, 70, 70)
    horizontal = (True, True, False, False, True, True, False, False)
    with tarnel.AntiFake() as context:
        assert context.main_fiq(frame) == expected["main_fiq"]
        assert tarnel.compute_main_fiq(context, frame) == expected["main_fiq"]
        centre = context.centre_fiq(frame)
        assert centre == tarnel.compute_finger_center_fiq(context, frame)
        assert (centre.centre_line_upper, centre.centre_line_middle, centre.centre_line_lower) == (
            expected["centre_line_upper"], 0, expected["centre_line_lower"])
        starts = context.measurements.scan_line_starts
    for k, ((x, y), length, across) in enumerate(zip(starts, lengths, horizontal), 1):
        assert tarnel.compute_finger_image_score(frame, x, y, length, across, 50) == expected[f"scan_line_{k}"]
    # The program's window area: an upright 250 x 250 square, mapped at full scale.
    x, y, side = expected["window_area_x"], expected["window_area_y"], expected["window_area_size"]
    with tarnel.Rectifier() as rectifier:
        rectifier.size_origin(1600, 1200)
        rectifier.grid(*tarnel.compute_rotating_coordinate(x, y, side, side, 0.0))
        rectifier.size_target(side, side)
        windows = tarnel.compute_main_fiq_ex(rectifier, frame, side, side)
    assert windows == (expected["window_left"], expected["window_right"], expected["window_upper"],
                       expected["window_lower"], expected["window_total"])


def test_line_score_by_hand():
    row = np.zeros((2, 20), dtype=np.uint8)
    row[0, 0::4] = 10  # every second pixel alternates 10, 0
    # samples 10, 0, 10, 0, 10: truncated mean 6, squares 3 x 16 + 2 x 36 = 120, / 4 = 30, root 5.48
    assert tarnel.compute_finger_image_score(row, 0, 0, 10, True, 50) == 5
    assert tarnel.compute_finger_image_score(row, 1, 1, 11, True, 3) == 3  # from (0, 0), capped
    assert tarnel.compute_finger_image_score(row, 0, 0, 2, True, -4) == -4  # one sample: min(0, cap)


@pytest.mark.parametrize("roi", [None, (3, 5, 41, 33), (0, 0, 1, 7), (10, 10, 0, 0)])
def test_split_gives_the_mosaic_planes(tmp_path, pairs, frame, roi):
    planes = tarnel.split_bayer_data(frame, roi)
    x, y, w, h = roi or (0, 0, 1600, 1200)
    x, y, w, h = x - x % 2, y - y % 2, w - w % 2, h - h % 2
    block = frame[y:y + h, x:x + w]
    for plane, part in zip(planes, (block[0::2, 1::2], block[0::2, 0::2], block[1::2, 1::2], block[1::2, 0::2])):
        assert plane.shape == part.shape and np.array_equal(plane, part)
    if roi is None:
        run_tool("split", pairs["live"][1], "-o", tmp_path / "p", "--to", "raw")
        red = np.fromfile(tmp_path / "p-red.raw", dtype=np.uint8).reshape(600, 800)
        assert np.array_equal(planes.red, red)


def test_split_writes_into_the_planes_given_as_out(frame):
    expected = tarnel.split_bayer_data(frame, (2, 4, 40, 30))
    out = [np.full((15, 20), 7, np.uint8) for _ in range(4)]
    planes = tarnel.split_bayer_data(frame, (2, 4, 40, 30), out=out)
    assert all(plane is given for plane, given in zip(planes, out))
    assert all(np.array_equal(p, e) for p, e in zip(planes, expected))
    read_only = np.zeros((15, 20), np.uint8)
    read_only.flags.writeable = False
    for bad, words in ((out[:3], "4 writable"), (out[:3] + [np.zeros((15, 21), np.uint8)], "shape \\(15, 21\\)"),
                       (out[:3] + [read_only], "read-only"), (out[:3] + [np.zeros((15, 20), np.int8)], "dtype int8"),
                       (out[:3] + [np.zeros((30, 20), np.uint8)[::2]], "not C-contiguous")):
        with pytest.raises((TypeError, ValueError), match=words):
            tarnel.split_bayer_data(frame, (2, 4, 40, 30), out=bad)
    image = frame.copy()
    with pytest.raises(ValueError, match="overlaps image"):
        tarnel.split_bayer_data(image, (2, 4, 40, 30), out=out[:3] + [image.reshape(-1)[:300].reshape(15, 20)])


@pytest.mark.parametrize("colour,smooth", [("green", tarnel.bayer_smooth_with_green_only),
                                           ("blue", tarnel.bayer_smooth_with_blue_only)])
def test_smoothing_writes_in_place_as_the_program_does(tmp_path, pairs, frame, colour, smooth):
    run_tool("smooth", pairs["live"][1], "--colour", colour, "-o", tmp_path / "out.raw")
    expected = np.fromfile(tmp_path / "out.raw", dtype=np.uint8).reshape(1200, 1600)
    # A view of rows of a larger buffer: the call must write through it.
    buffer = np.zeros((1202, 1600), dtype=np.uint8)
    view = buffer[1:1201]
    view[...] = frame
    assert np.shares_memory(view, buffer)
    assert smooth(view) is None
    assert np.array_equal(buffer[1:1201], expected)
    assert not buffer[0].any() and not buffer[1201].any()


def test_blue_smoothing_by_hand():
    image = np.arange(16, dtype=np.uint8).reshape(4, 4)
    tarnel.bayer_smooth_with_blue_only(image)  # blue at odd row, even column
    assert image.tolist() == [[4, 4, 6, 6], [4, 4, 6, 6], [12, 12, 14, 14], [12, 12, 14, 14]]


def test_contrasts_by_hand():
    weight = np.full((4, 4), 16, dtype=np.uint8)
    image = np.full((4, 4), 32, dtype=np.uint8)
    assert tarnel.compute_image_contrast(weight, image) == 2.0  # 16 * 32 / 256
    subtract = np.full((4, 4), 60, dtype=np.uint8)
    assert tarnel.compute_image_contrast_ex(weight, image, subtract, 6.0) == 1.375  # 16 * 22 / 256
    assert tarnel.compute_image_contrast_ex(weight, image, subtract, 0.0) == 0.0
    assert tarnel.compute_image_contrast_ex(weight, image, subtract, -6.0) == 2.625  # raised by 10


def test_bright_score_by_hand():
    image = np.array([[10, 20], [30, 40]], dtype=np.uint8)
    ratio = image * 2
    # the count reaches 4 x 50 % = 2 at level 20; above it: 30 and 40, each ratio 2
    assert tarnel.compute_finger_bright_score(image, ratio, None, 50) == 2.0
    assert math.isnan(tarnel.compute_finger_bright_score(image, ratio, None, 100))


def test_rotated_corners_by_hand():
    assert tarnel.compute_rotating_coordinate(10, 20, 100, 50, 0.0) == (10, 20, 110, 20, 10, 70, 110, 70)
    corners = tarnel.compute_rotating_coordinate(10, 20, 100, 50, 90.0)
    assert (corners.x1, corners.y1) == (10, 120) and (corners.x2, corners.y2) == (-40, 20)


def test_array_likes_are_converted_once(frame):
    expected = tarnel.compute_histogram(frame[::2, ::3])
    view = frame[::2, ::3]
    assert not view.flags.c_contiguous
    assert np.array_equal(tarnel.compute_histogram(np.ascontiguousarray(view)), expected)
    assert tarnel.compute_histogram([[0, 1], [1, 255]]).tolist()[:2] == [1, 2]
    assert tarnel.get_peak_from_histogram_with_filter(list(range(256)), 80) == 255


FRAME_CALLS = {
    "compute_histogram": lambda f: tarnel.compute_histogram(f),
    "compute_anti_data": lambda f: tarnel.compute_anti_data(f),
    "compute_anti_curve": lambda f: tarnel.compute_anti_curve(f),
    "split_bayer_data": lambda f: tarnel.split_bayer_data(f),
    "compute_image_contrast": lambda f: tarnel.compute_image_contrast(f, f),
    "compute_finger_image_score": lambda f: tarnel.compute_finger_image_score(f, 0, 0, 2),
    "compute_finger_bright_score": lambda f: tarnel.compute_finger_bright_score(f, f, None, 50),
    "bayer_smooth_with_green_only": lambda f: tarnel.bayer_smooth_with_green_only(f),
    "read-only AntiFake.main_fiq": lambda f: tarnel.AntiFake().main_fiq(f),
}
BAD_FRAMES = [
    (None, TypeError, "not None"),
    (np.zeros((4, 4), dtype=np.float32), TypeError, "dtype uint8"),
    (np.zeros((4, 4), dtype=np.int16), TypeError, "dtype uint8"),
    (np.zeros((2, 4, 4), dtype=np.uint8), ValueError, "2-D"),
    (np.zeros(16, dtype=np.uint8), ValueError, "2-D"),
    (np.zeros((0, 4), dtype=np.uint8), ValueError, "empty"),
    ("not a frame", TypeError, ""),
]


@pytest.mark.parametrize("call", FRAME_CALLS.values(), ids=FRAME_CALLS.keys())
@pytest.mark.parametrize("bad,error,words", BAD_FRAMES, ids=lambda v: getattr(v, "__name__", str(v)[:12]))
def test_bad_frames_are_refused(call, bad, error, words):
    with pytest.raises(error, match=words):
        call(bad)


def test_in_place_smoothing_refuses_what_it_cannot_write(frame):
    read_only = frame.copy()
    read_only.flags.writeable = False
    for smooth in (tarnel.bayer_smooth_with_green_only, tarnel.bayer_smooth_with_blue_only):
        with pytest.raises(ValueError, match="read-only"):
            smooth(read_only)
        with pytest.raises(ValueError, match="C-contiguous"):
            smooth(frame.copy()[:, ::2])
        with pytest.raises(TypeError, match="numpy array"):
            smooth([[0, 1, 2, 3]] * 4)


@pytest.mark.parametrize("call,words", [
    (lambda f: tarnel.compute_histogram(f, (-1, 0, 10, 10)), r"roi \(-1, 0, 10, 10\) lies outside"),
    (lambda f: tarnel.compute_histogram(f, (1500, 0, 101, 10)), "x \\+ width <= 1600"),
    (lambda f: tarnel.compute_histogram(f, (0, 1195, 10, 6)), "y \\+ height <= 1200"),
    (lambda f: tarnel.compute_histogram(f, (0, 0, 10)), "got 3 values"),
    (lambda f: tarnel.compute_anti_data(f, (1599, 0, 4, 4)), "rounded toward zero"),
    (lambda f: tarnel.compute_anti_curve(f, (0, 0, 1, 4)), "width rounds toward zero to 0"),
    (lambda f: tarnel.split_bayer_data(f, (-1, 0, 4, 4)), "lies outside"),
    (lambda f: tarnel.split_bayer_data(f, (4, 4, -2, 4)), "must not be negative"),
    (lambda f: tarnel.compute_finger_image_score(f, 1500, 0, 102), "lies outside the 1600x1200 frame once rounded"),
    (lambda f: tarnel.compute_finger_image_score(f, 0, 1200, 10), "lies outside the 1600x1200 frame once rounded"),
    (lambda f: tarnel.compute_finger_image_score(f, 0, 1100, 102, False), "vertical line"),
    (lambda f: tarnel.compute_finger_bright_score(f, f[:10], None, 50), "must match"),
    (lambda f: tarnel.compute_image_contrast_ex(f, f, f[:, :10]), "subtract_image has shape"),
    (lambda f: tarnel.get_peak_from_histogram_with_filter(np.zeros(256, np.int32), 255), "0 ... 254"),
    (lambda f: tarnel.get_peak_from_histogram_with_filter(np.zeros(255, np.int32), 80), "256 counts"),
    (lambda f: tarnel.compute_average_from_histogram(np.zeros((16, 16), np.int32)), "256 counts"),
    (lambda f: tarnel.get_image_info_from_histogram(np.full(256, 2**31, np.int64)), "int32 range"),
    (lambda f: tarnel.get_image_info_from_histogram(np.ones(256, np.int32), 2**40), "pixel_count"),
])
def test_refused_arguments_name_the_rule(frame, call, words):
    with pytest.raises(ValueError, match=words):
        call(frame)


@pytest.mark.parametrize("call,words", [
    (lambda f: tarnel.compute_histogram(f, (0.5, 0, 10, 10)), r"of integers, got 0\.5"),
    (lambda f: tarnel.compute_anti_data(f, "0,0,4,4"), "of integers"),
    (lambda f: tarnel.AntiFake(centre=(674.0, 468)), r"of two integers, got 674\.0"),
])
def test_non_integer_regions_and_points_are_refused(frame, call, words):
    with pytest.raises(TypeError, match=words):
        call(frame)


def test_histogram_dtype_is_refused():
    with pytest.raises(TypeError, match="integer counts"):
        tarnel.compute_average_from_histogram(np.zeros(256, dtype=np.float64))
    with pytest.raises(TypeError, match="pixel_count"):
        tarnel.get_image_info_from_histogram(np.ones(256, np.int32), 1.5)


def test_docstrings_tell_what_each_export_does():
    text = tarnel.compute_histogram.__doc__
    assert "256 counts" in text and "Raises" in text and "outside the frame" in text
    for name in tarnel.__all__:
        assert getattr(tarnel, name).__doc__, name
