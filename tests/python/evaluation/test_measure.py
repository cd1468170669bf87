# SPDX-License-Identifier: MIT
"""Sets measured for the report: folders and manifests through tarnel.batch (local
processes or a Dask cluster), `python3 -m tarnel report` on a synthetic study, and
the progress bar on a terminal only."""

import json
import os
import pty
import re
import shutil
import subprocess
import sys

import pytest

from tarnel.evaluation.metrics import evaluate
from tarnel.evaluation.report_cli import main
from tarnel.evaluation.rows import load_rows, species_of
from tarnel.evaluation.sweep import accepted_at, builtin_limits, ratios

SPECIES = ["gelatin", "latex", "print", "silicone"]


@pytest.fixture(scope="module")
def study(tool, tmp_path_factory):
    """A synthetic study of 40 pairs (folder tree live/, fake/<species>/) and the rows
    of `tarnel batch` on it."""
    folder = tmp_path_factory.mktemp("study") / "set"
    subprocess.run([tool, "synth", "--dataset", str(folder), "--pairs", "40"], check=True,
                   stdout=subprocess.DEVNULL)
    done = subprocess.run([tool, "batch", str(folder), "--format", "jsonl", "--quiet"],
                          stdout=subprocess.PIPE, check=True)
    tool_rows = [json.loads(line) for line in done.stdout.decode().splitlines()]
    return folder, tool_rows


def _package_env():
    import tarnel
    root = os.path.dirname(os.path.dirname(os.path.abspath(tarnel.__file__)))
    return dict(os.environ, PYTHONPATH=root + os.pathsep + os.environ.get("PYTHONPATH", ""))


def test_a_folder_is_measured_by_the_package_as_the_tool_measures_it(study):
    folder, tool_rows = study
    for jobs in (1, 2):
        assert load_rows(folder, jobs=jobs) == tool_rows
    # Ratios spread around the limits here: the swept verdict is still the library's.
    assert accepted_at(*ratios(tool_rows), builtin_limits(tool_rows)).tolist() == \
        [r["accepted"] for r in tool_rows]
    assert sorted({species_of(r) for r in tool_rows if r["label"] == "fake"}) == SPECIES


def test_a_manifest_gives_species_from_its_label_column(study, tmp_path):
    folder, tool_rows = study
    fakes = [r for r in tool_rows if r["label"] == "fake"][:2]
    live = next(r for r in tool_rows if r["label"] == "live")
    manifest = tmp_path / "manifest.csv"
    manifest.write_text("reference,probe,label\n"
                        f"{fakes[0]['reference']},{fakes[0]['probe']},fake:gelatin\n"
                        f"{fakes[1]['reference']},{fakes[1]['probe']},FAKE:Silicone cast\n"
                        f"{live['reference']},{live['probe']},live\n"
                        f"{live['reference']},{live['probe']},\n")
    rows = load_rows(manifest)
    assert [(r["label"], r["species"]) for r in rows] == \
        [("fake", "gelatin"), ("fake", "silicone cast"), ("live", ""), ("", "")]
    evaluation = evaluate(rows)
    names = [r.name for r in evaluation.rates if r.note == "attack species"]
    assert names == ["APCER (gelatin)", "APCER (silicone cast)"]
    assert evaluation.counts["unlabelled_pairs"] == 1 and evaluation.bpcer.total == 1


def test_python_m_tarnel_report_on_a_synthetic_study(study, tmp_path):
    folder, tool_rows = study
    output, metrics = tmp_path / "report.html", tmp_path / "metrics.json"
    done = subprocess.run([sys.executable, "-m", "tarnel", "report", str(folder), "-o",
                           str(output), "--json", str(metrics), "--jobs", "2"],
                          capture_output=True, text=True, env=_package_env(), check=False)
    assert done.returncode == 0, done.stderr
    assert "\r" not in done.stderr  # no progress bar on a pipe
    assert f"report: {output}: 40 pairs (20 bona fide, 20 attack, 0 failed)" in done.stderr
    document = json.loads(metrics.read_text())
    assert sorted(document["counts"]["fake_pairs_by_species"]) == SPECIES
    expected = evaluate(tool_rows).as_dict()
    for key in ("counts", "rates", "operating_points", "misclassified", "flagged"):
        assert document[key] == expected[key], key
    text = output.read_text()
    assert "unspecified" not in text
    assert re.search(r"<th>Software</th><td>tarnel \(Python\) [^<;]*libortova [^<;]*</td>", text)
    assert all(f"APCER ({s})" in text for s in SPECIES)


