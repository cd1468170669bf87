# SPDX-License-Identifier: MIT
"""Error rates under the names ISO/IEC 30107-3 gives them, with exact intervals.

APCER (attack presentation classification error rate): attack pairs of one
species accepted / attack pairs of that species that were classified.
The APCER of a system is that of its most successful species (the maximum).
BPCER (bona fide presentation classification error rate): live pairs
rejected / live pairs classified.  APNRR and BPNRR (attack and bona fide
presentation non-response rates): pairs that got no verdict / all pairs of
that kind; a pair gets no verdict when it failed to load or measure (status
"error") and, as an option, when it is flagged (warnings not empty).
Non-responses take no part in APCER and BPCER.

BPCERx (BPCER10, BPCER20, BPCER100) is read from the sweep of
lowerRatioMax (middle window at its built-in bounds): among the swept limits
whose APCER of the most successful species is at most 1/x, the one with the
lowest BPCER, and of those the lowest APCER (the smallest limit).  The equal
error rate (EER, not a 30107-3 figure) is taken at the swept limit where that
APCER and BPCER are closest, as their mean.
"""

import math
from dataclasses import dataclass

import numpy as np

from .intervals import clopper_pearson


@dataclass(frozen=True)
class Rate:
    """count of total, its proportion and 95 % Clopper-Pearson interval."""
    name: str
    count: int
    total: int
    value: float
    lower: float
    upper: float
    note: str = ""

    @staticmethod
    def of(name, count, total, note="", confidence=0.95):
        count, total = int(count), int(total)
        value = count / total if total else math.nan
        lower, upper = clopper_pearson(count, total, confidence)
        return Rate(name, count, total, value, lower, upper, note)

    def as_dict(self):
        return {"name": self.name, "count": self.count, "total": self.total,
                "value": _json_float(self.value), "ci95_lower": _json_float(self.lower),
                "ci95_upper": _json_float(self.upper), "note": self.note}


def _json_float(value):
    return None if value is None or not math.isfinite(value) else float(value)


@dataclass(frozen=True)
class OperatingPoint:
    """One setting of the limits and what the verdict does there."""
    name: str
    lower_ratio_max: float
    middle_ratio_min: float
    middle_ratio_max: float
    apcer: dict          # species -> Rate
    apcer_max: Rate      # the most successful species' Rate (its name is the species)
    apcer_pooled: Rate
    bpcer: Rate

    def as_dict(self):
        return {"name": self.name,
                "lower_ratio_max": _json_float(self.lower_ratio_max),
                "middle_ratio_min": _json_float(self.middle_ratio_min),
                "middle_ratio_max": _json_float(self.middle_ratio_max),
                "apcer": {s: r.as_dict() for s, r in self.apcer.items()},
                "apcer_max": self.apcer_max.as_dict() if self.apcer_max else None,
                "apcer_pooled": self.apcer_pooled.as_dict(),
                "bpcer": self.bpcer.as_dict()}


def most_successful(apcer_by_species):
    """The Rate of the species with the highest APCER (ties: more pairs, then name)."""
    defined = [r for r in apcer_by_species.values() if r.total]
    if not defined:
        return None
    return max(defined, key=lambda r: (r.value, r.total, r.name))


def point_of_sweep(sweep, index, name, limits):
    """The OperatingPoint at sweep.thresholds[index], other limits from `limits`."""
    values = {"lower_ratio_max": limits.lower_ratio_max,
              "middle_ratio_min": limits.middle_ratio_min,
              "middle_ratio_max": limits.middle_ratio_max}
    values[sweep.parameter] = sweep.thresholds[index]
    apcer = {s: Rate.of(s, sweep.accepted_attack[s][index], sweep.attack_total[s])
             for s in sweep.attack_total}
    pooled = Rate.of("all species", sum(int(a[index]) for a in sweep.accepted_attack.values()),
                     sum(sweep.attack_total.values()))
    bpcer = Rate.of("BPCER", sweep.live_total - sweep.accepted_live[index], sweep.live_total)
    return OperatingPoint(name, *(shortest(values[k]) for k in (
        "lower_ratio_max", "middle_ratio_min", "middle_ratio_max")),
        apcer, most_successful(apcer), pooled, bpcer)


def shortest(value):
    """A float32 limit as the double of its shortest decimal (0.14, not 0.14000000059604645)."""
    return float(str(np.float32(value)))


def index_of(sweep, threshold):
    """Position of a threshold among the sweep's (it must be one of them)."""
    return int(np.flatnonzero(sweep.thresholds == np.float32(threshold))[0])


def bpcer_at_apcer_index(sweep, apcer_limit):
    """Index of the BPCERx point (see the module text), or None when no limit reaches it."""
    apcer = sweep.apcer_max()
    bpcer = sweep.bpcer()
    # A tolerance of a few ulps keeps 1 of 20 at 5 % from failing on rounding.
    feasible = np.flatnonzero(apcer <= apcer_limit * (1 + 1e-12))
    if len(feasible) == 0 or np.isnan(bpcer).all():
        return None
    order = np.lexsort((feasible, apcer[feasible], bpcer[feasible]))
    return int(feasible[order[0]])


def equal_error_index(sweep):
    """Index where APCER (most successful species) and BPCER are closest, or None."""
    gap = np.abs(sweep.apcer_max() - sweep.bpcer())
    if np.isnan(gap).all():
        return None
    return int(np.nanargmin(gap))


BPCER_POINTS = (("BPCER10", 0.10), ("BPCER20", 0.05), ("BPCER100", 0.01))
