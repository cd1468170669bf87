# SPDX-License-Identifier: MIT
"""What the package shares with the tarnel program: reading frames, analyze, batch."""

import collections.abc
import json
import logging
import os
import pickle
import subprocess
import sys

import numpy as np
import pytest

import tarnel
from conftest import SANITIZED, run_tool, same_value, tool_json


def pgm(image):
    return b"P5\n%d %d\n255\n" % (image.shape[1], image.shape[0]) + image.tobytes()


def test_read_frame_reads_raw_pgm_and_png(tmp_path, pairs, frame):
    assert np.array_equal(tarnel.read_frame(pairs["live"][1]), frame)
    small = frame[:64, :48].copy()
    (tmp_path / "a.pgm").write_bytes(pgm(small))
    assert np.array_equal(tarnel.read_frame(tmp_path / "a.pgm"), small)
    small.tofile(tmp_path / "b.bin")
    assert np.array_equal(tarnel.read_frame(str(tmp_path / "b.bin"), size=(48, 64)), small)
    run_tool("split", tmp_path / "a.pgm", "-o", tmp_path / "s", "--to", "png")
    assert np.array_equal(tarnel.read_frame(tmp_path / "s-red.png"), small[0::2, 1::2])


@pytest.mark.parametrize("name,content", [
    ("missing.raw", None),
    ("empty.raw", b""),
    ("short.raw", b"\0" * 1000),
    ("long.raw", 1600 * 1200 + 1),
    ("deep.pgm", b"P5\n2 2\n65535\n" + b"\0" * 8),
    ("cut.pgm", b"P5\n4 4\n255\n" + b"\0" * 15),
    ("broken.png", b"\x89PNG\r\n\x1a\n" + b"\0" * 40),
    ("photo.jpg", b"\xff\xd8\xff" + b"\0" * 100),
], ids=lambda value: value if isinstance(value, str) else "")
def test_bad_files_give_the_programs_message(tmp_path, name, content):
    path = tmp_path / name
    if content is not None:
        path.write_bytes(b"\0" * content if isinstance(content, int) else content)
    message = run_tool("stats", path, check=False).stderr.strip()
    with pytest.raises(tarnel.InputError) as caught:
        tarnel.read_frame(path)
    assert isinstance(caught.value, OSError) and isinstance(caught.value, ValueError)
    assert message == f"tarnel: {caught.value}"


def test_read_frame_refuses_bad_arguments(tmp_path):
    with pytest.raises(tarnel.InputError, match="is a directory"):
        tarnel.read_frame(tmp_path)
    with pytest.raises(TypeError):
        tarnel.read_frame(None)
    with pytest.raises(ValueError, match=r"size \(0, 10\) is not a width and height of 1 to 65535 pixels"):
        tarnel.read_frame(tmp_path / "x.raw", size=(0, 10))


@pytest.mark.parametrize("kind", ["live", "fake"])
def test_analyze_agrees_with_the_program_field_for_field(pairs, kind):
    reference, probe = map(str, pairs[kind])
    expected = tool_json("analyze", reference, probe)
    record = tarnel.analyze(reference, probe)
    assert list(record) == list(expected)
    known = tarnel._results.ANALYZE_FIELDS
    assert [name for name in record if name in known] == list(known)
    for name, value in expected.items():
        assert same_value(record[name], value), (name, record[name], value)
        if value is not None:
            assert record[name] == value  # the very values a JSON reader gets
    # Arrays give the same measurements, with empty names.
    arrays = tarnel.analyze(tarnel.read_frame(reference), tarnel.read_frame(probe))
    assert (arrays.reference, arrays.probe) == ("", "")
    assert {k: v for k, v in arrays.as_dict().items() if k not in ("reference", "probe")} == {
        k: v for k, v in record.as_dict().items() if k not in ("reference", "probe")}


def test_analyze_options_and_refusals(pairs, frame):
    reference, probe = pairs["live"]
    expected = tool_json("analyze", reference, probe, "--set", 2, "--centre", "700,500")
    record = tarnel.analyze(reference, probe, centre=(700, 500), threshold_set=2)
    assert all(same_value(record[k], v) for k, v in expected.items())
    with pytest.warns(UserWarning, match="the library uses"):
        tarnel.analyze(reference, probe, centre=(5, 5))
    floor = tool_json("analyze", reference, probe, "--min-fiq", 400)
    record = tarnel.analyze(reference, probe, min_fiq=400)
    assert "low_fiq" in record.warnings and record.warnings == floor["warnings"]
    assert record.warnings_text == floor["warnings_text"]
    with pytest.raises(ValueError, match="min_fiq"):
        tarnel.analyze(reference, probe, min_fiq=-1)
    with pytest.raises(ValueError, match="is not a whole number from 0 to 2"):
        tarnel.analyze(reference, probe, threshold_set=3)
    with pytest.raises(tarnel.InputError, match="anti-fake pass takes 1600x1200"):
        tarnel.analyze(reference, frame[:100])
    with pytest.raises(tarnel.InputError, match="cannot open"):
        tarnel.analyze(reference, str(probe) + ".missing")


