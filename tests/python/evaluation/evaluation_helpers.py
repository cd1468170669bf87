# SPDX-License-Identifier: MIT
"""Rows built by hand for the evaluation tests (a module of its own name, so that
it cannot be mistaken for another test folder's conftest)."""

import json

import numpy as np

LIMITS = {"lower_ratio_max": 0.14, "middle_ratio_min": 0.08, "middle_ratio_max": 10.0}


def verdict(lower, middle, limits=LIMITS):
    """The verdict of a hand-built row, as plain float32 comparisons (None: NaN)."""
    lower_passed = lower is None or not np.float32(lower) > np.float32(limits["lower_ratio_max"])
    middle_passed = middle is None or not (
        np.float32(middle) < np.float32(limits["middle_ratio_min"])
        or np.float32(middle) > np.float32(limits["middle_ratio_max"]))
    return bool(lower_passed), bool(middle_passed)


def make_row(index, label, lower=0.0, middle=1.0, species="", status="ok", warnings=(),
             limits=LIMITS):
    """A batch row with the fields the evaluation reads."""
    row = {"index": index, "reference": f"r{index}.raw", "probe": f"p{index}.raw",
           "label": label, "species": species, "status": status,
           "error": "" if status == "ok" else "cannot open", "warnings": list(warnings),
           "warnings_text": "; ".join(warnings)}
    if status != "ok":
        row.update({k: None for k in ("threshold_set", "accepted", "lower_ratio", "middle_ratio",
                                      "lower_test_passed", "middle_test_passed", "main_fiq",
                                      *limits)})
        return row
    lower_passed, middle_passed = verdict(lower, middle, limits)
    row.update(limits)
    row.update({"threshold_set": 0, "lower_ratio": lower, "middle_ratio": middle,
                "lower_test_passed": lower_passed, "middle_test_passed": middle_passed,
                "accepted": lower_passed and middle_passed,
                "verdict_hex": "0xFFFFFFFF" if lower_passed and middle_passed else "0xFFFFFFEF",
                "main_fiq": 200})
    return row


def write_jsonl(path, rows):
    with open(path, "w", encoding="utf-8") as handle:
        for row in rows:
            handle.write(json.dumps(row) + "\n")
    return str(path)
