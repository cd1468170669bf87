# SPDX-License-Identifier: MIT
"""One evaluation of a labelled set: counts, rates, sweeps and operating points."""

from collections import Counter
from dataclasses import dataclass, field

from . import rates as R
from .rows import FAKE, LIVE, is_flagged, is_measured, label_of, species_of
from .sweep import (Population, builtin_limits, sweep_lower_ratio_max, sweep_middle_ratio_max,
                    sweep_middle_ratio_min)


@dataclass
class Options:
    exclude_flagged: bool = False      # flagged pairs take no part in APCER / BPCER
    nonresponse_flagged: bool = False  # flagged pairs count as non-responses


@dataclass
class Evaluation:
    rows: list
    options: Options
    counts: dict
    limits: object = None                 # sweep.Limits, None when nothing was measured
    rates: list = field(default_factory=list)           # R.Rate, in table order
    apcer_max: object = None              # R.Rate of the most successful species
    bpcer: object = None
    points: list = field(default_factory=list)          # R.OperatingPoint
    eer: object = None                    # float or None
    sweeps: dict = field(default_factory=dict)          # parameter -> sweep.Sweep
    unrated_species: list = field(default_factory=list)  # attack species with none classified
    classified: list = field(default_factory=list)      # row indices in the rates
    misclassified: list = field(default_factory=list)   # row indices
    flagged: list = field(default_factory=list)         # row indices
    failed: list = field(default_factory=list)          # row indices

    def point(self, name):
        return next((p for p in self.points if p.name == name), None)

    def as_dict(self):
        """The numbers as plain JSON values."""
        limits = None
        if self.limits is not None:
            limits = {name: R.shortest(getattr(self.limits, name))
                      for name in ("lower_ratio_max", "middle_ratio_min", "middle_ratio_max")}
        return {"counts": self.counts,
                "options": {"exclude_flagged": self.options.exclude_flagged,
                            "nonresponse_flagged": self.options.nonresponse_flagged},
                "builtin_limits": limits,
                "rates": [r.as_dict() for r in self.rates],
                "apcer_max": self.apcer_max.as_dict() if self.apcer_max else None,
                "bpcer": self.bpcer.as_dict() if self.bpcer else None,
                "equal_error_rate": self.eer,
                "unrated_species": list(self.unrated_species),
                "operating_points": [p.as_dict() for p in self.points],
                "sweeps": {name: sweep.as_dict() for name, sweep in self.sweeps.items()},
                "misclassified": [_row_ref(self.rows[i]) for i in self.misclassified],
                "flagged": [_row_ref(self.rows[i]) for i in self.flagged],
                "failed": [_row_ref(self.rows[i]) for i in self.failed]}


def _row_ref(row):
    keep = ("index", "reference", "probe", "label", "species", "subject", "accepted",
            "verdict_hex", "lower_ratio", "middle_ratio", "warnings", "error")
    attributes = {k: v for k, v in row.items() if k.startswith("attr_")}
    return {**{k: row.get(k) for k in keep if k in row}, **attributes}


def _counts(rows, options):
    def left_out(row):
        return (is_flagged(row) and label_of(row) != "" and
                (options.exclude_flagged or options.nonresponse_flagged))

    labels = [label_of(r) for r in rows]
    species = Counter(species_of(r) for r in rows if label_of(r) == FAKE)
    return {"pairs": len(rows),
            "measured": sum(is_measured(r) for r in rows),
            "failed": sum(not is_measured(r) for r in rows),
            "live_pairs": labels.count(LIVE),
            "fake_pairs": labels.count(FAKE),
            "fake_pairs_by_species": dict(sorted(species.items())),
            "unlabelled_pairs": labels.count(""),
            "unlabelled_accepted": sum(label_of(r) == "" and is_measured(r) and
                                       bool(r.get("accepted")) for r in rows),
            "flagged": sum(is_flagged(r) for r in rows),
            "excluded_flagged": sum(is_flagged(r) and label_of(r) != "" for r in rows)
            if options.exclude_flagged and not options.nonresponse_flagged else 0,
            # What leaving flagged pairs out hides: the verdicts they had.
            "left_out_accepted_attacks": sum(left_out(r) and label_of(r) == FAKE and
                                             bool(r.get("accepted")) for r in rows),
            "left_out_rejected_bona_fide": sum(left_out(r) and label_of(r) == LIVE and
                                               not r.get("accepted") for r in rows)}