def test_synth_pair_is_the_programs(pairs):
    reference, probe = tarnel.synth_pair("live", seed=11)
    assert np.array_equal(reference, tarnel.read_frame(pairs["live"][0]))
    assert np.array_equal(probe, tarnel.read_frame(pairs["live"][1]))
    with pytest.raises(ValueError, match="live or fake"):
        tarnel.synth_pair("plastic")
    folder = pairs["live"][0].parent
    run_tool("synth", "--kind", "fake", "--species", "gelatin", "--seed", 5, "--typical",
             "-o", folder / "gelatin")
    reference, probe = tarnel.synth_pair("fake", seed=5, species="gelatin", typical=True)
    assert np.array_equal(reference, tarnel.read_frame(folder / "gelatin-reference.raw"))
    assert np.array_equal(probe, tarnel.read_frame(folder / "gelatin-probe.raw"))
    with pytest.raises(ValueError, match="species 'wood'"):
        tarnel.synth_pair("fake", species="wood")
    with pytest.raises(ValueError, match="lies outside the 1600x1200 frame"):
        tarnel.synth_pair("live", centre=(2000, 10))


@pytest.fixture(scope="module")
def manifest(pairs, tmp_path_factory):
    folder = tmp_path_factory.mktemp("batch")
    lines = ["reference,probe,label"]
    for k in range(3):
        for kind in ("live", "fake"):
            lines.append(f"{pairs[kind][0]},{pairs[kind][1]},{kind}")
    lines.append(f"{pairs['live'][0]},missing-probe.raw,live")
    lines.append(f"{pairs['fake'][0]},{pairs['fake'][1]},plastic")
    path = folder / "pairs.csv"
    path.write_text("\n".join(lines) + "\n")
    return path


def program_rows(manifest):
    output = run_tool("batch", manifest, "--format", "jsonl", "--quiet", check=False).stdout
    return [json.loads(line) for line in output.splitlines()]


def assert_rows_equal(result, expected):
    assert len(result) == len(expected)
    for row, want in zip(result, expected):
        assert list(row.as_dict()) == list(want)
        for name, value in want.items():
            assert same_value(row[name], value), (row["index"], name, row[name], value)


def test_batch_rows_are_the_programs(manifest):
    expected = program_rows(manifest)
    result = tarnel.batch(manifest, jobs=1)
    assert_rows_equal(result, expected)
    assert [row.status for row in result].count("error") == 2
    frame = result.to_pandas()
    assert list(frame.columns) == list(expected[0]) and len(frame) == len(expected)
    # The flags and codes a failed row leaves empty stay flags and whole numbers.
    missing = [row.status == "error" for row in result]
    for column, kind in (("accepted", "boolean"), ("verdict_code", "Int64"),
                         ("accepted_set1", "boolean"), ("main_fiq", "Int64")):
        assert str(frame[column].dtype) == kind, column
        assert frame[column].isna().tolist() == missing, column
        assert [None if m else value for m, value in zip(missing, frame[column])] == \
            [row[column] for row in result], column


def test_records_are_mappings(pairs, manifest):
    record = tarnel.analyze(*pairs["live"])
    rows = tarnel.batch(manifest, jobs=1)
    for item in (record, rows[0], rows[-1]):
        assert isinstance(item, collections.abc.Mapping)
        assert dict(item) == item.as_dict()
        assert list(item.keys()) == list(item.fields) and len(item.values()) == len(item)
        assert list(item.items())[0] == (item.fields[0], item[item.fields[0]])
        assert item.get("no such field", "absent") == "absent"
    assert dict(record)["main_fiq"] == record.main_fiq


def test_batch_on_worker_threads_keeps_input_order(manifest):
    assert_rows_equal(tarnel.batch(manifest, jobs=3), program_rows(manifest))


def frame_of_the_rows(rows):
    """to_pandas as built from the rows' own dicts (what a list of rows gives)."""
    return tarnel.BatchResult(tarnel.BatchRow(row.as_dict()) for row in rows).to_pandas()


