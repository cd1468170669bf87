# SPDX-License-Identifier: MIT
"""The library's verdict rule on measured ratios, and sweeps of its limits.

AntiFake_GetStatus compares in single precision:

    lower test fails   when  lower_ratio > lowerRatioMax
    middle test fails  when  middle_ratio < middleRatioMin
                             or middle_ratio > middleRatioMax

and accepts (code 0xFFFFFFFF) when neither fails.  A comparison with NaN is
false, so a NaN ratio passes its test.  The rows carry the ratios as the
shortest decimal that reads back as the same float32, so converting them to
numpy float32 gives the library's values, and numpy's float32 comparisons
are the library's.

JSON writes NaN and both infinities as null.  For every finite limit a null
ratio behaves like NaN when the row's own test passed (NaN and -inf pass
every lower test; NaN passes every middle test) and like +inf when it failed
(+inf fails every lower test, and +inf or -inf fails every middle window),
so a null is read back through the row's `lower_test_passed` /
`middle_test_passed`.
"""

from dataclasses import dataclass, field

import numpy as np

from .rows import as_float


@dataclass(frozen=True)
class Limits:
    """The three limits that take part in the verdict, as float32."""
    lower_ratio_max: np.float32
    middle_ratio_min: np.float32
    middle_ratio_max: np.float32

    @staticmethod
    def of_row(row):
        return Limits(np.float32(as_float(row["lower_ratio_max"])),
                      np.float32(as_float(row["middle_ratio_min"])),
                      np.float32(as_float(row["middle_ratio_max"])))


def builtin_limits(rows):
    """The limits the library applied to the measured rows (all must agree)."""
    found = {Limits.of_row(row) for row in rows if row.get("status", "ok") == "ok"}
    if not found:
        return None
    if len(found) > 1:
        raise ValueError("the rows were measured under different limits")
    return found.pop()


def _ratio(row, name, passed_field):
    value = row.get(name)
    if value is not None:
        value = float(value)
        if value == value:  # a real NaN is resolved like a null
            return value
    return np.nan if row.get(passed_field) else np.inf


def ratios(rows):
    """(lower, middle) float32 arrays of the rows' ratios, nulls resolved as above."""
    lower = np.array([_ratio(r, "lower_ratio", "lower_test_passed") for r in rows], np.float64)
    middle = np.array([_ratio(r, "middle_ratio", "middle_test_passed") for r in rows], np.float64)
    return lower.astype(np.float32), middle.astype(np.float32)


def lower_passes(lower, limit):
    return ~(lower > np.float32(limit))


def middle_passes(middle, minimum, maximum):
    return ~((middle < np.float32(minimum)) | (middle > np.float32(maximum)))


def accepted_at(lower, middle, limits):
    """The library's acceptance of each pair under the limits (bool array)."""
    lower = np.asarray(lower, np.float32)
    middle = np.asarray(middle, np.float32)
    return lower_passes(lower, limits.lower_ratio_max) & middle_passes(
        middle, limits.middle_ratio_min, limits.middle_ratio_max)


@dataclass
class Sweep:
    """Accepted counts at each value of one limit, the other limits fixed.

    `accepted_attack[s][i]` is how many attack pairs of species s the verdict
    accepts at `thresholds[i]`; `accepted_live[i]` likewise for bona fide.
    """
    parameter: str
    thresholds: np.ndarray
    accepted_live: np.ndarray
    live_total: int
    accepted_attack: dict = field(default_factory=dict)
    attack_total: dict = field(default_factory=dict)

    def bpcer(self):
        return _divide(self.live_total - self.accepted_live, self.live_total)

    def apcer(self, species):
        return _divide(self.accepted_attack[species], self.attack_total[species])

    def apcer_pooled(self):
        accepted = sum(self.accepted_attack.values(), np.zeros(len(self.thresholds), np.int64))
        return _divide(accepted, sum(self.attack_total.values()))

    def as_dict(self):
        """Counts at each threshold; thresholds as shortest float32 decimals, +-inf as null."""
        return {"parameter": self.parameter,
                "thresholds": [float(str(t)) if np.isfinite(t) else None
                               for t in self.thresholds],
                "live_total": self.live_total,
                "accepted_live": [int(v) for v in self.accepted_live],
                "attack_total": dict(self.attack_total),
                "accepted_attack": {s: [int(v) for v in a] for s, a in
                                    self.accepted_attack.items()}}

    def apcer_max(self):
        """APCER of the most successful species at each threshold."""
        if not self.attack_total:
            return np.full(len(self.thresholds), np.nan)
        return np.max([self.apcer(s) for s in self.attack_total], axis=0)


