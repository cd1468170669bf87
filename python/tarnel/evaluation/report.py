# SPDX-License-Identifier: MIT
"""The evaluation as one self-contained HTML file (no script, no external style,
font or image: figures are inline SVG, pictures data: URIs)."""

import datetime
import html
import math

from . import figures
from .rows import FAKE, LIVE, label_of, species_of

CSS = """
:root { --ink: #1b1f24; --muted: #5b6470; --rule: #d5dae0; --head: #eef1f5; --ok: #1e7a46;
        --bad: #b3261e; }
* { box-sizing: border-box; }
body { font-family: "DejaVu Sans", "Liberation Sans", Arial, Helvetica, sans-serif; color: var(--ink);
       margin: 0 auto; max-width: 1060px; padding: 28px 36px 60px; font-size: 13.5px;
       line-height: 1.45; background: #fff; }
header.title { border-bottom: 3px solid var(--ink); padding-bottom: 10px; margin-bottom: 18px; }
header.title .kind { text-transform: uppercase; letter-spacing: .12em; font-size: 11px;
                     color: var(--muted); }
h1 { font-size: 25px; margin: 4px 0 2px; }
h2 { font-size: 18px; margin: 30px 0 10px; border-bottom: 1px solid var(--rule); padding-bottom: 4px; }
h3 { font-size: 14.5px; margin: 18px 0 6px; }
p.lead { color: var(--muted); margin: 2px 0 0; }
table { border-collapse: collapse; width: 100%; margin: 6px 0 10px; font-size: 12.5px; }
th, td { border-bottom: 1px solid var(--rule); padding: 4px 8px; text-align: left;
         vertical-align: top; }
th { background: var(--head); font-weight: 600; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
table.facts th { width: 28%; background: none; color: var(--muted); font-weight: normal; }
.keys { display: grid; grid-template-columns: repeat(4, 1fr); gap: 10px; margin: 14px 0 4px; }
.key { border: 1px solid var(--rule); border-radius: 6px; padding: 8px 10px; }
.key .name { font-size: 11px; color: var(--muted); text-transform: uppercase; letter-spacing: .06em; }
.key .value { font-size: 22px; font-weight: 650; margin: 2px 0; }
.key .detail { font-size: 11.5px; color: var(--muted); }
.gate { margin: 12px 0; padding: 8px 12px; border-radius: 6px; font-weight: 600; }
.gate.pass { background: #e6f4ea; color: var(--ok); }
.gate.fail { background: #fce8e6; color: var(--bad); }
.note { color: var(--muted); font-size: 12px; }
.scroll { overflow-x: auto; max-width: 100%; }
#points-table th.num { white-space: normal; }
.frames { display: grid; grid-template-columns: 1fr 1fr; gap: 4px; }
figure.frame { margin: 0; }
figure.frame figcaption { margin: 0; font-size: 10.5px; text-align: center; }
#points { break-inside: avoid; page-break-inside: avoid; }
figure { margin: 16px 0 22px; break-inside: avoid; page-break-inside: avoid; }
figure svg { max-width: 100%; height: auto; display: block; margin: 0 auto; }
figcaption { font-size: 12px; color: var(--muted); margin-top: 4px; }
figcaption b { color: var(--ink); }
.pairs { display: grid; grid-template-columns: repeat(2, 1fr); gap: 12px; }
.pair { border: 1px solid var(--rule); border-radius: 6px; padding: 8px; break-inside: avoid;
        page-break-inside: avoid; }
.pair img { width: 100%; height: auto; display: block; border-radius: 3px; background: #111; }
.pair .missing { padding: 30px 8px; text-align: center; color: var(--muted); background: var(--head);
                 border-radius: 3px; font-size: 12px; }
.pair table { font-size: 11.5px; margin: 6px 0 0; }
.pair td { padding: 2px 6px; }
.pair td.note { white-space: nowrap; }
.pair .path { word-break: break-all; color: var(--muted); font-size: 11px; }
.tag { display: inline-block; border-radius: 3px; padding: 0 5px; font-size: 11px; font-weight: 600; }
.tag.bad { background: #fce8e6; color: var(--bad); }
.tag.warn { background: #fff4d6; color: #8a5a00; }
footer { margin-top: 36px; border-top: 1px solid var(--rule); padding-top: 8px; color: var(--muted);
         font-size: 11.5px; }
@page { size: A4; margin: 14mm 12mm; }
@media print {
  body { max-width: none; padding: 0; font-size: 10.5pt; }
  h2.page { break-before: page; page-break-before: always; }
  .keys { grid-template-columns: repeat(4, 1fr); }
  .pairs { grid-template-columns: repeat(2, 1fr); }
  a { color: inherit; text-decoration: none; }
  h2, h3 { break-after: avoid; page-break-after: avoid; }
  tr { break-inside: avoid; page-break-inside: avoid; }
  .scroll { overflow: visible; }
  table { font-size: 7.5pt; }
  th, td { padding: 2px 4px; }
  th.num { white-space: normal; }
  #points-table { font-size: 7pt; }
  #points-table td.num { white-space: normal; }
  #points-table td:first-child { white-space: nowrap; }
  .path { overflow-wrap: anywhere; }
}
"""


