# SPDX-License-Identifier: MIT
import json
import os
import re
import subprocess
import tempfile

import numpy as np
import pytest

from evaluation_helpers import make_row, write_jsonl
from tarnel.evaluation.report_cli import main
from tarnel.evaluation.rows import load_rows

CHROMIUM = "/usr/bin/chromium"
FIGURES = ("fig-det", "fig-histograms", "fig-scatter", "fig-sweeps", "fig-fiq")


@pytest.fixture
def gate_rows(tmp_path):
    """APCER 1 of 10 (gelatin), BPCER 2 of 20."""
    rows = [make_row(i, "fake", 0.0 if i == 1 else 0.9, species="gelatin") for i in range(1, 11)]
    rows += [make_row(20 + i, "live", 0.9 if i <= 2 else 0.0) for i in range(1, 21)]
    return write_jsonl(tmp_path / "rows.jsonl", rows)


@pytest.mark.parametrize("bounds,code,named", [
    ([], 0, []),
    (["--max-apcer", "0.10", "--max-bpcer", "0.10"], 0, []),  # equal to the bound passes
    (["--max-apcer", "0.05"], 1, ["APCER (gelatin) 10.00% (1 of 10) exceeds 5.00%"]),
    (["--max-bpcer", "0.05"], 1, ["BPCER 10.00% (2 of 20) exceeds 5.00%"]),
    (["--max-apcer", "0.09", "--max-bpcer", "0.09"], 1, ["APCER (gelatin)", "BPCER 10.00%"]),
])
def test_gate_exit_codes(gate_rows, tmp_path, capsys, bounds, code, named):
    metrics = tmp_path / "metrics.json"
    assert main([gate_rows, "-o", str(tmp_path / "r.html"), "--json", str(metrics),
                 "--quiet"] + bounds) == code
    error = capsys.readouterr().err
    for text in named:
        assert text in error
    assert ("gate:" in error) == bool(named)
    document = json.loads(metrics.read_text())
    assert document["gate"]["passed"] == (code == 0)
    assert document["apcer_max"]["count"] == 1 and document["bpcer"]["total"] == 20
    builtin = document["operating_points"][0]
    assert (builtin["name"], builtin["lower_ratio_max"]) == ("built-in", 0.14)  # not 0.14000000059
    sweep = document["sweeps"]["lower_ratio_max"]
    assert sweep["thresholds"] == [None, 0.0, 0.14, 0.9]  # -inf first
    assert sweep["accepted_live"] == [0, 18, 18, 20]
    assert sweep["accepted_attack"] == {"gelatin": [0, 1, 1, 10]}


def test_gate_fails_a_rate_with_no_pairs(tmp_path, capsys):
    rows = write_jsonl(tmp_path / "rows.jsonl", [make_row(i, "live", 0.0) for i in range(1, 4)])
    assert main([rows, "-o", str(tmp_path / "r.html"), "--quiet", "--max-apcer", "0.5",
                 "--max-bpcer", "0.5"]) == 1
    error = capsys.readouterr().err
    assert "gate: APCER has no pairs to rate (bound 50.00%)" in error
    assert "BPCER" not in error


def test_flagged_pairs_show_their_warnings(tmp_path):
    rows = [make_row(1, "fake", 0.0, species="gelatin", warnings=("blank_probe",)),
            make_row(2, "live", 0.0, warnings=("low_fiq",)), make_row(3, "live", 0.0)]
    rows[0]["warnings_text"] = "the probe frame is blank (0 of 1920000 pixels at level 16 or above, fewer than 2 %)"
    rows[1]["warnings_text"] = "the main FIQ 12 of the probe is below --min-fiq 40"
    output = tmp_path / "r.html"
    assert main([write_jsonl(tmp_path / "rows.jsonl", rows), "-o", str(output), "--quiet"]) == 0
    text = output.read_text()
    for row in rows[:2]:
        assert row["warnings_text"] in text and row["warnings"][0] in text
    assert "Other flagged pairs (1)" in text
    assert "2 pairs carry warnings; 1 of them is among the misclassified pairs above." in text


@pytest.mark.parametrize("arguments", [
    ["SET"],                                                  # no -o
    ["SET", "-o", "r.html", "--max-apcer", "1.5"],
    ["SET", "-o", "r.html", "--exclude-flagged", "--nonresponse-flagged"],
    ["SET", "-o", "r.html", "--centre", "12"],
    ["SET", "-o", "r.html", "--jobs", "0"],
    ["SET", "-o", "r.html", "--set", "3"],
    ["SET", "-o", "-", "--json", "-"],
])
def test_bad_usage_exits_2(gate_rows, arguments, capsys):
    assert main([gate_rows if a == "SET" else a for a in arguments]) == 2


