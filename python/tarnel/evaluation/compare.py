# SPDX-License-Identifier: MIT
"""Comparison of two runs on the same presentations (two library versions,
threshold sets or capture campaigns).

Presentations are matched by their reference and probe paths when both runs
name the same files, else by their index; a presentation must have the same
label in both runs, and one that failed or was left out in either run takes
no part.  For each rate (BPCER, each species' APCER) the table gives both
runs' values and the difference B - A with a 95 % interval, and the paired
decisions: n01 presentations right in A and wrong in B, n10 the other way.
The exact McNemar test asks whether n01 and n10 differ by more than chance:
under "no difference" each discordant presentation is wrong in B with
probability 1/2, so p = min(1, 2 * P(X <= min(n01, n10))) for X ~ Bin(n01 +
n10, 1/2).  The interval of the difference is the subject-level bootstrap of
subjects.py (paired: one draw of subjects for both runs; presentations
without a subject count as subjects of their own), with its stated seed.
"""

import math
from dataclasses import dataclass

import numpy as np

from .metrics import Options, evaluate
from .rows import FAKE, LIVE, label_of, species_of
from .subjects import REPLICATES, SEED, subject_of


def mcnemar_exact(n01, n10):
    """Two-sided exact McNemar p-value of n01 against n10 discordant pairs."""
    n = n01 + n10
    if n == 0:
        return 1.0
    k = min(n01, n10)
    tail = sum(math.comb(n, i) for i in range(k + 1)) / 2.0 ** n
    return min(1.0, 2.0 * tail)


@dataclass(frozen=True)
class Difference:
    name: str
    n: int
    rate_a: float
    rate_b: float
    lower: float
    upper: float
    n01: int  # right in A, wrong in B
    n10: int  # wrong in A, right in B
    p_value: float

    @property
    def difference(self):
        return self.rate_b - self.rate_a

    def as_dict(self):
        value = lambda v: None if not math.isfinite(v) else float(v)  # noqa: E731
        return {"name": self.name, "presentations": self.n, "rate_a": value(self.rate_a),
                "rate_b": value(self.rate_b), "difference": value(self.difference),
                "ci95_lower": value(self.lower), "ci95_upper": value(self.upper),
                "right_in_a_wrong_in_b": self.n01, "wrong_in_a_right_in_b": self.n10,
                "mcnemar_exact_p": value(self.p_value)}


def _key(row, by_path):
    return (row.get("reference"), row.get("probe")) if by_path else row.get("index")


def matched(evaluation_a, evaluation_b):
    """[(row A, row B)] of presentations classified in both runs, with equal labels."""
    rows_a = [evaluation_a.rows[i] for i in evaluation_a.classified]
    rows_b = [evaluation_b.rows[i] for i in evaluation_b.classified]
    by_path = ({(r.get("reference"), r.get("probe")) for r in evaluation_a.rows} ==
               {(r.get("reference"), r.get("probe")) for r in evaluation_b.rows})
    index_b = {_key(r, by_path): r for r in rows_b}
    pairs = []
    for row in rows_a:
        other = index_b.get(_key(row, by_path))
        if other is None:
            continue
        if label_of(row) != label_of(other) or species_of(row) != species_of(other):
            raise ValueError(f"pair {row.get('index')} is {row.get('label')!r} in one run and "
                             f"{other.get('label')!r} in the other: not the same presentations")
        pairs.append((row, other))
    return pairs


def _difference(name, pairs, seed, replicates):
    wrong_a = np.array([_wrong(a) for a, _ in pairs], bool)
    wrong_b = np.array([_wrong(b) for _, b in pairs], bool)
    n = len(pairs)
    if n == 0:
        return Difference(name, 0, math.nan, math.nan, math.nan, math.nan, 0, 0, math.nan)
    subjects = sorted({subject_of(a) for a, _ in pairs})
    position = {s: i for i, s in enumerate(subjects)}
    cluster = np.array([position[subject_of(a)] for a, _ in pairs])
    da = np.bincount(cluster, wrong_a, len(subjects))
    db = np.bincount(cluster, wrong_b, len(subjects))
    size = np.bincount(cluster, None, len(subjects))
    draws = np.random.default_rng(seed).integers(0, len(subjects), (replicates, len(subjects)))
    diffs = (db[draws].sum(axis=1) - da[draws].sum(axis=1)) / size[draws].sum(axis=1)
    lower, upper = np.quantile(diffs, [0.025, 0.975])
    n01 = int((~wrong_a & wrong_b).sum())
    n10 = int((wrong_a & ~wrong_b).sum())
    return Difference(name, n, float(wrong_a.mean()), float(wrong_b.mean()), float(lower),
                      float(upper), n01, n10, mcnemar_exact(n01, n10))


def _wrong(row):
    accepted = bool(row.get("accepted"))
    return accepted if label_of(row) == FAKE else not accepted


def compare(rows_a, rows_b, options=None, seed=SEED, replicates=REPLICATES):
    """(evaluation A, evaluation B, [Difference]) of two runs' rows."""
    options = options or Options()
    evaluation_a, evaluation_b = evaluate(rows_a, options), evaluate(rows_b, options)
    pairs = matched(evaluation_a, evaluation_b)
    differences = [_difference("BPCER", [p for p in pairs if label_of(p[0]) == LIVE], seed,
                               replicates)]
    for species in sorted({species_of(a) for a, _ in pairs if label_of(a) == FAKE}):
        members = [p for p in pairs if label_of(p[0]) == FAKE and species_of(p[0]) == species]
        differences.append(_difference(f"APCER ({species})", members, seed, replicates))
    return evaluation_a, evaluation_b, differences