def _e(value):
    return html.escape("" if value is None else str(value), quote=True)


def percent(value, digits=2):
    if value is None or (isinstance(value, float) and not math.isfinite(value)):
        return "—"
    return f"{value * 100:.{digits}f} %"


def number(value, digits=4):
    if value is None:
        return "not finite"
    value = float(value)
    if math.isnan(value):
        return "NaN"
    if math.isinf(value):
        return "∞" if value > 0 else "−∞"
    return f"{value:.{digits}g}"


def _interval(rate):
    if not rate.total:
        return "—"
    return f"{percent(rate.lower)} … {percent(rate.upper)}"


def _rates_table(evaluation):
    lines = ['<table id="rates-table" class="rates"><thead><tr><th>Metric</th>'
             '<th class="num">Count</th><th class="num">Of</th><th class="num">Rate</th>'
             '<th class="num">95 % interval (Clopper–Pearson)</th><th>Note</th></tr></thead>'
             '<tbody>']
    for rate in evaluation.rates:
        count, total = (rate.count, rate.total) if rate.total else ("—", "—")
        lines.append(f"<tr><td>{_e(rate.name)}</td><td class='num'>{count}</td>"
                     f"<td class='num'>{total}</td><td class='num'>{percent(rate.value)}</td>"
                     f"<td class='num'>{_interval(rate)}</td><td>{_e(rate.note)}</td></tr>")
    if evaluation.eer is not None:
        point = evaluation.point("EER")
        lines.append(f"<tr><td>Equal error rate (EER)</td><td class='num'>—</td>"
                     f"<td class='num'>—</td><td class='num'>{percent(evaluation.eer)}</td>"
                     f"<td class='num'>—</td><td>not a 30107-3 figure; APCER "
                     f"{percent(point.apcer_max.value)}, BPCER {percent(point.bpcer.value)} at "
                     f"lowerRatioMax {number(point.lower_ratio_max, 6)}</td></tr>")
    lines.append("</tbody></table>")
    return "\n".join(lines)


def _points_table(evaluation):
    if not evaluation.points:
        return "<p class='note'>No operating points: no labelled pair was classified.</p>"
    species = list(evaluation.points[0].apcer)
    head = "".join(f"<th class='num'>APCER {_e(s)}</th>" for s in species)
    lines = ['<table id="points-table"><thead><tr><th>Point</th><th class="num">lowerRatioMax</th>'
             '<th class="num">middle window</th>' + head +
             '<th class="num">APCER (max)</th><th class="num">BPCER</th></tr></thead><tbody>']
    for point in evaluation.points:
        cells = "".join(f"<td class='num'>{percent(point.apcer[s].value)}"
                        f"<br><span class='note'>{point.apcer[s].count}/{point.apcer[s].total}"
                        f"</span></td>" for s in species)
        worst = point.apcer_max
        lines.append(
            f"<tr><td>{_e(point.name)}</td><td class='num'>{number(point.lower_ratio_max, 6)}</td>"
            f"<td class='num'>{number(point.middle_ratio_min, 6)} … "
            f"{number(point.middle_ratio_max, 6)}</td>{cells}"
            f"<td class='num'>{percent(worst.value) if worst else '—'}"
            f"<br><span class='note'>{_e(worst.name) if worst else ''}</span></td>"
            f"<td class='num'>{percent(point.bpcer.value)}<br><span class='note'>"
            f"{point.bpcer.count}/{point.bpcer.total}</span></td></tr>")
    lines.append("</tbody></table>")
    return "<div class='scroll'>" + "\n".join(lines) + "</div>"


def _key(name, rate, detail=""):
    if rate is None or not rate.total:
        return (f"<div class='key'><div class='name'>{_e(name)}</div><div class='value'>—</div>"
                f"<div class='detail'>{_e(detail or (rate.note if rate else '') or 'no pairs')}"
                f"</div></div>")
    return (f"<div class='key'><div class='name'>{_e(name)}</div><div class='value'>"
            f"{percent(rate.value)}</div><div class='detail'>{rate.count} of {rate.total}; 95 %: "
            f"{_interval(rate)}{'<br>' + _e(detail) if detail else ''}</div></div>")