def _divide(count, total):
    count = np.asarray(count, np.float64)
    return count / total if total else np.full(count.shape, np.nan)


class Population:
    """The pairs that take part in the rates: ratios, bona fide mask, species."""

    def __init__(self, rows, species):
        self.lower, self.middle = ratios(rows)
        self.species = np.array(species, dtype=object)
        self.live = self.species == ""
        self.species_names = sorted({s for s in species if s})

    def groups(self):
        """(name, mask) for bona fide ('') and each attack species."""
        yield "", self.live
        for name in self.species_names:
            yield name, self.species == name


def _count_at_most(values, thresholds):
    """For each threshold t, how many of values satisfy v <= t (float32, no NaN)."""
    return np.searchsorted(np.sort(values), thresholds, side="right")


def _count_at_least(values, thresholds):
    ordered = np.sort(values)
    return len(ordered) - np.searchsorted(ordered, thresholds, side="left")


def _thresholds(values, *extra):
    candidates = np.concatenate([values[~np.isnan(values)], np.array(extra, np.float32)])
    return np.unique(candidates.astype(np.float32))


def _sweep(population, parameter, thresholds, count):
    """count(mask) -> accepted counts at every threshold for the pairs in mask."""
    result = Sweep(parameter, thresholds, np.zeros(len(thresholds), np.int64),
                   int(population.live.sum()))
    for name, mask in population.groups():
        accepted = count(mask)
        if name == "":
            result.accepted_live = accepted
        else:
            result.accepted_attack[name] = accepted
            result.attack_total[name] = int(mask.sum())
    return result


def sweep_lower_ratio_max(population, limits):
    """lowerRatioMax over -inf, every distinct measured lower ratio and the built-in one."""
    lower, middle = population.lower, population.middle
    thresholds = _thresholds(lower, -np.inf, limits.lower_ratio_max)
    window = middle_passes(middle, limits.middle_ratio_min, limits.middle_ratio_max)
    nan = np.isnan(lower)

    def count(mask):
        always = int((mask & window & nan).sum())
        return always + _count_at_most(lower[mask & window & ~nan], thresholds)

    return _sweep(population, "lower_ratio_max", thresholds, count)


def sweep_middle_ratio_min(population, limits):
    """middleRatioMin over every distinct middle ratio (the rest built-in)."""
    lower, middle = population.lower, population.middle
    thresholds = _thresholds(middle, -np.inf, limits.middle_ratio_min)
    others = lower_passes(lower, limits.lower_ratio_max) & ~(middle > limits.middle_ratio_max)
    nan = np.isnan(middle)

    def count(mask):
        always = int((mask & others & nan).sum())
        return always + _count_at_least(middle[mask & others & ~nan], thresholds)

    return _sweep(population, "middle_ratio_min", thresholds, count)


def sweep_middle_ratio_max(population, limits):
    """middleRatioMax over every distinct middle ratio (the rest built-in)."""
    lower, middle = population.lower, population.middle
    thresholds = _thresholds(middle, np.inf, limits.middle_ratio_max)
    others = lower_passes(lower, limits.lower_ratio_max) & ~(middle < limits.middle_ratio_min)
    nan = np.isnan(middle)

    def count(mask):
        always = int((mask & others & nan).sum())
        return always + _count_at_most(middle[mask & others & ~nan], thresholds)

    return _sweep(population, "middle_ratio_max", thresholds, count)
