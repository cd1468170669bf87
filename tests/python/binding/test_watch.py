# SPDX-License-Identifier: MIT
"""tarnel.watch: the program's rows as pairs arrive in a folder or down a
FIFO, and a watch the caller closes stops its thread and frees its
descriptors."""

import os
import shutil
import threading
import time

import pytest

import tarnel
from conftest import same_value, tool_json


def open_descriptors():
    return len(os.listdir("/proc/self/fd"))


def assert_as_analyze(row, reference, probe):
    expected = tool_json("analyze", reference, probe)
    assert row["status"] == "ok", row["error"]
    for name, value in expected.items():
        if name not in ("reference", "probe"):
            assert same_value(row[name], value), name
    assert isinstance(row["arrived"], str) and row["latency_ms"] >= 0


def test_folder_rows_match_the_program_and_close_frees_the_watch(pairs, tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    before = open_descriptors()
    with tarnel.watch(folder) as rows:
        assert open_descriptors() > before
        staging = tmp_path / "staging"
        staging.mkdir()
        shutil.copy(pairs["live"][1], staging / "a_probe.raw")
        shutil.copy(pairs["live"][0], folder / "a_ref.raw")
        os.rename(staging / "a_probe.raw", folder / "a_probe.raw")
        row = next(rows)
        assert isinstance(row, tarnel.WatchRow) and row.index == 1
        assert row.probe == str(folder / "a_probe.raw")
        assert_as_analyze(row, folder / "a_ref.raw", folder / "a_probe.raw")
        # A batch row's fields, then arrived and latency_ms.
        batch_row = tarnel.batch([(row.reference, row.probe)], jobs=1)[0]
        assert list(row)[:-2] == list(batch_row)
        assert list(row)[-2:] == ["arrived", "latency_ms"]
    assert open_descriptors() == before
    assert list(rows) == []


def test_closing_the_generator_from_another_thread_ends_a_wait(tmp_path):
    rows = tarnel.watch(tmp_path)
    timer = threading.Timer(0.3, rows.close)
    timer.start()
    started = time.monotonic()
    assert list(rows) == []
    assert time.monotonic() - started < 5
    timer.join()


def test_fifo_of_framed_frames_ends_with_the_stream(pairs, tmp_path):
    fifo = tmp_path / "frames"
    os.mkfifo(fifo)
    reference = pairs["fake"][0].read_bytes()
    probe = pairs["fake"][1].read_bytes()

    def send():
        with open(fifo, "wb") as stream:
            stream.write(b"TFRAME %d reference r\n" % len(reference) + reference)
            stream.write(b"TFRAME bad\n")
            stream.write(b"TFRAME %d probe p\n" % len(probe) + probe)

    writer = threading.Thread(target=send)
    with tarnel.watch(fifo, queue=4) as rows:
        writer.start()
        got = list(rows)
        assert rows.dropped == 0
    writer.join()
    assert [row.status for row in got] == ["error", "ok"]
    assert "malformed frame header" in got[0].error
    assert (got[1].reference, got[1].probe) == ("r", "p")
    assert_as_analyze(got[1], *pairs["fake"])


@pytest.mark.parametrize("arguments, error", [
    ({"source": "/nonexistent/folder"}, tarnel.InputError),
    ({"source": ".", "framing": "lines"}, ValueError),
    ({"source": ".", "queue": 0}, ValueError),
    ({"source": ".", "label": "alive"}, ValueError),
])
def test_bad_arguments_are_refused(arguments, error):
    with pytest.raises(error):
        tarnel.watch(**arguments)
