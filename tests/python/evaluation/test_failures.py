# SPDX-License-Identifier: MIT
"""Failures are never silent: failed pairs fail the report, an unrated species
fails the gate, an interrupted batch marks its output incomplete, Ctrl-C gives
one line and status 130, a batch on a cluster without workers says so."""

import os
import signal
import subprocess
import sys
import time

import pytest

from evaluation_helpers import make_row, write_jsonl
from tarnel.evaluation import metrics, report_cli
from tarnel.evaluation.rows import IncompleteRows, read_jsonl

PYTHON = sys.executable


def test_failed_pairs_fail_the_report_unless_allowed(tool_set, tmp_path, capsys):
    _, _, rows_file, rows = tool_set
    failed = [row for row in rows if row["status"] == "error"]
    out = tmp_path / "r.html"
    assert report_cli.main([str(rows_file), "-o", str(out), "--quiet"]) == 1
    message = capsys.readouterr().err
    assert (f"{len(failed)} of {len(rows)} pairs failed to load or measure (first: pair "
            f"{failed[0]['index']}: {failed[0]['error']})") in message
    assert "--allow-failed accepts that" in message
    assert out.is_file()  # the report is still written, to show the failures
    assert report_cli.main([str(rows_file), "-o", str(out), "--quiet", "--allow-failed"]) == 0


def test_a_species_without_classified_presentations_is_shown_and_fails_the_gate():
    rows = [make_row(1, "live"), make_row(2, "live"),
            make_row(3, "fake", lower=0.5, species="gelatin"),
            make_row(4, "fake", lower=0.0, species="gelatin"),  # accepted
            make_row(5, "fake", species="latex", status="error"),
            make_row(6, "fake", species="latex", status="error")]
    evaluation = metrics.evaluate(rows)
    assert evaluation.unrated_species == ["latex"]
    assert evaluation.apcer_max.name == "gelatin" and evaluation.apcer_max.value == 0.5
    latex = next(r for r in evaluation.rates if r.name == "APCER (latex)")
    assert latex.total == 0 and "none of its 2 attack presentations" in latex.note
    failures, _ = report_cli.gate(evaluation, max_apcer=0.9)
    assert failures == ["APCER (latex) cannot be rated: none of its attack presentations was "
                        "classified"]
    assert report_cli.gate(evaluation, max_bpcer=0.9)[0] == []  # only the APCER bound
    html = report_cli.report.render_html(evaluation, dataset="x", gate=(failures, []))
    assert "not rated (no classified presentation): latex" in html
    assert "Gate failed: APCER (latex) cannot be rated" in html


def test_an_incomplete_rows_file_is_refused_unless_partial(tmp_path):
    path = write_jsonl(tmp_path / "rows.jsonl", [make_row(1, "live"), make_row(2, "live")])
    with open(path, "a", encoding="utf-8") as handle:
        handle.write('{"incomplete": true, "interrupted": "interrupted after 2 of 9 pairs"}\n')
    with pytest.raises(IncompleteRows, match="interrupted after 2 of 9 pairs.*--partial"):
        read_jsonl(path)
    assert [r["index"] for r in read_jsonl(path, partial=True)] == [1, 2]
    out = str(tmp_path / "r.html")
    assert report_cli.main([path, "-o", out, "--quiet"]) == 1
    assert report_cli.main([path, "-o", out, "--quiet", "--partial"]) == 0


@pytest.fixture(scope="module")
def long_manifest(tool, tmp_path_factory):
    """One synthetic pair listed 4000 times: long enough to interrupt."""
    folder = tmp_path_factory.mktemp("long")
    subprocess.run([tool, "synth", "--kind", "live", "--seed", "3", "-o", str(folder / "p")],
                   check=True, stdout=subprocess.DEVNULL)
    manifest = folder / "pairs.csv"
    manifest.write_text("p-reference.raw,p-probe.raw,live\n" * 4000)
    return manifest


def _interrupt_after_first_line(command, env=None):
    # Unbuffered: communicate() reads the pipe itself, past any buffer of readline.
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                               bufsize=0)
    first = process.stdout.readline()
    process.send_signal(signal.SIGINT)
    rest, err = process.communicate(timeout=120)
    return process.returncode, first + rest, err.decode()