@pytest.mark.parametrize("which", ["mixed", "all failed", "all ok"])
def test_the_frame_from_the_columns_is_the_frame_from_the_rows(manifest, pairs, which):
    pandas = pytest.importorskip("pandas")
    if which == "mixed":
        rows = tarnel.batch(manifest, jobs=2)
    elif which == "all failed":
        rows = tarnel.batch([("gone-a.raw", "gone-b.raw"), ("", "x.raw", "fake")], jobs=1)
    else:
        rows = tarnel.batch([pairs["live"], pairs["fake"]], jobs=1)
    frame = rows.to_pandas()
    assert rows._columns() is not None  # built from the columns
    pandas.testing.assert_frame_equal(frame, frame_of_the_rows(rows), check_exact=True)
    # A list no longer the batch's own rows is framed from its rows.
    rows.append(rows[0])
    assert rows._columns() is None and len(rows.to_pandas()) == len(rows)


def test_rows_made_on_first_read_are_whole_records(manifest):
    rows = tarnel.batch(manifest, jobs=2)
    expected = program_rows(manifest)
    copied = pickle.loads(pickle.dumps(rows))  # unread rows travel as their fields
    assert_rows_equal(copied, expected)
    assert copied[0] == rows[0] and rows[0] != rows[1]
    with pytest.raises(AttributeError, match="read-only"):
        rows[0].status = "ok"
    assert type(rows[-1].warnings) is list and type(rows[0].index) is int
    assert rows[-1].accepted is None and type(rows[0].accepted) is bool


def test_a_local_batch_stops_at_its_timeout(pairs):
    tuples = [pairs["live"]] * 4000
    with pytest.raises(TimeoutError, match=r"not done after 0.05 s \(\d+ of 4000 pairs measured\)"):
        tarnel.batch(tuples, jobs=1, timeout=0.05)


def test_batch_of_tuples_and_of_a_folder(pairs, tmp_path, capsys):
    tuples = [(str(pairs["live"][0]), str(pairs["live"][1]), "live"),
              (pairs["fake"][0], pairs["fake"][1])]
    rows = tarnel.batch(tuples, jobs=1, progress=True)
    assert [(r.index, r.label, r.status, r.accepted) for r in rows] == [
        (1, "live", "ok", True), (2, "", "ok", False)]
    assert "2/2 pairs" in capsys.readouterr().err
    for kind in ("live", "fake"):
        (tmp_path / kind).mkdir()
        for which, source in zip(("a", "b"), pairs[kind]):
            os.symlink(source, tmp_path / kind / f"{which}.raw")
    expected = [json.loads(line) for line in
                run_tool("batch", tmp_path, "--format", "jsonl", "--quiet").stdout.splitlines()]
    assert_rows_equal(tarnel.batch(tmp_path, jobs=1), expected)


def test_batch_refusals(manifest):
    with pytest.raises(ValueError, match="reference, probe"):
        tarnel.batch([("only-one",)])
    with pytest.raises(TypeError, match="list of .reference, probe.*not int"):
        tarnel.batch(123)
    with pytest.raises(ValueError, match="NUL"):
        tarnel.batch([("a\0b", "c")])
    with pytest.raises(TypeError, match="pairs item 2: a path must be"):
        tarnel.batch([("a", "b"), ("a", 5)])
    with pytest.raises(ValueError, match="is not a whole number from 0 to 2"):
        tarnel.batch(manifest, threshold_set=5)
    with pytest.raises(ValueError, match="jobs 257 is not a whole number from 0 to 256"):
        tarnel.batch(manifest, jobs=257)
    with pytest.raises(tarnel.InputError, match="pairs.csv.missing: cannot open"):
        tarnel.batch(str(manifest) + ".missing")
    with pytest.raises(ValueError, match="min_fiq 500"):
        tarnel.batch(manifest, min_fiq=500)
    with pytest.raises(ValueError, match="label 'plastic'"):
        tarnel.batch(manifest, label="plastic")
    with pytest.raises(ValueError, match="pair_by"):
        tarnel.batch(manifest, pair_by="only-one-token")


def test_a_path_is_a_path_in_every_entry_point(pairs, tmp_path):
    """A line break in a file name is a character like any other."""
    folder = tmp_path / "odd"
    folder.mkdir()
    reference, probe = folder / "line\nbreak reference.raw", folder / "line\nbreak probe.raw"
    os.symlink(pairs["live"][0], reference)
    os.symlink(pairs["live"][1], probe)
    expected = [json.loads(line) for line in
                run_tool("batch", folder, "--format", "jsonl", "--quiet").stdout.splitlines()]
    assert [(row["reference"], row["status"]) for row in expected] == [(str(reference), "ok")]
    assert_rows_equal(tarnel.batch(folder, jobs=1), expected)
    assert_rows_equal(tarnel.batch([(reference, probe)], jobs=1), expected)
    assert tarnel.analyze(reference, probe)["reference"] == str(reference)
    row, = tarnel.batch([(reference, str(probe) + "\nmissing")], jobs=1)
    assert row.status == "error" and "cannot open" in row.error
    row, = tarnel.batch([("", probe, "live")], jobs=1)
    assert row.error == "pairs item 1: a pair needs a reference and a probe path"


