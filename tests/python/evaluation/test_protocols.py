# SPDX-License-Identifier: MIT
"""Subjects, protocols and comparisons with worked numbers: the subject
bootstrap beside Clopper-Pearson, limits chosen on a development set and
rated on an evaluation set, two runs compared with McNemar's exact test, the
EER and BPCERx on several species, and the report's tables read back."""

import json
import re

import numpy as np
import pytest

from evaluation_helpers import make_row, write_jsonl
from tarnel.evaluation import compare as C
from tarnel.evaluation import metrics, protocols, report_cli
from tarnel.evaluation import subjects as S
from tarnel.evaluation.sweep import Limits


def _with_subject(row, subject):
    row["subject"] = subject
    return row


def test_the_subject_bootstrap_widens_the_interval_when_one_subject_errs_throughout():
    # Four subjects with five bona fide presentations each; subject A is
    # rejected every time.  BPCER 5 of 20 = 25 %.  Clopper-Pearson, which takes
    # the 20 as independent: 8.66 % ... 49.1 %.  Resampling subjects, the rate
    # is k/4 with k ~ Bin(4, 1/4): P(k = 0) = 31.6 %, P(k <= 2) = 94.9 %,
    # P(k <= 3) = 99.6 %, so the 2.5th and 97.5th percentiles are 0 and 75 %.
    rows = [_with_subject(make_row(5 * s + k, "live", lower=0.5 if s == 0 else 0.0), "ABCD"[s])
            for s in range(4) for k in range(5)]
    evaluation = metrics.evaluate(rows)
    assert (evaluation.bpcer.count, evaluation.bpcer.total) == (5, 20)
    assert (round(evaluation.bpcer.lower, 4), round(evaluation.bpcer.upper, 4)) == (0.0866, 0.491)
    interval = S.rate_intervals(evaluation)["BPCER"]
    assert (interval.lower, interval.upper, interval.subjects) == (0.0, 0.75, 4)
    assert (interval.seed, interval.replicates) == (30107, 2000)
    assert S.subject_table(evaluation)[0] == ("A", 5, 5, 0, 0)
    # Without subjects every presentation is its own: the interval narrows.
    alone = S.rate_intervals(metrics.evaluate([{**r, "subject": ""} for r in rows]))["BPCER"]
    assert alone.subjects == 20 and alone.upper < 0.5


def _set(live_lowers, fake_lowers, start=1):
    rows = [make_row(start + k, "live", lower=v) for k, v in enumerate(live_lowers)]
    return rows + [make_row(start + 100 + k, "fake", lower=v, species=s)
                   for k, (s, v) in enumerate(fake_lowers)]


DEV = _set([0.01 * k for k in range(1, 21)], [("a", 0.15 + 0.01 * k) for k in range(20)])
EVAL = _set([0.10, 0.12, 0.14, 0.16], [("a", 0.149), ("a", 0.151), ("a", 0.3)])


def test_limits_chosen_on_a_development_set_are_rated_on_the_evaluation_set():
    # BPCER20 on the development set: at most 1 of its 20 attacks accepted, so
    # lowerRatioMax 0.15 (the attack at 0.15 accepted, 5 %), where 15 of the 20
    # bona fide are accepted: BPCER 25 %.  Every window lets the middle ratios
    # (all 1) through; the widest, the built-in one, is kept.
    limits, dev = protocols.choose_limits(metrics.evaluate(DEV), "bpcer20")
    assert limits == Limits(np.float32(0.15), np.float32(0.08), np.float32(10.0))
    assert (dev.apcer_max.count, dev.apcer_max.total, dev.bpcer.count) == (1, 20, 5)
    rated = protocols.rate_at([r for r in EVAL], limits)
    assert (rated.apcer["a"].count, rated.apcer["a"].total) == (1, 3)  # 0.149 accepted
    assert (rated.bpcer.count, rated.bpcer.total) == (1, 4)  # 0.16 rejected
    given = protocols.rate_at(EVAL, protocols.parse_limits("0.12,0.08,10"))
    assert (given.apcer["a"].count, given.bpcer.count) == (0, 2)
    eer_limits, eer = protocols.choose_limits(metrics.evaluate(DEV), "eer")
    assert eer.apcer_max.value == eer.bpcer.value  # 0.175: 3 of 20 attacks, 3 of 20 bona fide
    assert float(eer_limits.lower_ratio_max) == pytest.approx(0.17)
    with pytest.raises(ValueError, match="expected eer, bpcer10"):
        protocols.parse_point("apcer<=5%")
    with pytest.raises(ValueError, match="window's minimum at most its maximum"):
        protocols.parse_limits("0.1,2,1")


