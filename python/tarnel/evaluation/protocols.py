# SPDX-License-Identifier: MIT
"""Protocols: limits chosen on a development set, rated on an evaluation set.

choose_limits(dev) searches the verdict's three limits on the development
rows for a stated operating point:
  "eer"          APCER (most successful species) and BPCER closest; of those
                 the lowest mean
  "apcer<=1/x"   the lowest BPCER whose APCER (most successful species) is at
                 most 1/x (BPCER20 is x = 20); of those the lowest APCER
The middle window is taken from a small grid: middleRatioMin among the
built-in one and the 0, 0.5, 1, 2 and 5th percentiles of the bona fide
middle ratios, middleRatioMax among the built-in one and the 95, 98, 99,
99.5 and 100th percentiles; for each window lowerRatioMax is swept over
every measured lower ratio.  A tie keeps the widest window, then the
smallest lowerRatioMax.  The limits are float32, as the library compares.
rate_at(rows, limits) rates any set at given limits (the user's, or those
chosen): the evaluation set's rates are then unbiased by the choice.
"""

import numpy as np

from . import rates as R
from .rows import FAKE, LIVE, label_of, species_of
from .sweep import Limits, Population, accepted_at, sweep_lower_ratio_max


def parse_point(text):
    """'eer', 'bpcer10', 'bpcer20', 'bpcer100' or 'apcer<=1/X' -> (name, target or None)."""
    text = text.strip().lower()
    named = {"eer": ("EER", None), "bpcer10": ("BPCER10", 0.10), "bpcer20": ("BPCER20", 0.05),
             "bpcer100": ("BPCER100", 0.01)}
    if text in named:
        return named[text]
    if text.startswith("apcer<=1/"):
        try:
            x = float(text[len("apcer<=1/"):])
        except ValueError:
            x = 0.0
        if x >= 1:
            return (f"APCER ≤ 1/{x:g}", 1.0 / x)
    raise ValueError(f"operating point '{text}': expected eer, bpcer10, bpcer20, bpcer100 or "
                     "apcer<=1/X")


def parse_limits(text):
    """'LOWER,MIDMIN,MIDMAX' -> Limits (float32)."""
    try:
        values = [np.float32(float(v)) for v in text.split(",")]
    except ValueError:
        values = []
    if len(values) != 3 or not all(np.isfinite(values)) or values[1] > values[2]:
        raise ValueError(f"limits '{text}': expected LOWER_RATIO_MAX,MIDDLE_RATIO_MIN,"
                         "MIDDLE_RATIO_MAX (finite, the window's minimum at most its maximum)")
    return Limits(*values)


def _classified(evaluation):
    return [evaluation.rows[i] for i in evaluation.classified]


def rate_at(rows, limits, name="given limits"):
    """The OperatingPoint of labelled, classified rows at the limits."""
    population = Population(rows, [species_of(r) if label_of(r) == FAKE else "" for r in rows])
    accepted = accepted_at(population.lower, population.middle, limits)
    apcer = {}
    for species, mask in population.groups():
        if species:
            apcer[species] = R.Rate.of(species, int(accepted[mask].sum()), int(mask.sum()))
    live = population.live & np.array([label_of(r) == LIVE for r in rows], bool)
    bpcer = R.Rate.of("BPCER", int((~accepted[live]).sum()), int(live.sum()))
    pooled = R.Rate.of("all species", sum(r.count for r in apcer.values()),
                       sum(r.total for r in apcer.values()))
    return R.OperatingPoint(name, *(R.shortest(v) for v in (
        limits.lower_ratio_max, limits.middle_ratio_min, limits.middle_ratio_max)),
        apcer, R.most_successful(apcer), pooled, bpcer)


def _windows(population, builtin):
    live_middle = population.middle[population.live]
    live_middle = live_middle[np.isfinite(live_middle)]
    mins = {np.float32(builtin.middle_ratio_min)}
    maxs = {np.float32(builtin.middle_ratio_max)}
    if len(live_middle):
        mins |= {np.float32(v) for v in np.percentile(live_middle, [0, 0.5, 1, 2, 5])}
        maxs |= {np.float32(v) for v in np.percentile(live_middle, [95, 98, 99, 99.5, 100])}
    return [(lo, hi) for lo in sorted(mins) for hi in sorted(maxs) if lo <= hi]


def choose_limits(evaluation, point="bpcer20"):
    """(Limits, OperatingPoint on the development rows) for the operating point."""
    name, target = parse_point(point)
    rows = _classified(evaluation)
    if evaluation.limits is None or not rows:
        raise ValueError("the development set has no classified labelled pair")
    population = Population(rows, [species_of(r) if label_of(r) == FAKE else "" for r in rows])
    if not population.species_names or not population.live.any():
        raise ValueError("the development set needs bona fide and attack presentations")
    best = None
    for lo, hi in _windows(population, evaluation.limits):
        limits = Limits(evaluation.limits.lower_ratio_max, lo, hi)
        sweep = sweep_lower_ratio_max(population, limits)
        apcer, bpcer = sweep.apcer_max(), sweep.bpcer()
        width = float(hi) - float(lo)
        if target is None:
            gap = np.abs(apcer - bpcer)
            index = int(np.nanargmin(gap + 1e-9 * (apcer + bpcer)))
            key = (float(gap[index]), float(apcer[index] + bpcer[index]), -width,
                   float(sweep.thresholds[index]))
        else:
            index = R.bpcer_at_apcer_index(sweep, target)
            if index is None:
                continue
            key = (float(bpcer[index]), float(apcer[index]), -width,
                   float(sweep.thresholds[index]))
        if best is None or key < best[0]:
            best = (key, Limits(np.float32(sweep.thresholds[index]), lo, hi))
    if best is None:
        raise ValueError(f"no limits on the development set reach {name}")
    limits = best[1]
    return limits, rate_at(rows, limits, f"{name} on the development set")
