# SPDX-License-Identifier: MIT
"""The report's sections beyond one set's rates: subjects, protocols (limits
chosen on a development set or given) and the comparison with another run."""

import html

from . import subjects as S
from .report import _interval, number, percent


def _e(value):
    return html.escape("" if value is None else str(value), quote=True)


def _table(anchor, head, rows, numeric=()):
    cells = "".join(f"<th class='{'num' if i in numeric else ''}'>{_e(h)}</th>"
                    for i, h in enumerate(head))
    body = "".join("<tr>" + "".join(f"<td class='{'num' if i in numeric else ''}'>{c}</td>"
                                    for i, c in enumerate(row)) + "</tr>" for row in rows)
    return (f"<div class='scroll'><table id='{anchor}'><thead><tr>{cells}</tr></thead>"
            f"<tbody>{body}</tbody></table></div>")


ASSUMPTIONS = ("<p class='note'><b>Clopper–Pearson</b> holds when every presentation is an "
               "independent trial. <b>Subject bootstrap</b> holds when subjects are independent, "
               "whatever the dependence among one subject's presentations: subjects are drawn "
               "with replacement ({replicates} replicates, seed {seed}) and the 2.5th and 97.5th "
               "percentiles of the pooled rate are taken; a presentation without a subject is a "
               "subject of its own. With under about 20 subjects the bootstrap interval is too "
               "narrow, and it is [0, 0] when no presentation erred: read both.</p>")


def subjects_section(evaluation, intervals, seed=S.SEED, replicates=S.REPLICATES):
    table = S.subject_table(evaluation)
    known = S.has_subjects(evaluation.rows)
    named = len([t for t in table if not t[0].startswith("(pair ")])
    lead = (f"<p>{named} subjects named; " if known else
            "<p>No subjects named: every presentation counts as a subject of its own; ") + \
        f"{len(evaluation.classified)} classified presentations.</p>"
    by_name = {r.name: r for r in evaluation.rates}
    rows = []
    for name, interval in intervals.items():
        rate = by_name.get(name)
        if rate is None or not rate.total:
            continue
        rows.append([_e(name), f"{rate.count} of {rate.total}", percent(rate.value),
                     _interval(rate), f"{percent(interval.lower)} … {percent(interval.upper)}",
                     str(interval.subjects)])
    parts = ["<section id='subjects'><h2>Subjects</h2>", lead,
             _table("subject-intervals", ["Rate", "Count", "Value", "95 % Clopper–Pearson",
                                          "95 % subject bootstrap", "Subjects"], rows,
                    numeric=(1, 2, 3, 4, 5)),
             ASSUMPTIONS.format(seed=seed, replicates=replicates)]
    if known:
        parts.append(_table("subjects-table", ["Subject", "Bona fide", "Rejected", "Attacks",
                                               "Accepted"],
                            [[_e(t[0]), *map(str, t[1:])] for t in table], numeric=(1, 2, 3, 4)))
    parts.append("</section>")
    return "\n".join(parts)


def _point_rows(point):
    rows = [[f"APCER ({_e(s)})", f"{r.count} of {r.total}", percent(r.value), _interval(r)]
            for s, r in point.apcer.items()]
    if point.apcer_max is not None:
        worst = point.apcer_max
        rows.append([f"APCER (most successful: {_e(worst.name)})", f"{worst.count} of "
                     f"{worst.total}", percent(worst.value), _interval(worst)])
    rows.append(["BPCER", f"{point.bpcer.count} of {point.bpcer.total}",
                 percent(point.bpcer.value), _interval(point.bpcer)])
    return rows


def _limits_text(point):
    return (f"lowerRatioMax {number(point.lower_ratio_max, 8)}, middle window "
            f"{number(point.middle_ratio_min, 8)} … {number(point.middle_ratio_max, 8)}")


def protocol_section(protocol):
    """protocol: {'dev': OperatingPoint or None, 'eval': OperatingPoint, 'dev_set': str,
    'point': str} (limits chosen on a development set) or {'given': OperatingPoint}."""
    parts = ["<section id='protocol'><h2>Protocol</h2>"]
    if protocol.get("dev") is not None:
        dev, rated = protocol["dev"], protocol["eval"]
        parts.append(f"<p>Limits chosen on the development set <code>{_e(protocol['dev_set'])}"
                     f"</code> at {_e(protocol['point'])}: {_limits_text(dev)}. The evaluation "
                     "set is rated at them; its rates do not take part in the choice.</p>")
        parts.append("<h3>Development set</h3>" + _table(
            "protocol-dev", ["Rate", "Count", "Value", "95 % Clopper–Pearson"], _point_rows(dev),
            numeric=(1, 2, 3)))
        parts.append("<h3>Evaluation set at the chosen limits</h3>" + _table(
            "protocol-eval", ["Rate", "Count", "Value", "95 % Clopper–Pearson"],
            _point_rows(rated), numeric=(1, 2, 3)))
    else:
        given = protocol["given"]
        parts.append(f"<p>Rated at the limits given: {_limits_text(given)}.</p>" + _table(
            "protocol-given", ["Rate", "Count", "Value", "95 % Clopper–Pearson"],
            _point_rows(given), numeric=(1, 2, 3)))
    parts.append("</section>")
    return "\n".join(parts)


def comparison_section(name_a, differences, det_svg, seed=S.SEED, replicates=S.REPLICATES):
    rows = [[_e(d.name), str(d.n), percent(d.rate_a), percent(d.rate_b), percent(d.difference),
             f"{percent(d.lower)} … {percent(d.upper)}", str(d.n01), str(d.n10),
             number(d.p_value, 4)] for d in differences]
    return "\n".join([
        "<section id='comparison'><h2>Comparison with another run</h2>",
        f"<p>Run A: <code>{_e(name_a)}</code>; run B: this report's set. Presentations matched "
        "by their files (else by index), classified in both runs.</p>",
        _table("comparison-table", ["Rate", "Presentations", "A", "B", "B − A",
                                    "95 % interval of B − A", "Right in A, wrong in B",
                                    "Wrong in A, right in B", "McNemar exact p"], rows,
               numeric=tuple(range(1, 9))),
        f"<p class='note'>The interval is the paired subject bootstrap ({replicates} replicates, "
        f"seed {seed}); McNemar's exact test: p = min(1, 2·P(X ≤ min(n01, n10))), X ~ "
        "Bin(n01 + n10, ½).</p>",
        f"<figure id='fig-compare-det'>{det_svg}<figcaption><b>Comparison.</b> DET curves of "
        "both runs: the most successful species of each and all species pooled.</figcaption>"
        "</figure>", "</section>"])