def test_unreadable_set_and_unwritable_output_exit_1(gate_rows, tmp_path, capsys):
    assert main([str(tmp_path / "none.jsonl"), "-o", str(tmp_path / "r.html")]) == 1
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    assert main([gate_rows, "-o", str(fifo), "--quiet"]) == 1
    assert "fifo: is a FIFO with no reader; nothing was written" in capsys.readouterr().err
    assert os.path.exists(fifo) and not os.path.isfile(fifo)
    assert not [n for n in os.listdir(tmp_path) if ".tmp-" in n]


@pytest.mark.parametrize("html_to_stdout", [True, False])
def test_dash_is_standard_output(gate_rows, tmp_path, capsys, monkeypatch, html_to_stdout):
    monkeypatch.chdir(tmp_path)
    other = tmp_path / "other"
    arguments = ["-o", "-", "--json", str(other)] if html_to_stdout else \
        ["-o", str(other), "--json", "-"]
    assert main([gate_rows, "--quiet"] + arguments) == 0
    written = capsys.readouterr().out
    if html_to_stdout:
        assert written.startswith("<!DOCTYPE html>") and json.loads(other.read_text())
    else:
        assert json.loads(written)["bpcer"]["total"] == 20
    assert not (tmp_path / "-").exists()


def test_output_through_a_link_keeps_the_link(gate_rows, tmp_path):
    target = tmp_path / "target.html"
    target.write_text("old")
    link = tmp_path / "link.html"
    link.symlink_to(target)
    assert main([gate_rows, "-o", str(link), "--quiet"]) == 0
    assert link.is_symlink() and "<!DOCTYPE html>" in target.read_text()


def test_a_replaced_report_keeps_its_permissions(gate_rows, tmp_path):
    report = tmp_path / "private.html"
    report.write_text("old")
    report.chmod(0o600)
    assert main([gate_rows, "-o", str(report), "--quiet"]) == 0
    assert "<!DOCTYPE html>" in report.read_text()
    assert (report.stat().st_mode & 0o7777) == 0o600


def test_report_and_json_are_written_both_or_neither(gate_rows, tmp_path, capsys):
    (tmp_path / "metrics.json").mkdir()
    report = tmp_path / "r.html"
    assert main([gate_rows, "-o", str(report), "--json", str(tmp_path / "metrics.json"),
                 "--quiet"]) == 1
    assert "metrics.json: is a directory" in capsys.readouterr().err
    assert sorted(os.listdir(tmp_path)) == ["metrics.json", "rows.jsonl"]


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to make another user's link")
def test_a_foreign_link_in_a_shared_folder_is_not_followed(gate_rows, tmp_path, capsys):
    shared = tmp_path / "sticky"
    shared.mkdir()
    shared.chmod(0o1777)
    victim = tmp_path / "important.conf"
    victim.write_text("old")
    link = shared / "report.html"
    link.symlink_to(victim)
    os.lchown(link, 65534, 65534)
    assert main([gate_rows, "-o", str(link), "--quiet"]) == 1
    assert f"the symbolic link {link} belongs to another user" in capsys.readouterr().err
    assert victim.read_text() == "old" and link.is_symlink()


def test_a_dangling_link_creates_no_report(gate_rows, tmp_path, capsys):
    link = tmp_path / "link.html"
    link.symlink_to(tmp_path / "nowhere.html")
    assert main([gate_rows, "-o", str(link), "--quiet"]) == 1
    assert "which does not exist; no file is created through a link" in capsys.readouterr().err
    assert not (tmp_path / "nowhere.html").exists()


def test_a_manifest_is_measured_like_its_rows(tool_set):
    folder, manifest, rows_file, rows = tool_set
    measured = load_rows(manifest)
    assert [(r["label"], r["status"], r["accepted"]) for r in measured] == \
        [(r["label"], r["status"], r["accepted"]) for r in rows]


NETWORK = [
    re.compile(r"https?://", re.I),
    re.compile(r"""(?:src|href|action|srcset)\s*=\s*["']?\s*//""", re.I),
    re.compile(r"""url\(\s*["']?\s*(?!#|data:)""", re.I),
    re.compile(r"@import", re.I),
]


def _chromium(*arguments):
    with tempfile.TemporaryDirectory(prefix="tarnel-chromium-") as profile:
        command = [CHROMIUM, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", f"--user-data-dir={profile}", *arguments]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")
        return subprocess.run(command, capture_output=True, text=True, timeout=120, check=False)


@pytest.fixture(scope="module")
def rendered_report(tool_set, tmp_path_factory):
    folder, manifest, rows_file, rows = tool_set
    output = tmp_path_factory.mktemp("report") / "report.html"
    assert main([str(rows_file), "-o", str(output), "--quiet", "--allow-failed"]) == 0
    return output