def _responded(row, options):
    return is_measured(row) and not (options.nonresponse_flagged and is_flagged(row))


def _classified(row, options):
    return _responded(row, options) and not (options.exclude_flagged and is_flagged(row))


def evaluate(rows, options=None):
    """Counts, rates with intervals, sweeps and operating points of the rows."""
    options = options or Options()
    result = Evaluation(rows, options, _counts(rows, options))
    result.failed = [i for i, r in enumerate(rows) if not is_measured(r)]
    result.flagged = [i for i, r in enumerate(rows) if is_flagged(r)]
    result.limits = builtin_limits(rows)

    classified = [i for i, r in enumerate(rows) if label_of(r) and _classified(r, options)]
    result.classified = classified
    attack = [r for r in rows if label_of(r) == FAKE]
    live = [r for r in rows if label_of(r) == LIVE]
    result.misclassified = [i for i in classified
                            if bool(rows[i].get("accepted")) == (label_of(rows[i]) == FAKE)]

    by_species = {}
    for i in classified:
        if label_of(rows[i]) == FAKE:
            counts = by_species.setdefault(species_of(rows[i]), [0, 0])
            counts[0] += bool(rows[i].get("accepted"))
            counts[1] += 1
    apcer = {s: R.Rate.of(s, a, n) for s, (a, n) in sorted(by_species.items())}
    # A species none of whose presentations was classified (all failed, or all
    # flagged and left out) has no APCER: it is shown as such and fails a gate.
    result.unrated_species = sorted({species_of(r) for r in attack} - set(apcer))
    live_classified = [rows[i] for i in classified if label_of(rows[i]) == LIVE]
    result.bpcer = R.Rate.of("BPCER", sum(not r.get("accepted") for r in live_classified),
                             len(live_classified))
    result.apcer_max = R.most_successful(apcer)

    table = [R.Rate.of(f"APCER ({s})", r.count, r.total, "attack species") for s, r in
             apcer.items()]
    for s in result.unrated_species:
        given = sum(species_of(r) == s for r in attack)
        table.append(R.Rate.of(f"APCER ({s})", 0, 0, f"not rated: none of its {given} attack "
                                                     "presentations was classified"))
    if result.apcer_max is not None:
        unrated = (f"; not rated: {', '.join(result.unrated_species)}"
                   if result.unrated_species else "")
        table.append(R.Rate.of("APCER", result.apcer_max.count, result.apcer_max.total,
                               f"most successful species: {result.apcer_max.name}{unrated}"))
    table.append(R.Rate.of("APCER, all species pooled", sum(r.count for r in apcer.values()),
                           sum(r.total for r in apcer.values()), "not a 30107-3 figure"))
    table.append(result.bpcer)
    why = "failed or flagged" if options.nonresponse_flagged else "failed to load or measure"
    table.append(R.Rate.of("APNRR", sum(not _responded(r, options) for r in attack),
                           len(attack), why))
    table.append(R.Rate.of("BPNRR", sum(not _responded(r, options) for r in live),
                           len(live), why))
    result.rates = table

    if result.limits is not None and classified:
        _sweep_points(result, [rows[i] for i in classified])
    return result


def _sweep_points(result, rows):
    limits = result.limits
    population = Population(rows, [species_of(r) for r in rows])
    lower = sweep_lower_ratio_max(population, limits)
    result.sweeps = {"lower_ratio_max": lower,
                     "middle_ratio_min": sweep_middle_ratio_min(population, limits),
                     "middle_ratio_max": sweep_middle_ratio_max(population, limits)}
    result.points.append(R.point_of_sweep(lower, R.index_of(lower, limits.lower_ratio_max),
                                          "built-in", limits))
    for name, target in R.BPCER_POINTS:
        index = R.bpcer_at_apcer_index(lower, target)
        if index is not None:
            result.points.append(R.point_of_sweep(lower, index, name, limits))
            point = result.points[-1]
            result.rates.append(R.Rate.of(name, point.bpcer.count, point.bpcer.total,
                                          f"APCER {point.apcer_max.value:.2%} at lowerRatioMax "
                                          f"{point.lower_ratio_max:.6g}"))
        else:
            result.rates.append(R.Rate.of(name, 0, 0, f"no swept limit has APCER ≤ {target:.0%}"))
    index = R.equal_error_index(lower)
    if index is not None:
        point = R.point_of_sweep(lower, index, "EER", limits)
        result.points.append(point)
        result.eer = (point.apcer_max.value + point.bpcer.value) / 2