def test_batch_options_are_the_programs(pairs, tmp_path):
    # A folder of one kind named by other role tokens, a label for all of it
    # and a quality floor high enough to warn of every pair.
    folder = tmp_path / "captures"
    folder.mkdir()
    for stem, kind in (("f1", "live"), ("f2", "fake")):
        os.symlink(pairs[kind][1], folder / f"{stem}_after.raw")
        os.symlink(pairs[kind][0], folder / f"{stem}_before.raw")
    options = dict(pair_by="before,after", label="fake:gelatin", min_fiq=400)
    expected = [json.loads(line) for line in run_tool(
        "batch", folder, "--pair-by", "before,after", "--label", "fake:gelatin", "--min-fiq", 400,
        "--format", "jsonl", "--quiet").stdout.splitlines()]
    rows = tarnel.batch(folder, jobs=1, **options)
    assert_rows_equal(rows, expected)
    assert [(row.label, row.species, "low_fiq" in row.warnings) for row in rows] == [
        ("fake", "gelatin", True)] * 2
    assert [os.path.basename(row.reference) for row in rows] == ["f1_before.raw", "f2_before.raw"]


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
@pytest.mark.skipif(SANITIZED, reason="a Dask cluster under the preloaded sanitizer runtime is slow")
def test_batch_on_a_dask_cluster(manifest):
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                  dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
            distributed.Client(cluster.scheduler_address) as client:  # as for a remote cluster
        result = tarnel.batch(manifest, client)
    assert_rows_equal(result, program_rows(manifest))
    assert result._columns() is not None


def test_a_worker_kept_between_chunks_follows_the_settings(pairs):
    # A Dask worker thread's measuring state outlives each chunk; so does
    # this thread's, measuring a chunk as a worker does.
    from tarnel._batch import _measure_chunk
    from tarnel._results import BatchResult, _Segment

    items = tarnel._tarnel._pairs_of([(*pairs["live"], "live")], None)
    for centre, threshold_set in (((700, 500), 2), ((674, 468), 0), ((700, 500), 2)):
        expected = tool_json("analyze", *pairs["live"], "--centre", "%d,%d" % centre,
                             "--set", threshold_set)
        row, = BatchResult._of_segments(_Segment(*segment) for segment in _measure_chunk(
            items, centre, tarnel._tarnel.FRAME_SIZE, threshold_set, None))
        for name in ("centre_x", "centre_y", "threshold_set", "region_lower_y", "lower_ratio"):
            assert same_value(row[name], expected[name]), (centre, name)


def test_the_pair_picture_is_the_programs(pairs, tmp_path, monkeypatch):
    reference, probe = pairs["fake"]
    run_tool("render", probe, "--reference", reference, "--centre", "680,470", "--set", 1,
             "-o", tmp_path / "program.png")
    # Drawn in this process by the package's own drawing module: no program is run.
    monkeypatch.setattr(subprocess, "Popen", None)
    png = tarnel._tarnel._pair_picture(reference, probe, (680, 470), 1, tarnel._tarnel.FRAME_SIZE)
    assert png == (tmp_path / "program.png").read_bytes()
    with pytest.raises(tarnel.InputError, match="cannot open"):
        tarnel._tarnel._pair_picture(reference, tmp_path / "missing.raw", (680, 470), 0,
                                     tarnel._tarnel.FRAME_SIZE)


@pytest.mark.parametrize("blocked,message", [
    ("", ""), ("matplotlib", "tarnel.evaluation needs the Python package 'matplotlib'")])
def test_the_evaluation_loads_on_first_use(blocked, message):
    script = ("import sys\n"
              f"if {blocked!r}: sys.modules[{blocked!r}] = None\n"
              "import tarnel\n"
              "assert 'tarnel.evaluation' not in sys.modules\n"
              "print(tarnel.evaluation.evaluate.__name__)\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    if message:
        assert done.returncode == 1 and message in done.stderr.splitlines()[-1], done.stderr
    else:
        assert done.returncode == 0 and done.stdout == "evaluate\n", done.stderr


def test_module_prints_the_versions():
    env = dict(os.environ)
    output = subprocess.run([sys.executable, "-m", "tarnel", "--version"], capture_output=True,
                            text=True, env=env, check=True).stdout
    assert output == (f"tarnel (Python) {tarnel.__version__} (libtarnel {tarnel.LIBTARNEL_VERSION}, "
                      f"libortova {tarnel.LIBORTOVA_VERSION})\n")
    assert tarnel.LIBTARNEL_VERSION == run_tool("--version").stdout.split("libtarnel ")[1].split(",")[0]
    usage = subprocess.run([sys.executable, "-m", "tarnel", "frobnicate"], capture_output=True,
                           text=True, env=env)
    assert usage.returncode == 2 and "usage" in usage.stderr