def test_report_is_self_contained(rendered_report):
    text = rendered_report.read_text()
    for pattern in NETWORK:
        assert not pattern.search(text), pattern.pattern
    assert "<script" not in text.lower() and "<link" not in text.lower()
    assert text.count("<svg") == len(FIGURES)
    names = re.findall(r"""\bid=["']([^"']+)""", text)
    assert len(names) == len(set(names)), "an id is used twice"
    for name in set(re.findall(r"""(?:href=["']#|url\(#)([^"')]+)""", text)):
        assert name in names, name
    assert text.count("src='data:image/") >= 2  # the NaN attack and the +inf bona fide pair
    assert re.search(r"<th>Software</th><td>tarnel \(Python\) [^<]*libtarnel [^<]*; the rows "
                     r"were measured before", text)


@pytest.mark.skipif(not os.access(CHROMIUM, os.X_OK), reason="no chromium")
def test_report_renders_in_chromium(rendered_report, tmp_path):
    dom = _chromium("--dump-dom", rendered_report.as_uri())
    assert dom.returncode == 0, dom.stderr
    assert 'id="rates-table"' in dom.stdout and "APCER" in dom.stdout and "BPNRR" in dom.stdout
    for figure in FIGURES:
        assert re.search(rf'<figure id="{figure}"><svg', dom.stdout), figure
    screenshot = tmp_path / "report.png"
    shot = _chromium(f"--screenshot={screenshot}", "--window-size=1280,2000",
                     rendered_report.as_uri())
    assert shot.returncode == 0 and screenshot.exists(), shot.stderr
    import matplotlib.image
    pixels = matplotlib.image.imread(str(screenshot))[..., :3]
    assert pixels.shape[:2] == (2000, 1280)
    colours = np.unique((pixels * 255).astype(np.uint8).reshape(-1, 3), axis=0)
    assert len(colours) > 100 and pixels.std() > 0.05
    assert (pixels.reshape(-1, 3).min(axis=1) < 0.3).mean() > 0.005  # text and lines drawn


def test_many_misclassified_pairs_beyond_the_pictures_go_to_a_table(tmp_path):
    rows = [make_row(i, "fake", 0.0) for i in range(1, 71)] + [make_row(100, "live", 0.0)]
    output = tmp_path / "r.html"
    assert main([write_jsonl(tmp_path / "rows.jsonl", rows), "-o", str(output), "--quiet"]) == 0
    text = output.read_text()
    assert text.count("<div class='pair'>") == 60
    table = text[text.index("id='misclassified-more'"):]
    assert table[:table.index("</table>")].count("<tr>") == 11  # header and 10 pairs


def test_the_module_runs_as_a_program(gate_rows, tmp_path):
    import sys

    import tarnel.evaluation
    package_root = os.path.dirname(os.path.dirname(os.path.dirname(tarnel.evaluation.__file__)))
    env = dict(os.environ, PYTHONPATH=package_root + os.pathsep + os.environ.get("PYTHONPATH", ""))
    done = subprocess.run([sys.executable, "-m", "tarnel.evaluation", gate_rows, "-o",
                           str(tmp_path / "r.html"), "--max-apcer", "0.05"],
                          capture_output=True, text=True, env=env, check=False)
    assert done.returncode == 1
    assert "gate: APCER (gelatin) 10.00% (1 of 10) exceeds 5.00%" in done.stderr
    assert done.stdout == "" and (tmp_path / "r.html").is_file()


def test_a_set_whose_pairs_all_failed_is_reported(tmp_path):
    rows = [make_row(1, "live", status="error"),
            make_row(2, "fake", species="gelatin", status="error")]
    output, metrics = tmp_path / "r.html", tmp_path / "m.json"
    assert main([write_jsonl(tmp_path / "rows.jsonl", rows), "-o", str(output), "--json",
                 str(metrics), "--quiet"]) == 1  # every pair failed
    assert main([write_jsonl(tmp_path / "rows.jsonl", rows), "-o", str(output), "--json",
                 str(metrics), "--quiet", "--allow-failed"]) == 0
    text = output.read_text()
    assert "<th>Decision rule</th><td>— (no pair was measured)</td>" in text
    table = text[text.index("id='failed-table'"):]
    assert "<td>attack: gelatin</td><td class='path'>r2.raw</td><td class='path'>p2.raw</td>" \
        in table
    rates = {r["name"]: (r["count"], r["total"]) for r in json.loads(metrics.read_text())["rates"]}
    assert (rates["APNRR"], rates["BPNRR"]) == ((1, 1), (1, 1))
