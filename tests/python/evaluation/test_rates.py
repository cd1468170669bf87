# SPDX-License-Identifier: MIT
import math

import pytest

from evaluation_helpers import make_row
from tarnel.evaluation.metrics import Options, evaluate


def _mixed_set():
    """Counts worked out by hand in the table of test_rates_by_hand."""
    cases = ([("live", 0.0, "", ())] * 8 + [("live", 0.5, "", ())] * 2 +
             [("live", 0.0, "", ("low_fiq",)), ("live", 0.6, "", ("blank_probe",))] +
             [("fake", 0.1, "gelatin", ())] + [("fake", 0.8, "gelatin", ())] * 4 +
             [("fake", 0.05, "latex", ()), ("fake", 0.05, "latex", ("saturated_probe",))] +
             [("fake", 0.8, "latex", ())] * 2 + [("fake", 0.9, "", ())] * 3 +
             [("", 0.0, "", ())] * 2)
    rows = [make_row(i, label, lower, species=species, warnings=warnings)
            for i, (label, lower, species, warnings) in enumerate(cases, 1)]
    rows.append(make_row(len(rows) + 1, "live", status="error"))
    rows.append(make_row(len(rows) + 1, "fake", species="gelatin", status="error"))
    return rows


def _table(evaluation):
    return {r.name: (r.count, r.total) for r in evaluation.rates}


@pytest.mark.parametrize("options,expected", [
    (Options(), {"APCER (gelatin)": (1, 5), "APCER (latex)": (2, 4),
                 "APCER (unspecified)": (0, 3), "APCER": (2, 4),
                 "APCER, all species pooled": (3, 12), "BPCER": (3, 12),
                 "APNRR": (1, 13), "BPNRR": (1, 13)}),
    (Options(exclude_flagged=True), {"APCER (latex)": (1, 3), "APCER": (1, 3),
                                     "APCER, all species pooled": (2, 11), "BPCER": (2, 10),
                                     "APNRR": (1, 13), "BPNRR": (1, 13)}),
    (Options(nonresponse_flagged=True), {"APCER (latex)": (1, 3), "APCER": (1, 3),
                                         "BPCER": (2, 10), "APNRR": (2, 13),
                                         "BPNRR": (3, 13)}),
])
def test_rates_by_hand(options, expected):
    evaluation = evaluate(_mixed_set(), options)
    table = _table(evaluation)
    for name, counts in expected.items():
        assert table[name] == counts, name
    assert evaluation.apcer_max.name == "latex"
    counts = evaluation.counts
    assert (counts["pairs"], counts["failed"], counts["flagged"], counts["unlabelled_pairs"]) == \
        (28, 2, 3, 2)
    assert counts["fake_pairs_by_species"] == {"gelatin": 6, "latex": 4, "unspecified": 3}


def test_misclassified_are_accepted_attacks_and_rejected_bona_fide():
    evaluation = evaluate(_mixed_set())
    picked = [(evaluation.rows[i]["label"], evaluation.rows[i]["accepted"])
              for i in evaluation.misclassified]
    assert sorted(picked) == [("fake", True)] * 3 + [("live", False)] * 3


@pytest.mark.parametrize("accepted_fakes,rejected_live", [(0, 0), (6, 9)])
def test_none_and_all_of_n(accepted_fakes, rejected_live):
    rows = [make_row(i, "fake", 0.0 if i <= accepted_fakes else 0.9) for i in range(1, 7)]
    rows += [make_row(10 + i, "live", 0.9 if i <= rejected_live else 0.0) for i in range(1, 10)]
    evaluation = evaluate(rows)
    apcer, bpcer = evaluation.apcer_max, evaluation.bpcer
    assert (apcer.count, apcer.total, bpcer.count, bpcer.total) == (accepted_fakes, 6,
                                                                    rejected_live, 9)
    if accepted_fakes == 0:
        assert (apcer.value, apcer.lower) == (0.0, 0.0)
        assert apcer.upper == pytest.approx(1 - 0.025 ** (1 / 6))
    else:
        assert (apcer.value, apcer.upper) == (1.0, 1.0)
        assert apcer.lower == pytest.approx(0.025 ** (1 / 6))


def test_species_from_the_label_when_the_row_has_none():
    rows = [make_row(1, "fake:silicone", 0.0), make_row(2, "fake", 0.9, species="latex")]
    for row in rows:
        row.pop("species") if row["label"] != "fake" else None
    assert _table(evaluate(rows))["APCER (silicone)"] == (1, 1)


def _bpcer20_set():
    """100 bona fide at lower ratios 0.01 ... 1.00; species A at 0.305, 0.315, ... 0.495
    (20 pairs), species B at 0.9 (never accepted below 0.9).  APCER <= 5 % allows one A
    pair: the largest such limit is 0.31, where 31 live pairs pass: BPCER20 = 69 %.
    Likewise BPCER10 (two A pairs, limit 0.32) = 68 % and BPCER100 (none, limit 0.30) = 70 %."""
    rows = [make_row(i, "live", round(0.01 * i, 2)) for i in range(1, 101)]
    rows += [make_row(200 + k, "fake", round(0.305 + 0.01 * k, 3), species="a")
             for k in range(20)]
    rows += [make_row(300 + k, "fake", 0.9, species="b") for k in range(10)]
    return rows


def test_bpcer_at_fixed_apcer():
    evaluation = evaluate(_bpcer20_set())
    expected = {"BPCER10": (68, 0.32, 2), "BPCER20": (69, 0.31, 1), "BPCER100": (70, 0.30, 0)}
    for name, (rejected, limit, fakes) in expected.items():
        point = evaluation.point(name)
        assert (point.bpcer.count, point.bpcer.total) == (rejected, 100), name
        assert point.lower_ratio_max == limit
        assert (point.apcer["a"].count, point.apcer["b"].count) == (fakes, 0)
        assert _table(evaluation)[name] == (rejected, 100)


def test_bpcer100_is_undefined_when_no_limit_reaches_it():
    rows = _bpcer20_set() + [make_row(999, "fake", None, species="a")]  # NaN: always accepted
    evaluation = evaluate(rows)
    assert evaluation.point("BPCER100") is None
    assert _table(evaluation)["BPCER100"] == (0, 0)
    assert evaluation.point("BPCER10").apcer_max.count == 2  # the NaN pair and 0.305


def test_equal_error_rate():
    rows = [make_row(i, "live", v) for i, v in enumerate((0.0, 0.1, 0.2, 0.3))]
    rows += [make_row(10 + i, "fake", v) for i, v in enumerate((0.15, 0.25, 0.35, 0.45))]
    evaluation = evaluate(rows)
    assert evaluation.eer == 0.25
    assert evaluation.point("EER").lower_ratio_max == 0.2


def test_set_without_labels_is_measured_not_rated():
    evaluation = evaluate([make_row(1, "", 0.0), make_row(2, "", 0.5),
                           make_row(3, "", status="error")])
    assert evaluation.apcer_max is None and evaluation.points == []
    assert math.isnan(evaluation.bpcer.value)
    counts = evaluation.counts
    assert (counts["unlabelled_pairs"], counts["unlabelled_accepted"], counts["failed"]) == \
        (3, 1, 1)
