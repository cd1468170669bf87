# SPDX-License-Identifier: MIT
"""Subjects: a table per subject, and intervals that respect several
presentations per subject.

The Clopper-Pearson interval holds when every presentation is an
independent trial.  Presentations of one subject are not: one person's
fingers, skin and habits make their presentations err together.  The
subject-level bootstrap holds when subjects are independent, whatever the
dependence within a subject: it draws the subjects with replacement
(REPLICATES times, a stated seed), pools the presentations of the subjects
drawn, and takes the 2.5th and 97.5th percentiles of the rate.  A
presentation without a subject counts as a subject of its own.  With few
subjects (under about 20) the bootstrap interval is too narrow; with all
counts 0 it is [0, 0], where Clopper-Pearson still gives an upper bound:
read both.
"""

import math
from dataclasses import dataclass

import numpy as np

from .rows import FAKE, LIVE, label_of, species_of

SEED = 30107
REPLICATES = 2000


def subject_of(row):
    """The row's subject, or a key of its own when it has none."""
    subject = (row.get("subject") or "").strip()
    return subject if subject else f"(pair {row.get('index')})"


def has_subjects(rows):
    return any((r.get("subject") or "").strip() for r in rows)


@dataclass(frozen=True)
class Interval:
    lower: float
    upper: float
    subjects: int
    seed: int
    replicates: int

    def as_dict(self):
        value = lambda v: None if not math.isfinite(v) else float(v)  # noqa: E731
        return {"lower": value(self.lower), "upper": value(self.upper),
                "subjects": self.subjects, "seed": self.seed, "replicates": self.replicates}


def _clusters(rows, errs):
    """(errors, presentations) per subject, in a fixed (sorted) subject order."""
    counts = {}
    for row, err in zip(rows, errs):
        key = subject_of(row)
        e, n = counts.get(key, (0, 0))
        counts[key] = (e + int(err), n + 1)
    keys = sorted(counts)
    return (np.array([counts[k][0] for k in keys], np.int64),
            np.array([counts[k][1] for k in keys], np.int64))


def bootstrap(rows, errs, seed=SEED, replicates=REPLICATES, confidence=0.95):
    """Subject-level percentile bootstrap interval of sum(errs) / len(errs)."""
    errors, totals = _clusters(rows, errs)
    if len(totals) == 0:
        return Interval(math.nan, math.nan, 0, seed, replicates)
    generator = np.random.default_rng(seed)
    draws = generator.integers(0, len(totals), size=(replicates, len(totals)))
    rates = errors[draws].sum(axis=1) / totals[draws].sum(axis=1)
    alpha = (1 - confidence) / 2
    lower, upper = np.quantile(rates, [alpha, 1 - alpha])
    return Interval(float(lower), float(upper), len(totals), seed, replicates)


def rate_intervals(evaluation, seed=SEED, replicates=REPLICATES):
    """{rate name: Interval} for BPCER and each species' APCER, and for APCER
    (most successful species) drawn as the maximum over species in each
    replicate (one draw of subjects for all species)."""
    rows = [evaluation.rows[i] for i in evaluation.classified]
    live = [r for r in rows if label_of(r) == LIVE]
    result = {"BPCER": bootstrap(live, [not r.get("accepted") for r in live], seed, replicates)}
    species = sorted({species_of(r) for r in rows if label_of(r) == FAKE})
    for name in species:
        members = [r for r in rows if label_of(r) == FAKE and species_of(r) == name]
        result[f"APCER ({name})"] = bootstrap(members, [bool(r.get("accepted")) for r in members],
                                              seed, replicates)
    attacks = [r for r in rows if label_of(r) == FAKE]
    if species:
        result["APCER"] = _max_bootstrap(attacks, species, seed, replicates)
    return result


def _max_bootstrap(attacks, species, seed, replicates, confidence=0.95):
    keys = sorted({subject_of(r) for r in attacks})
    position = {k: i for i, k in enumerate(keys)}
    errors = np.zeros((len(species), len(keys)), np.int64)
    totals = np.zeros((len(species), len(keys)), np.int64)
    for row in attacks:
        s, k = species.index(species_of(row)), position[subject_of(row)]
        errors[s, k] += bool(row.get("accepted"))
        totals[s, k] += 1
    draws = np.random.default_rng(seed).integers(0, len(keys), size=(replicates, len(keys)))
    with np.errstate(invalid="ignore", divide="ignore"):
        rates = errors[:, draws].sum(axis=2) / totals[:, draws].sum(axis=2)
    worst = np.nanmax(np.where(np.isnan(rates), -np.inf, rates), axis=0)
    alpha = (1 - confidence) / 2
    lower, upper = np.quantile(worst, [alpha, 1 - alpha])
    return Interval(float(lower), float(upper), len(keys), seed, replicates)


def subject_table(evaluation):
    """[(subject, bona fide classified, rejected, attacks classified, accepted)], sorted."""
    table = {}
    for i in evaluation.classified:
        row = evaluation.rows[i]
        entry = table.setdefault(subject_of(row), [0, 0, 0, 0])
        if label_of(row) == LIVE:
            entry[0] += 1
            entry[1] += not row.get("accepted")
        elif label_of(row) == FAKE:
            entry[2] += 1
            entry[3] += bool(row.get("accepted"))
    return [(name, *counts) for name, counts in sorted(table.items())]