def test_the_progress_bar_is_drawn_on_a_terminal(study, tmp_path):
    folder, _ = study
    leader, follower = pty.openpty()
    child = subprocess.Popen([sys.executable, "-m", "tarnel", "report", str(folder), "-o",
                              str(tmp_path / "r.html"), "--jobs", "2"], stderr=follower,
                             stdout=subprocess.DEVNULL, env=_package_env())
    os.close(follower)
    drawn = b""
    try:
        while True:  # read as it is drawn, so a full terminal buffer never blocks the child
            try:
                chunk = os.read(leader, 65536)
            except OSError:  # the child's end is closed: all read
                break
            if not chunk:
                break
            drawn += chunk
    finally:
        os.close(leader)
        code = child.wait(timeout=120)
    assert code == 0, drawn
    assert b"\r" in drawn and b"40/40 pairs" in drawn


def test_client_measures_on_a_dask_cluster(study, tmp_path):
    distributed = pytest.importorskip("distributed")
    folder, tool_rows = study
    metrics = tmp_path / "metrics.json"
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                                  dashboard_address=None) as cluster:
        assert main([str(folder), "-o", str(tmp_path / "r.html"), "--json", str(metrics),
                     "--client", cluster.scheduler_address, "--quiet"]) == 0
        with pytest.raises(ValueError):  # the report's own client is closed again
            distributed.default_client()
    document = json.loads(metrics.read_text())
    assert document["rates"] == evaluate(tool_rows).as_dict()["rates"]
    assert document["counts"]["pairs"] == 40


def test_client_address_that_answers_nothing_exits_1(study, tmp_path, capsys):
    dask = pytest.importorskip("dask")
    pytest.importorskip("distributed")
    folder, _ = study
    with dask.config.set({"distributed.comm.timeouts.connect": "1s"}):
        code = main([str(folder), "-o", str(tmp_path / "r.html"), "--quiet",
                     "--client", "tcp://127.0.0.1:1"])
    assert code == 1
    assert "--client tcp://127.0.0.1:1" in capsys.readouterr().err


def test_measuring_options_reach_the_batch(study, tool, tmp_path, capsys):
    folder, tool_rows = study
    own = tmp_path / "own"
    own.mkdir()
    for k, row in enumerate(r for r in tool_rows if r["label"] == "live"):
        if k == 2:
            break
        shutil.copy(row["reference"], own / f"f{k}-before.raw")
        shutil.copy(row["probe"], own / f"f{k}-after.raw")
    options = ["--pair-by", "before,after", "--label", "live", "--min-fiq", "400", "--set", "2"]
    metrics, output = tmp_path / "metrics.json", tmp_path / "r.html"
    assert main([str(own), "-o", str(output), "--json", str(metrics), "--quiet"] + options) == 0
    document = json.loads(metrics.read_text())
    assert document["counts"]["live_pairs"] == 2 and document["counts"]["flagged"] == 2
    assert all(r["warnings"] == ["low_fiq"] for r in document["flagged"])
    assert "<th>Threshold set</th><td>2</td>" in output.read_text()
    done = subprocess.run([tool, "batch", str(own), "--format", "jsonl", "--quiet"] + options,
                          stdout=subprocess.PIPE, check=True)
    expected = evaluate([json.loads(line) for line in done.stdout.decode().splitlines()])
    assert document["rates"] == expected.as_dict()["rates"]
    # Rows measured before cannot be measured again with other options.
    rows_file = tmp_path / "rows.jsonl"
    rows_file.write_bytes(done.stdout)
    assert main([str(rows_file), "-o", str(output), "--quiet", "--min-fiq", "10"]) == 1
    assert "--min-fiq cannot be applied" in capsys.readouterr().err