@pytest.mark.parametrize("jobs", ["1", "3"])
def test_an_interrupted_batch_says_so_and_marks_its_rows_incomplete(tool, long_manifest,
                                                                    tmp_path, jobs):
    code, out, err = _interrupt_after_first_line(
        [tool, "batch", str(long_manifest), "--format", "jsonl", "-q", "-j", jobs])
    assert code == 130
    lines = out.decode().splitlines()
    done = len(lines) - 1
    assert 1 <= done < 4000
    assert lines[-1] == ('{"incomplete":true,"interrupted":"interrupted after '
                         f'{done} of 4000 pairs"}}')
    assert f"interrupted after {done} of 4000 pairs; the output is marked incomplete" in err
    assert f"interrupted after {done} of 4000 pairs: the rows and rates cover" in err
    assert [int(line.split(",")[0].split(":")[1]) for line in lines[:-1]] == \
        list(range(1, done + 1))  # complete rows, in order
    rows = tmp_path / "rows.jsonl"
    rows.write_bytes(out)
    with pytest.raises(IncompleteRows):
        read_jsonl(str(rows))


def test_an_interrupted_csv_batch_ends_with_a_comment_line(tool, long_manifest):
    code, out, _ = _interrupt_after_first_line(
        [tool, "batch", str(long_manifest), "--format", "csv", "-q"])
    assert code == 130
    assert out.decode().splitlines()[-1].startswith("# incomplete: interrupted after ")


@pytest.mark.parametrize("jobs", ["1", "2"])
def test_ctrl_c_in_the_report_gives_one_line_and_no_traceback(long_manifest, tmp_path, jobs):
    env = dict(os.environ)
    process = subprocess.Popen([PYTHON, "-m", "tarnel", "report", str(long_manifest), "-o",
                                str(tmp_path / "r.html"), "--jobs", jobs],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                               start_new_session=True)
    # The 4000 pairs take several seconds to measure: 2 s in, the work has begun.
    time.sleep(2.0)
    assert process.poll() is None
    os.killpg(process.pid, signal.SIGINT)  # as a terminal's Ctrl-C: the whole group
    _, err = process.communicate(timeout=120)
    err = err.decode()
    assert process.returncode == 130, err
    assert "Traceback" not in err and "KeyboardInterrupt" not in err
    assert "report: interrupted; nothing was written" in err
    assert not (tmp_path / "r.html").exists()


def test_batch_timeout_on_a_local_pool(long_manifest):
    import tarnel
    with pytest.raises(TimeoutError, match=r"not done after 0.2 s \(\d+ of 4000 pairs measured\)"):
        tarnel.batch(str(long_manifest), jobs=2, timeout=0.2)
    with pytest.raises(ValueError, match="timeout must be a positive number"):
        tarnel.batch(str(long_manifest), timeout=0)


def test_leaving_flagged_pairs_out_counts_the_accepted_attacks_it_hides():
    rows = [make_row(1, "live"), make_row(2, "live", lower=0.5, warnings=("blank_probe",)),
            make_row(3, "fake", lower=0.0, species="gelatin", warnings=("blank_probe",)),
            make_row(4, "fake", lower=0.0, species="gelatin", warnings=("low_fiq",)),
            make_row(5, "fake", lower=0.5, species="gelatin", warnings=("low_fiq",)),
            make_row(6, "fake", lower=0.5, species="gelatin")]
    kept = metrics.evaluate(rows)
    assert (kept.apcer_max.count, kept.apcer_max.total) == (2, 4)
    assert kept.counts["left_out_accepted_attacks"] == 0
    for options in (metrics.Options(exclude_flagged=True),
                    metrics.Options(nonresponse_flagged=True)):
        evaluation = metrics.evaluate(rows, options)
        assert (evaluation.apcer_max.count, evaluation.apcer_max.total) == (0, 1)
        assert evaluation.counts["left_out_accepted_attacks"] == 2
        assert evaluation.counts["left_out_rejected_bona_fide"] == 1
        html = report_cli.report.render_html(evaluation, dataset="x")
        assert ("left out with them: 2 accepted attack presentations, 1 rejected bona fide "
                "presentations") in html