def _summary(evaluation, dataset, versions, gate):
    counts = evaluation.counts
    species = counts["fake_pairs_by_species"]
    by_species = ", ".join(f"{_e(s)} {n}" for s, n in species.items()) or "none"
    limits = evaluation.limits
    rule = "— (no pair was measured)" if limits is None else (
        f"accepted as bona fide when lower ratio ≤ {number(limits.lower_ratio_max, 6)} and "
        f"{number(limits.middle_ratio_min, 6)} ≤ middle ratio ≤ "
        f"{number(limits.middle_ratio_max, 6)}; a NaN ratio passes its test (the library's "
        "single-precision comparisons)")
    sets = sorted({r["threshold_set"] for r in evaluation.rows
                   if r.get("threshold_set") is not None})
    centres = sorted({(r["centre_x"], r["centre_y"]) for r in evaluation.rows
                      if r.get("centre_x") is not None and r.get("centre_y") is not None})
    option = ("flagged pairs count as non-responses" if evaluation.options.nonresponse_flagged else
              "flagged pairs left out of APCER and BPCER" if evaluation.options.exclude_flagged else
              "flagged pairs rated like the others")
    facts = [
        ("Data set", _e(dataset)),
        ("Date", _e(datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"))),
        ("Software", _e(versions) if versions else "—"),
        ("Pairs", f"{counts['pairs']} ({counts['measured']} measured, {counts['failed']} failed)"),
        ("Presentations and subjects", f"{len(evaluation.classified)} classified presentations; "
         f"{_subject_count(evaluation.rows)}"),
        ("Rows digest", f"SHA-256 {rows_digest(evaluation.rows)} (of the rows as JSON lines, "
         "keys sorted)"),
        ("Bona fide presentations", str(counts["live_pairs"])),
        ("Attack presentations", f"{counts['fake_pairs']} (by species: {by_species})"),
        ("Unlabelled pairs", f"{counts['unlabelled_pairs']} (measured, not rated)" +
         (f": {counts['unlabelled_accepted']} accepted as bona fide"
          if counts["unlabelled_pairs"] else "")),
        ("Flagged pairs", f"{counts['flagged']} ({option})" + (
            f"; left out with them: {counts['left_out_accepted_attacks']} accepted attack "
            f"presentations, {counts['left_out_rejected_bona_fide']} rejected bona fide "
            "presentations" if evaluation.options.exclude_flagged or
            evaluation.options.nonresponse_flagged else "")),
        ("Threshold set", ", ".join(str(s) for s in sets) or "—"),
        ("Finger centre", ", ".join(f"({x}, {y})" for x, y in centres) or "—"),
        ("Decision rule", rule),
    ]
    rows = "".join(f"<tr><th>{k}</th><td>{v}</td></tr>" for k, v in facts)
    worst = evaluation.apcer_max
    bpcer20 = next((r for r in evaluation.rates if r.name == "BPCER20"), None)
    detail = f"most successful species: {worst.name}" if worst else ""
    if evaluation.unrated_species:
        detail += ("; " if detail else "") + ("not rated (no classified presentation): " +
                                              ", ".join(evaluation.unrated_species))
    keys = (_key("APCER", worst, detail) +
            _key("BPCER", evaluation.bpcer) + _key("BPCER20", bpcer20) +
            "<div class='key'><div class='name'>Equal error rate</div><div class='value'>"
            f"{percent(evaluation.eer)}</div><div class='detail'>not a 30107-3 figure</div></div>")
    gate_html = ""
    if gate is not None:
        failures, checks = gate
        if failures:
            gate_html = f"<div class='gate fail'>Gate failed: {_e('; '.join(failures))}</div>"
        elif checks:
            gate_html = f"<div class='gate pass'>Gate passed: {_e('; '.join(checks))}</div>"
    return (f"<table class='facts'>{rows}</table><div class='keys'>{keys}</div>{gate_html}")


def rows_digest(rows):
    """SHA-256 of the rows, one JSON line each with sorted keys: names the data rated."""
    import hashlib
    import json
    digest = hashlib.sha256()
    for row in rows:
        digest.update((json.dumps(row, sort_keys=True, allow_nan=False) + "\n").encode())
    return digest.hexdigest()


def _subject_count(rows):
    named = {(r.get("subject") or "").strip() for r in rows} - {""}
    return f"{len(named)} subjects named" if named else "no subjects named"


def _field(row, key, digits=6):
    """A number of the row; '—' when the row has no such field."""
    return number(row[key], digits) if key in row else "—"


def _kind(row):
    """What the pair presents: 'bona fide', 'attack: <species>' or 'unlabelled'."""
    label = label_of(row)
    return "bona fide" if label == LIVE else (f"attack: {species_of(row)}" if label == FAKE else
                                              "unlabelled")


def _pair_card(row, picture, why):
    label = label_of(row)
    kind = _kind(row)
    tags = []
    if label and row.get("status", "ok") == "ok" and bool(row.get("accepted")) == (label == FAKE):
        tags.append("<span class='tag bad'>" + ("accepted attack" if label == FAKE else
                                                 "rejected bona fide") + "</span>")
    for warning in row.get("warnings") or []:
        tags.append(f"<span class='tag warn'>{_e(warning)}</span>")
    if isinstance(picture, tuple):
        image = ("<div class='frames'>" +
                 "".join(f"<figure class='frame'><img alt='{role} {_e(row.get('index'))}' "
                         f"src='{uri}'><figcaption>{role}</figcaption></figure>"
                         for role, uri in zip(("reference", "probe"), picture)) + "</div>")
    else:
        image = (f"<img alt='probe {_e(row.get('index'))}' src='{picture}'>" if picture else
                 f"<div class='missing'>{_e(why)}</div>")
    facts = [("pair", f"{_e(row.get('index'))} — {_e(kind)} {' '.join(tags)}"),
             ("verdict", f"{_e(row.get('verdict_hex'))} "
              f"({'accepted' if row.get('accepted') else 'rejected'})"),
             ("lower ratio", f"{_field(row, 'lower_ratio')} "
              f"(max {_field(row, 'lower_ratio_max')})"),
             ("middle ratio", f"{_field(row, 'middle_ratio')} (window "
              f"{_field(row, 'middle_ratio_min')} … {_field(row, 'middle_ratio_max')})"),
             ("blue contrast", " / ".join(_field(row, f"blue_contrast_{r}", 5)
                                         for r in ("upper", "middle", "lower"))
              + " (upper / middle / lower)"),
             ("main FIQ", _e(row.get("main_fiq")))]
    if row.get("warnings_text"):
        facts.append(("warnings", _e(row["warnings_text"])))
    table = "".join(f"<tr><td class='note'>{k}</td><td>{v}</td></tr>" for k, v in facts)
    return (f"<div class='pair'>{image}<table>{table}</table>"
            f"<div class='path'>{_e(row.get('probe'))}</div></div>")


def _pairs_section(title, anchor, evaluation, indices, pictures, empty, lead=""):
    lead = f"<p class='note'>{_e(lead)}</p>" if lead else ""
    if not indices:
        return f"<h3 id='{anchor}'>{_e(title)}</h3>{lead}<p class='note'>{_e(empty)}</p>"
    shown = [i for i in indices if i in pictures]
    rest = [i for i in indices if i not in pictures]
    cards = [_pair_card(evaluation.rows[i], *pictures[i]) for i in shown]
    text = (f"<h3 id='{anchor}'>{_e(title)} ({len(indices)})</h3>{lead}<div class='pairs'>"
            + "\n".join(cards) + "</div>")
    if rest:
        text += (f"<p class='note'>{len(rest)} more, without pictures:</p>"
                 + _pairs_table(evaluation, rest, anchor + "-more"))
    return text


def _pairs_table(evaluation, indices, anchor):
    lines = [f"<table id='{anchor}'><thead><tr><th class='num'>Pair</th><th>Kind</th>"
             "<th>Verdict</th><th class='num'>Lower ratio</th><th class='num'>Middle ratio</th>"
             "<th>Warnings</th><th>Probe</th></tr></thead><tbody>"]
    for index in indices:
        row = evaluation.rows[index]
        kind = _kind(row)
        lines.append(f"<tr><td class='num'>{_e(row.get('index'))}</td><td>{_e(kind)}</td>"
                     f"<td>{_e(row.get('verdict_hex'))}</td>"
                     f"<td class='num'>{number(row.get('lower_ratio'), 6)}</td>"
                     f"<td class='num'>{number(row.get('middle_ratio'), 6)}</td>"
                     f"<td>{_e(' '.join(row.get('warnings') or []))}</td>"
                     f"<td class='path'>{_e(row.get('probe'))}</td></tr>")
    lines.append("</tbody></table>")
    return "".join(lines)


def _failed_table(evaluation):
    if not evaluation.failed:
        return "<p class='note'>Every pair was loaded and measured.</p>"
    failed = [evaluation.rows[i] for i in evaluation.failed]
    rows = "".join(f"<tr><td class='num'>{_e(row.get('index'))}</td><td>{_e(_kind(row))}</td>"
                   f"<td class='path'>{_e(row.get('reference'))}</td>"
                   f"<td class='path'>{_e(row.get('probe'))}</td>"
                   f"<td>{_e(row.get('error'))}</td></tr>" for row in failed)
    return ("<table id='failed-table'><thead><tr><th class='num'>Pair</th><th>Kind</th>"
            "<th>Reference</th><th>Probe</th><th>Error</th></tr></thead>"
            f"<tbody>{rows}</tbody></table>")


DEFINITIONS = """
<p class="note">Names as in ISO/IEC 30107-3. <b>APCER</b>: attack presentations of one species
classified as bona fide, over those of the species that were classified; the APCER of the system
is that of its most successful species. <b>BPCER</b>: bona fide presentations classified as
attacks, over those classified. <b>APNRR</b>, <b>BPNRR</b>: presentations that got no verdict
(failed to load or measure, and, when chosen, flagged), over all attack or bona fide
presentations; they take no part in APCER and BPCER. Intervals are exact 95 % Clopper–Pearson
binomial intervals. <b>BPCER10 / 20 / 100</b>: the lowest BPCER among the swept lowerRatioMax
values (middle window at its built-in bounds) whose APCER of the most successful species is at
most 10 / 5 / 1 %, the smallest such limit on a tie; its interval is that of the BPCER at that
fixed limit. The equal error rate is the mean of that APCER and the BPCER where they are
closest.</p>
"""


def render_html(evaluation, *, dataset, pictures=None, versions=None, gate=None,
                title="Presentation attack detection evaluation", sections=()):
    """The report as one HTML string.

    pictures: {row index: (data URI or None, why not)}: the misclassified and
    flagged pairs shown as cards (the others of them in a table); gate:
    (failures, checks) lists of sentences, or None; sections: HTML of further
    sections (report_sections.py), after the operating points.
    """
    pictures = pictures or {}
    figure_html = []
    for number_, (anchor, caption, svg) in enumerate(figures.all_figures(evaluation), 1):
        figure_html.append(f"<figure id='{anchor}'>{svg}<figcaption><b>Figure {number_}.</b> "
                           f"{_e(caption)}</figcaption></figure>")
    flagged_only = [i for i in evaluation.flagged if i not in set(evaluation.misclassified)]
    also = len(evaluation.flagged) - len(flagged_only)
    flagged_lead = (f"{len(evaluation.flagged)} pairs carry warnings; "
                    f"{also} of them {'is' if also == 1 else 'are'} among the misclassified "
                    "pairs above." if also else "")
    parts = [
        "<!DOCTYPE html>", "<html lang='en'><head><meta charset='utf-8'>",
        "<meta name='viewport' content='width=device-width, initial-scale=1'>",
        f"<title>{_e(title)} — {_e(dataset)}</title><style>{CSS}</style></head><body>",
        "<header class='title'><div class='kind'>Presentation attack detection — test report"
        f"</div><h1>{_e(title)}</h1><p class='lead'>Fake-finger verdict of libtarnel "
        "(AntiFake_GetStatus) on a labelled set of reference and probe pairs</p></header>",
        "<section id='summary'>", _summary(evaluation, dataset, versions, gate), "</section>",
        "<section id='rates'><h2>Error rates</h2>", _rates_table(evaluation), DEFINITIONS,
        "</section>",
        "<section id='points'><h2>Operating points</h2>", _points_table(evaluation),
        "</section>", *sections,
        "<section id='figures'><h2>Figures</h2>", "\n".join(figure_html),
        "</section>",
        "<section id='pairs'><h2 class='page'>Pairs to look at</h2>",
        _pairs_section("Misclassified pairs", "misclassified", evaluation,
                       evaluation.misclassified, pictures,
                       "No labelled pair was misclassified at the built-in limits."),
        _pairs_section("Other flagged pairs" if also else "Flagged pairs", "flagged",
                       evaluation, flagged_only, pictures,
                       "No other pair carries a warning." if also else
                       "No measured pair carries a warning.", flagged_lead),
        "<h3 id='failed'>Pairs that failed to load or measure</h3>", _failed_table(evaluation),
        "</section>",
        "<footer>Written by <code>python3 -m tarnel report</code> from the library's own "
        "measurements. Self-contained: no scripts, fonts, styles or images from elsewhere."
        "</footer></body></html>",
    ]
    return "\n".join(parts)
