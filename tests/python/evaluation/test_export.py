# SPDX-License-Identifier: MIT
"""Export for a laboratory: one CSV row per presentation, and the summary's
JSON against its published schema (docs/evaluation-summary.schema.json),
checked by a small validator of the keywords the schema uses."""

import csv
import json
import pathlib

from evaluation_helpers import make_row, write_jsonl
from tarnel.evaluation import report_cli

SCHEMA = pathlib.Path(__file__).resolve().parents[3] / "docs" / "evaluation-summary.schema.json"
TYPES = {"object": dict, "array": list, "string": str, "boolean": bool, "null": type(None)}


def _is(value, kind):
    if kind == "integer":
        return isinstance(value, int) and not isinstance(value, bool)
    if kind == "number":
        return isinstance(value, (int, float)) and not isinstance(value, bool)
    return isinstance(value, TYPES[kind])


def validate(value, schema, root, where="$"):
    """The list of places where value breaks schema."""
    if "$ref" in schema:
        schema = root["$defs"][schema["$ref"].rsplit("/", 1)[1]]
    errors = []
    if "oneOf" in schema:
        if sum(not validate(value, s, root, where) for s in schema["oneOf"]) != 1:
            errors.append(f"{where}: not exactly one of oneOf")
        return errors
    kinds = schema.get("type")
    if kinds is not None:
        kinds = [kinds] if isinstance(kinds, str) else kinds
        if not any(_is(value, k) for k in kinds):
            return [f"{where}: {value!r} is not {kinds}"]
    if "enum" in schema and value not in schema["enum"]:
        errors.append(f"{where}: {value!r} not in {schema['enum']}")
    if isinstance(value, dict):
        errors += [f"{where}: no {k}" for k in schema.get("required", []) if k not in value]
        for key, item in value.items():
            sub = schema.get("properties", {}).get(key, schema.get("additionalProperties"))
            if isinstance(sub, dict):
                errors += validate(item, sub, root, f"{where}.{key}")
    if isinstance(value, list) and "items" in schema:
        for k, item in enumerate(value):
            errors += validate(item, schema["items"], root, f"{where}[{k}]")
    return errors


def _rows():
    rows = [make_row(1, "live"), make_row(2, "live", lower=0.5),
            make_row(3, "fake", lower=0.0, species="gelatin"),
            make_row(4, "fake", lower=0.5, species="gelatin", warnings=("low_fiq",)),
            make_row(5, "fake", species="latex", status="error"), make_row(6, "")]
    for row, subject in zip(rows, ("s1", "s1", "s2", "s2", "s3", "")):
        row["subject"], row["attr_finger"] = subject, "index"
    return rows


def test_the_summary_json_follows_its_published_schema(tmp_path):
    schema = json.loads(SCHEMA.read_text())
    rows, dev = write_jsonl(tmp_path / "b.jsonl", _rows()), write_jsonl(tmp_path / "a.jsonl",
                                                                        _rows())
    document = tmp_path / "m.json"
    assert report_cli.main([rows, "-o", str(tmp_path / "r.html"), "--json", str(document),
                            "--quiet", "--allow-failed", "--compare", dev, "--dev", dev,
                            "--operating-point", "eer", "--limits", "0.1,0.08,10"]) == 0
    numbers = json.loads(document.read_text())
    assert validate(numbers, schema, schema) == []
    assert {"protocol", "given_limits", "comparison"} <= set(numbers)
    broken = dict(numbers, rates=[{"name": "x"}])
    assert validate(broken, schema, schema)  # the validator does find faults


def test_one_csv_row_per_presentation_with_its_decision_and_attributes(tmp_path):
    path = tmp_path / "p.csv"
    assert report_cli.main([write_jsonl(tmp_path / "b.jsonl", _rows()), "-o",
                            str(tmp_path / "r.html"), "--csv", str(path), "--quiet",
                            "--allow-failed", "--exclude-flagged"]) == 0
    lines = list(csv.DictReader(path.open()))
    assert len(lines) == 6
    assert list(lines[0])[:7] == ["index", "reference", "probe", "presentation", "species",
                                  "subject", "attr_finger"]
    shown = [(r["presentation"], r["species"], r["classified"], r["decision"], r["error_kind"])
             for r in lines]
    assert shown == [("bona fide", "", "yes", "accepted", ""),
                     ("bona fide", "", "yes", "rejected", "rejected bona fide"),
                     ("attack", "gelatin", "yes", "accepted", "accepted attack"),
                     ("attack", "gelatin", "no", "rejected", ""),  # flagged, left out
                     ("attack", "latex", "no", "", ""),  # failed
                     ("unlabelled", "", "no", "accepted", "")]
    assert lines[3]["warnings"] == "low_fiq" and lines[4]["status"] == "error"