def test_the_eer_and_bpcerx_on_several_species_follow_the_most_successful_one():
    # Species a's attacks lie at 0.20 ... 0.39, species b's far off at 0.9: the
    # most successful species is a throughout.  Bona fide at 0.01 ... 0.20.
    rows = _set([0.01 * k for k in range(1, 21)],
                [("a", 0.20 + 0.01 * k) for k in range(20)] + [("b", 0.9)] * 10)
    evaluation = metrics.evaluate(rows)
    by_name = {r.name: r for r in evaluation.rates}
    # BPCER10: APCER(a) <= 10 % allows 2 of a's attacks (0.20, 0.21): limit 0.21,
    # every bona fide accepted: 0 of 20.  BPCER20: 1 attack (0.20): limit 0.20, 0.
    assert (by_name["BPCER10"].count, by_name["BPCER20"].count) == (0, 0)
    assert evaluation.point("BPCER10").apcer_max.name == "a"
    # BPCER100: no attack of a accepted: limit below 0.20, bona fide 0.20 rejected.
    assert (by_name["BPCER100"].count, by_name["BPCER100"].total) == (1, 20)
    # EER: at the limit 0.19 APCER(a) = 0 and BPCER = 1/20; at 0.20 APCER(a) =
    # 1/20 and BPCER 0: equally close; the first (0.19) is taken, EER 2.5 %.
    assert evaluation.eer == pytest.approx(0.025)


def test_two_runs_compared_with_paired_decisions_and_mcnemar():
    # The same 10 bona fide and 10 attack presentations; run B rejects six more
    # bona fide (1 ... 6) and accepts one of them that A rejected (pair 10).
    run_a = _set([0.0] * 9 + [0.5], [("a", 0.5)] * 10)
    run_b = _set([0.5] * 6 + [0.0] * 4, [("a", 0.5)] * 9 + [("a", 0.0)])
    evaluation_a, evaluation_b, differences = C.compare(run_a, run_b)
    bpcer = differences[0]
    assert (bpcer.name, bpcer.n, bpcer.rate_a, bpcer.rate_b) == ("BPCER", 10, 0.1, 0.6)
    assert (bpcer.n01, bpcer.n10) == (6, 1)
    assert bpcer.p_value == 0.125  # 2 * (C(7,0) + C(7,1)) / 2^7
    # Ten presentations: the interval reaches 0, as McNemar's p of 0.125 does not reject.
    assert bpcer.lower <= 0.0 < 0.5 < bpcer.upper
    apcer = differences[1]
    assert (apcer.name, apcer.n01, apcer.n10, apcer.p_value) == ("APCER (a)", 1, 0, 1.0)
    assert C.mcnemar_exact(0, 10) == 2 / 1024
    relabelled = [dict(r, label="fake", species="a") if r["index"] == 1 else r for r in run_b]
    with pytest.raises(ValueError, match="not the same presentations"):
        C.compare(run_a, relabelled)


def _cells(text, table):
    body = text[re.search(f"id=['\"]{table}['\"]", text).start():]
    body = body[:body.index("</table>")]
    return [re.findall(r"<td[^>]*>(.*?)</td>", row) for row in body.split("<tr>")[2:]]


def test_the_reports_tables_read_back_equal_to_the_evaluation(tmp_path):
    run_a = _set([0.0] * 9 + [0.5], [("a", 0.5)] * 10)
    run_b = _set([0.5] * 6 + [0.0] * 4, [("a", 0.5)] * 9 + [("a", 0.0)])
    path_a, path_b = write_jsonl(tmp_path / "a.jsonl", run_a), write_jsonl(tmp_path / "b.jsonl",
                                                                            run_b)
    dev = write_jsonl(tmp_path / "dev.jsonl", DEV)
    output, document = tmp_path / "r.html", tmp_path / "r.json"
    assert report_cli.main([path_b, "-o", str(output), "--json", str(document), "--quiet",
                            "--compare", path_a, "--dev", dev, "--limits", "0.12,0.08,10"]) == 0
    text, numbers = output.read_text(), json.loads(document.read_text())
    evaluation = metrics.evaluate(run_b)
    rates = {r.name: r for r in evaluation.rates}
    checked = 0
    for cells in _cells(text, "rates-table"):
        name = re.sub("<[^>]+>", "", cells[0]).replace("&amp;", "&")
        if name in rates and rates[name].total:
            rate = rates[name]
            assert cells[1:4] == [str(rate.count), str(rate.total), f"{rate.value * 100:.2f} %"]
            checked += 1
    assert checked >= 5  # APCER (a), APCER, pooled, BPCER, APNRR, BPNRR, BPCERx
    compared = {d["name"]: d for d in numbers["comparison"]["differences"]}
    for cells in _cells(text, "comparison-table"):
        shown = compared[cells[0]]
        assert cells[4] == f"{shown['difference'] * 100:.2f} %"
        assert (int(cells[6]), int(cells[7])) == (shown["right_in_a_wrong_in_b"],
                                                  shown["wrong_in_a_right_in_b"])
    bootstrap = numbers["subject_bootstrap"]["BPCER"]
    (row,) = [c for c in _cells(text, "subject-intervals") if c[0] == "BPCER"]
    assert row[4] == f"{bootstrap['lower'] * 100:.2f} % … {bootstrap['upper'] * 100:.2f} %"
    rated = numbers["protocol"]["evaluation"]
    (row,) = [c for c in _cells(text, "protocol-eval") if c[0] == "BPCER"]
    assert row[1] == f"{rated['bpcer']['count']} of {rated['bpcer']['total']}"
    assert numbers["given_limits"]["lower_ratio_max"] == 0.12
