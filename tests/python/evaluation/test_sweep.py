# SPDX-License-Identifier: MIT
import dataclasses

import numpy as np
import pytest

from evaluation_helpers import make_row
from tarnel.evaluation.rows import is_measured, label_of, species_of
from tarnel.evaluation.sweep import (Limits, Population, accepted_at, builtin_limits, ratios,
                                     sweep_lower_ratio_max, sweep_middle_ratio_max,
                                     sweep_middle_ratio_min)

BUILTIN = Limits(np.float32(0.14), np.float32(0.08), np.float32(10.0))


def test_comparisons_are_single_precision():
    limit = np.float32(0.14)
    above = np.nextafter(limit, np.float32(1))
    # 0.1400000007 is above the limit as a double but rounds to it in float32: it passes.
    lower = np.array([limit, above, 0.1400000007], np.float64)
    assert accepted_at(lower, np.ones(3), BUILTIN).tolist() == [True, False, True]
    middle = np.array([np.float32(0.08), np.nextafter(np.float32(0.08), np.float32(0)),
                       np.float32(10.0), np.nextafter(np.float32(10.0), np.float32(11))])
    assert accepted_at(np.zeros(4), middle, BUILTIN).tolist() == [True, False, True, False]


def test_nan_passes_and_null_ratios_follow_the_row_test():
    assert accepted_at([np.nan, np.inf, -np.inf], [1.0, 1.0, 1.0], BUILTIN).tolist() == \
        [True, False, True]
    assert accepted_at([0.0, 0.0, 0.0], [np.nan, np.inf, -np.inf], BUILTIN).tolist() == \
        [True, False, False]
    rows = [make_row(1, "fake", None, None), make_row(2, "fake", 0.0, 1.0)]
    rows[1].update(lower_ratio=None, lower_test_passed=False)   # +inf written as null
    rows.append(make_row(3, "live", 0.0, 1.0))
    rows[2].update(middle_ratio=None, middle_test_passed=False)  # +-inf written as null
    lower, middle = ratios(rows)
    for limit in (-1e30, 0.0, 0.14, 5.0, 3e38):
        swept = accepted_at(lower, middle, dataclasses.replace(BUILTIN,
                                                               lower_ratio_max=np.float32(limit)))
        assert swept.tolist() == [True, False, False]


def _random_population(seed):
    generator = np.random.default_rng(seed)
    lower = generator.choice([0.0, 0.05, 0.1, 0.14, 0.2, 0.5, np.nan, np.inf, -np.inf], 300)
    lower = np.where(generator.random(300) < 0.5, generator.random(300).round(3), lower)
    middle = generator.choice([0.05, 0.08, 0.5, 1.0, 9.99, 10.0, 12.0, np.nan, np.inf], 300)
    species = generator.choice(["", "", "gelatin", "latex"], 300).tolist()
    rows = [make_row(i, "live" if s == "" else "fake", float(lo), float(mi), species=s)
            for i, (lo, mi, s) in enumerate(zip(lower, middle, species))]
    for row, lo, mi in zip(rows, lower, middle):  # non-finite ratios as the tool writes them
        row["lower_ratio"] = None if not np.isfinite(lo) else row["lower_ratio"]
        row["middle_ratio"] = None if not np.isfinite(mi) else row["middle_ratio"]
        row["lower_test_passed"] = not lo > np.float32(0.14)
        row["middle_test_passed"] = not (mi < np.float32(0.08) or mi > np.float32(10.0))
    return Population(rows, species)


@pytest.mark.parametrize("sweep_of", [sweep_lower_ratio_max, sweep_middle_ratio_min,
                                      sweep_middle_ratio_max])
@pytest.mark.parametrize("seed", [1, 2])
def test_sweep_counts_equal_the_verdict_at_every_limit(sweep_of, seed):
    population = _random_population(seed)
    sweep = sweep_of(population, BUILTIN)
    assert np.float32(getattr(BUILTIN, sweep.parameter)) in sweep.thresholds
    for index, threshold in enumerate(sweep.thresholds):
        limits = dataclasses.replace(BUILTIN, **{sweep.parameter: threshold})
        accepted = accepted_at(population.lower, population.middle, limits)
        assert sweep.accepted_live[index] == (accepted & population.live).sum()
        for name in ("gelatin", "latex"):
            assert sweep.accepted_attack[name][index] == \
                (accepted & (population.species == name)).sum()


def test_swept_verdict_equals_the_library_at_the_builtin_limits(tool_set):
    rows = [r for r in tool_set[3] if is_measured(r)]
    limits = builtin_limits(rows)
    lower, middle = ratios(rows)
    swept = accepted_at(lower, middle, limits)
    assert swept.tolist() == [bool(r["accepted"]) for r in rows]
    # The set holds the cases that matter: a NaN pair accepted, a non-finite pair rejected.
    assert any(r["lower_ratio"] is None and r["accepted"] for r in rows)
    assert any(r["middle_ratio"] is None and not r["accepted"] for r in rows)
    labelled = [r for r in rows if label_of(r)]
    population = Population(labelled, [species_of(r) for r in labelled])
    for sweep_of in (sweep_lower_ratio_max, sweep_middle_ratio_min, sweep_middle_ratio_max):
        sweep = sweep_of(population, limits)
        at = int(np.flatnonzero(sweep.thresholds == getattr(limits, sweep.parameter))[0])
        assert sweep.accepted_live[at] == sum(bool(r["accepted"]) for r in labelled
                                              if label_of(r) == "live")
        assert sum(a[at] for a in sweep.accepted_attack.values()) == \
            sum(bool(r["accepted"]) for r in labelled if label_of(r) == "fake")
