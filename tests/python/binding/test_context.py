# SPDX-License-Identifier: MIT
"""AntiFake and Rectifier: the flow against `tarnel analyze`, the lifecycle, the lock."""

import threading

import numpy as np
import pytest

import tarnel
from conftest import SANITIZED, same_value, tool_json


@pytest.mark.parametrize("kind,accepted", [("live", True), ("fake", False)])
def test_flow_matches_the_program(pairs, kind, accepted):
    reference, probe = (np.fromfile(p, dtype=np.uint8).reshape(1200, 1600) for p in pairs[kind])
    expected = tool_json("analyze", *pairs[kind], "--set", 1)
    with tarnel.AntiFake() as context:
        context.reference(reference)
        context.compare(probe)
        verdict = context.verdict(threshold_set=1)
        measured = context.measurements
        quality = context.main_fiq(probe)
    assert verdict.accepted is accepted
    for name, value in {**verdict._asdict(), **measured._asdict()}.items():
        if name in expected:
            assert same_value(value, expected[name]), (name, value, expected[name])
    assert quality == expected["main_fiq"]
    assert measured.thresholds.lower_ratio_max == verdict.lower_ratio_max
    assert measured.thresholds.set_index == 1


def test_centre_outside_the_range_is_replaced():
    with tarnel.AntiFake(centre=(10, 700)) as context:
        assert context.centre == (674, 700)
        assert context.measurements.centre_x == 674


def test_refusals_of_a_context(frame):
    with tarnel.AntiFake() as context:
        with pytest.raises(ValueError, match="comparison pass"):
            context.verdict()
        with pytest.raises(ValueError, match=r"takes \(1200, 1600\)"):
            context.reference(frame[:600])
        context.reference(frame)
        context.compare(frame)
        with pytest.raises(ValueError, match="is not a whole number from 0 to 2"):
            context.verdict(3)
        with pytest.raises(TypeError):
            tarnel.AntiFake(centre=None)


@pytest.mark.parametrize("use", [
    lambda c, f: c.reference(f), lambda c, f: c.compare(f), lambda c, f: c.verdict(),
    lambda c, f: c.main_fiq(f), lambda c, f: c.centre_fiq(f), lambda c, f: c.measurements,
    lambda c, f: c.centre, lambda c, f: c.planes(), lambda c, f: tarnel.compute_main_fiq(c, f),
])
def test_a_closed_context_raises(frame, use):
    context = tarnel.AntiFake()
    with context:
        pass
    assert context.closed
    context.close()  # again: nothing happens
    with pytest.raises(ValueError, match="closed"):
        use(context, frame)


def set_up_rectifier():
    rectifier = tarnel.Rectifier()
    rectifier.size_origin(1600, 1200)
    rectifier.grid(0, 0, 1600, 0, 0, 1200, 1600, 1200)
    rectifier.size_target(1600, 1200)
    return rectifier


LOCKED = {
    "AntiFake": (tarnel.AntiFake, lambda c, f: c.reference(f), lambda c, f: c.main_fiq(f)),
    "Rectifier": (set_up_rectifier, lambda r, f: r.image_to_rgb(f), lambda r, f: r.get_ori_offset(5, 5)),
}


@pytest.mark.parametrize("make,long_call,second_call", LOCKED.values(), ids=LOCKED.keys())
def test_a_handle_refuses_a_second_thread(frame, make, long_call, second_call):
    # The second thread can only meet the lock held while the first thread's
    # call runs without the GIL: the refusals show the lock and the release.
    handle = make()
    stop = threading.Event()
    failures = []

    def calls():
        try:
            while not stop.is_set():
                long_call(handle, frame)
        except Exception as error:  # pragma: no cover - reported below
            failures.append(error)

    worker = threading.Thread(target=calls)
    worker.start()
    refused = 0
    try:
        for _ in range(20000):
            try:
                second_call(handle, frame)
            except RuntimeError as error:
                assert "in use by another thread" in str(error)
                refused += 1
                if refused >= 3:
                    break
    finally:
        stop.set()
        worker.join()
    handle.close()
    assert refused >= 3 and not failures


def test_distinct_contexts_run_in_parallel_threads(pairs):
    frames = [np.fromfile(p, dtype=np.uint8).reshape(1200, 1600) for p in pairs["live"]]

    def measure():
        with tarnel.AntiFake() as context:
            context.reference(frames[0])
            context.compare(frames[1])
            return context.verdict(), context.measurements

    expected = measure()
    results = [None] * 6

    def work(k):
        for _ in range(5):
            results[k] = measure()

    threads = [threading.Thread(target=work, args=(k,)) for k in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(result == expected for result in results)


def test_planes_are_copies_of_the_context_buffers(reference_frame):
    with tarnel.AntiFake() as context:
        context.reference(reference_frame)
        planes = context.planes()
    assert set(planes) == {"ref_blue_upper", "ref_blue_middle", "ref_blue_lower", "work_red",
                           "work_green", "work_blue"}
    assert all(plane.shape == (tarnel.PLANE_BYTES,) for plane in planes.values())
    assert planes["ref_blue_upper"].any()


def test_rectifier_copies_an_upright_grid(frame):
    with tarnel.Rectifier() as rectifier:
        with pytest.raises(ValueError, match="missing: size_origin grid size_target"):
            rectifier.image_to_rgb(frame)
        rectifier.quality(1)
        rectifier.size_origin(1600, 1200)
        rectifier.grid(100, 200, 140, 200, 100, 230, 140, 230)
        rectifier.size_target(40, 30)
        planes = rectifier.image_to_rgb(frame)
        block = frame[200:230, 100:140]
        # each plane reproduces its own samples: red at even row, odd column
        assert np.array_equal(planes.red[0::2, 1::2], block[0::2, 1::2])
        assert np.array_equal(planes.blue[1::2, 0::2], block[1::2, 0::2])
        assert np.array_equal(planes.green[0::2, 0::2], block[0::2, 0::2])
        assert rectifier.get_ori_offset(0, 0) == (100, 200)
        assert rectifier.get_ori_offset(40, 30) == (140, 230)
        with pytest.raises(ValueError, match="strictly convex"):
            rectifier.grid(0, 0, 10, 0, 20, 0, 30, 0)
        assert rectifier.get_ori_offset(40, 30) == (140, 230)  # the refused grid left it as it was
        with pytest.raises(ValueError, match="mode must be 0"):
            rectifier.quality(2)
        with pytest.raises(ValueError, match="at least 2"):
            rectifier.size_origin(1, 1200)
        with pytest.raises(ValueError, match="origin size is \\(1200, 1600\\)"):
            rectifier.image_to_rgb(frame[:100])
    with pytest.raises(ValueError, match="closed"):
        rectifier.get_ori_offset(0, 0)
    with pytest.raises(ValueError, match="closed"):
        tarnel.compute_main_fiq_ex(rectifier, frame, 250, 250)


@pytest.mark.skipif(not SANITIZED, reason="only in the sanitizer build")
def test_the_sanitizer_runtime_is_preloaded():
    with open("/proc/self/maps") as maps:
        assert "libclang_rt.asan" in maps.read()
