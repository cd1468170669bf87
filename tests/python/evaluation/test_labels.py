# SPDX-License-Identifier: MIT
"""Labels that cannot drift, worked through the program and the package: a
lab-style tree with case variants, subject folders and a contradicting
folder; a manifest with extra columns."""

import json
import os
import subprocess
import warnings

import pytest

import tarnel
from tarnel.evaluation import metrics, report_cli

LAYOUT = "{label}/{species}/{subject}/..."


def _pair(tool, folder, kind, seed):
    os.makedirs(folder, exist_ok=True)
    subprocess.run([tool, "synth", "--kind", kind, "--seed", str(seed), "-o",
                    os.path.join(folder, f"a{seed}")], check=True, stdout=subprocess.DEVNULL)


@pytest.fixture(scope="module")
def lab_tree(tool, tmp_path_factory):
    root = tmp_path_factory.mktemp("lab") / "campaign"
    _pair(tool, root / "Live" / "subject1", "live", 1)
    _pair(tool, root / "Live" / "subject1", "live", 2)
    _pair(tool, root / "live" / "subject2", "live", 3)
    _pair(tool, root / "fake" / "Gelatin" / "subject1", "fake", 4)
    _pair(tool, root / "fake" / "gelatin" / "subject2", "fake", 5)
    _pair(tool, root / "Attack" / "silicone" / "subject3", "fake", 6)
    _pair(tool, root / "fake" / "silicone" / "live" / "attempt2", "fake", 7)  # contradicts itself
    return root


def _list(tool, *arguments):
    return subprocess.run([tool, "batch", *arguments, "--list-pairs", "--format", "jsonl"],
                          capture_output=True, text=True, check=False)


def test_a_lab_tree_under_a_stated_layout(tool, lab_tree):
    done = _list(tool, str(lab_tree), "--layout", LAYOUT)
    assert done.returncode == 1  # the contradicting folder
    rows = [json.loads(line) for line in done.stdout.splitlines()]
    assert len(rows) == 7
    oks = [r for r in rows if r["status"] == "ok"]
    assert sorted((r["label"], r["species"], r["subject"]) for r in oks) == [
        ("fake", "gelatin", "subject1"), ("fake", "gelatin", "subject2"),
        ("fake", "silicone", "subject3"), ("live", "", "subject1"), ("live", "", "subject1"),
        ("live", "", "subject2")]
    (failed,) = [r for r in rows if r["status"] == "error"]
    assert failed["error"].endswith("the folders 'fake' and 'live' on "
                                    "fake/silicone/live/attempt2 contradict each other "
                                    "(fake and live)")
    assert done.stderr.count("species 'Gelatin', 'gelatin' are counted as one: gelatin") == 1

    text = subprocess.run([tool, "batch", str(lab_tree), "--list-pairs"], capture_output=True,
                          text=True, check=False).stdout
    assert text.splitlines()[0] == ("layout: .../{label}/{species}/... (the default; --layout "
                                    "to state another)")


def test_the_package_reads_the_tree_as_the_program_does_and_the_numbers_follow(tool, lab_tree,
                                                                              tmp_path):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = tarnel.batch(str(lab_tree), jobs=1, layout=LAYOUT)
    assert [str(w.message) for w in caught] == [
        "species 'Gelatin', 'gelatin' are counted as one: gelatin"]
    rows = [row.as_dict() for row in result]
    listed = [json.loads(line) for line in _list(tool, str(lab_tree), "--layout",
                                                 LAYOUT).stdout.splitlines()]
    for key in ("index", "reference", "probe", "label", "species", "subject", "status", "error"):
        assert [r[key] for r in rows] == [r[key] for r in listed], key
    evaluation = metrics.evaluate(rows)
    counts = evaluation.counts
    assert (counts["pairs"], counts["failed"], counts["live_pairs"], counts["fake_pairs"],
            counts["unlabelled_pairs"]) == (7, 1, 3, 3, 1)
    assert counts["fake_pairs_by_species"] == {"gelatin": 2, "silicone": 1}
    by_name = {r.name: r for r in evaluation.rates}
    assert (by_name["APCER (gelatin)"].total, by_name["APCER (silicone)"].total) == (2, 1)
    assert by_name["BPCER"].total == 3
    document = tmp_path / "m.json"
    assert report_cli.main([str(lab_tree), "-o", str(tmp_path / "r.html"), "--json",
                            str(document), "--layout", LAYOUT, "--quiet", "--jobs", "1"]) == 1
    failed = json.loads(document.read_text())["failed"]
    assert len(failed) == 1 and "contradict each other" in failed[0]["error"]


def test_a_manifest_with_extra_columns_keeps_them_in_every_output(tool, lab_tree, tmp_path):
    live = lab_tree / "Live" / "subject1"
    fake = lab_tree / "fake" / "Gelatin" / "subject1"
    manifest = tmp_path / "m.csv"
    manifest.write_text(
        "subject,finger,session,reference,probe,label,species\n"
        f"s1,left index,1,{live}/a1-reference.raw,{live}/a1-probe.raw,bona fide,\n"
        f"s1,left index,2,{live}/a2-reference.raw,{live}/a2-probe.raw,live,\n"
        f"s1,right thumb,1,{fake}/a4-reference.raw,{fake}/a4-probe.raw,attack,GELATIN\n"
        f"s1,right thumb,1,{fake}/a4-reference.raw,{fake}/a4-probe.raw,attack,gelatin\n")
    done = subprocess.run([tool, "batch", str(manifest), "--format", "csv", "-q"],
                          capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    header, *lines = done.stdout.splitlines()
    columns = header.split(",")
    assert columns[:9] == ["index", "reference", "probe", "label", "species", "subject",
                           "attr_finger", "attr_session", "status"]
    assert [line.split(",")[3:8] for line in lines] == [
        ["live", "", "s1", "left index", "1"], ["live", "", "s1", "left index", "2"],
        ["fake", "gelatin", "s1", "right thumb", "1"],
        ["fake", "gelatin", "s1", "right thumb", "1"]]
    warnings_column = columns.index("warnings")
    assert lines[3].split(",")[warnings_column] == "duplicate_pair"
    rows = tarnel.batch(str(manifest), jobs=1)
    assert [row["attr_finger"] for row in rows] == ["left index", "left index", "right thumb",
                                                    "right thumb"]
    assert rows[3]["warnings"] == ["duplicate_pair"]
    document = tmp_path / "m.json"
    assert report_cli.main([str(manifest), "-o", str(tmp_path / "r.html"), "--json",
                            str(document), "--quiet"]) == 0
    flagged = json.loads(document.read_text())["flagged"]
    assert [(f["index"], f["subject"], f["attr_session"]) for f in flagged] == [(4, "s1", "1")]
