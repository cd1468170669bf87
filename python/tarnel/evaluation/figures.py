# SPDX-License-Identifier: MIT
"""The report's figures, drawn with matplotlib and returned as inline SVG text.

Figures are built on matplotlib.figure.Figure (no pyplot, no global state)
and written as SVG with text as paths, so they need no font.  The XML
prologue, DOCTYPE, metadata, comments and namespace declarations are
removed: the SVG goes inline into an HTML5 page, which needs none of them.
"""

import io
import re
from statistics import NormalDist

import numpy as np
from matplotlib.figure import Figure
from matplotlib.ticker import FixedLocator, NullLocator

from .rows import FAKE, LIVE, as_float, label_of, species_of

LIVE_COLOUR = "#1f5fa8"
ALL_COLOUR = "#222222"
# Twenty colours apart from each other and from the bona fide blue (up to 20
# species each get their own), and markers that tell species apart in grey.
SPECIES_COLOURS = ("#d0661f", "#b8243a", "#7d3c98", "#2e8b57", "#8c6d1f", "#c2409c", "#4f6d7a",
                   "#e6a100", "#17becf", "#6b8e23", "#ff7f7f", "#5a3d2b", "#9467bd", "#00796b",
                   "#bcbd22", "#f06292", "#3949ab", "#a1887f", "#00acc1", "#7f7f7f")
SPECIES_MARKERS = ("^", "s", "D", "v", "P", "X", "*", "<", ">", "h")
WORST_COLOUR = "#000000"
LIMIT_COLOUR = "#444444"
STYLE = {"font.size": 9, "axes.titlesize": 10, "axes.labelsize": 9, "legend.fontsize": 8,
         "axes.spines.top": False, "axes.spines.right": False, "axes.grid": True,
         "grid.color": "#dddddd", "grid.linewidth": 0.6, "svg.fonttype": "path",
         "svg.hashsalt": "tarnel-report"}


def species_colour(names):
    """species name -> colour, stable for the sorted names."""
    return {name: SPECIES_COLOURS[i % len(SPECIES_COLOURS)] for i, name in enumerate(names)}


def species_marker(names):
    """species name -> marker, stable for the sorted names."""
    return {name: SPECIES_MARKERS[i % len(SPECIES_MARKERS)] for i, name in enumerate(names)}


def _figure(width, height):
    import matplotlib
    with matplotlib.rc_context(STYLE):
        figure = Figure(figsize=(width, height), dpi=100)
    return figure


def to_svg(figure, title):
    """The figure as an inline <svg> element with a <title>, nothing external."""
    import matplotlib
    buffer = io.StringIO()
    with matplotlib.rc_context(STYLE):
        figure.savefig(buffer, format="svg", bbox_inches="tight", metadata={"Date": None})
    return clean_svg(buffer.getvalue(), title)


def clean_svg(text, title):
    text = re.sub(r"<\?xml.*?\?>", "", text, flags=re.S)
    text = re.sub(r"<!DOCTYPE.*?>", "", text, flags=re.S)
    text = re.sub(r"<!--.*?-->", "", text, flags=re.S)
    text = re.sub(r"<metadata>.*?</metadata>", "", text, flags=re.S)
    text = re.sub(r'\s+xmlns(:\w+)?="[^"]*"', "", text)
    # Matplotlib names glyphs, markers and clip paths alike in every figure; one page
    # holds them all, so each figure's names get its own prefix.
    prefix = re.sub(r"[^a-z0-9]+", "-", title.lower()).strip("-") + "-"
    text = re.sub(r'\bid="([^"]+)"', lambda m: f'id="{prefix}{m.group(1)}"', text)
    text = re.sub(r'(href="#|url\(#)', lambda m: m.group(1) + prefix, text)
    text = re.sub(r"<svg\b", '<svg role="img"', text, count=1)
    text = re.sub(r"(<svg\b[^>]*>)", lambda m: f"{m.group(1)}<title>{_escape(title)}</title>",
                  text, count=1)
    return text.strip()


def _legend(axes, **options):
    """A legend when something is labelled (an empty group draws nothing)."""
    if axes.get_legend_handles_labels()[1]:
        axes.legend(**options)


def _escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


# ---- DET curve --------------------------------------------------------------

_PROBIT = NormalDist()
_DET_TICKS = (0.0001, 0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.4,
              0.6, 0.8, 0.9, 0.95, 0.98, 0.99, 0.995, 0.998, 0.999)


def probit(p):
    """Normal deviate of each probability (0 and 1 are clipped by the caller)."""
    return np.array([_PROBIT.inv_cdf(float(v)) for v in np.ravel(p)]).reshape(np.shape(p))


def _det_ticks(floor, ceiling, spacing=0.24):
    """Ticks within the range, round ones first, none closer than `spacing` deviates."""
    inside = [t for t in _DET_TICKS if floor <= t <= ceiling]

    def rank(t):
        digits = f"{t:.6f}".rstrip("0")[-1]
        return (0 if digits == "1" else 1 if digits in "5498" else 2, t)

    kept = []
    for t in sorted(inside, key=rank):
        if all(abs(_PROBIT.inv_cdf(t) - _PROBIT.inv_cdf(k)) >= spacing for k in kept):
            kept.append(t)
    return sorted(kept)


def _percent(p):
    text = f"{p * 100:.2f}".rstrip("0").rstrip(".")
    return text + " %"


def det_figure(evaluation):
    """DET curve: APCER against BPCER on normal-deviate axes, one curve per species
    and one for all species pooled, from the lowerRatioMax sweep; the built-in
    operating point and the BPCER20 point marked."""
    sweep = evaluation.sweeps.get("lower_ratio_max")
    figure = _figure(8.6, 5.4)
    axes = figure.add_subplot(1, 1, 1)
    if sweep is None or not sweep.attack_total or not sweep.live_total:
        axes.text(0.5, 0.5, "no labelled bona fide and attack pairs", ha="center",
                  transform=axes.transAxes)
        return to_svg(figure, "DET curve")
    curves = [(s, sweep.apcer(s), species_colour(sweep.attack_total)[s], 1.2)
              for s in sweep.attack_total]
    if len(curves) > 1:
        curves.append(("all species", sweep.apcer_pooled(), ALL_COLOUR, 2.0))
        # BPCERx and the EER are read from this curve: at each limit the APCER
        # of whichever species is then most successful.
        curves.append(("most successful species", sweep.apcer_max(), WORST_COLOUR, 2.6))
    bpcer = sweep.bpcer()
    totals = list(sweep.attack_total.values()) + [sweep.live_total]
    # Below the floor a rate is 0 (drawn on the edge); above the ceiling lines leave the axes.
    floor = min(0.01, 0.5 / max(totals))
    floor = max([t for t in _DET_TICKS if t <= floor] or [_DET_TICKS[0]])
    eer = evaluation.eer if evaluation.eer is not None else 0.5
    ceiling = 0.6 if eer < 0.3 else 0.99
    clip = lambda p: np.clip(p, floor, 1 - 1e-6)  # noqa: E731
    builtin = np.flatnonzero(sweep.thresholds == evaluation.limits.lower_ratio_max)[0]
    for name, apcer, colour, width in curves:
        keep = ~np.isnan(apcer)
        combined = name in ("all species", "most successful species")
        count = sum(totals[:-1]) if combined else sweep.attack_total[name]
        style = ":" if name == "most successful species" else "-"
        marker = "o" if combined else species_marker(sweep.attack_total)[name]
        axes.plot(probit(clip(apcer[keep])), probit(clip(bpcer[keep])), style, color=colour,
                  linewidth=width, label=f"{name} (n = {count})")
        axes.plot(probit(clip(apcer[builtin])), probit(clip(bpcer[builtin])), marker,
                  color=colour, markersize=7, markeredgecolor="white", zorder=5)
    axes.plot([], [], "o", color="#777777", label="built-in limits", markeredgecolor="white")
    point = evaluation.point("BPCER20")
    if point is not None:
        axes.plot(probit(clip(point.apcer_max.value)), probit(clip(point.bpcer.value)), "D",
                  color="none", markeredgecolor=ALL_COLOUR, markersize=8, zorder=6,
                  label="BPCER20 point (most successful species)")
    span = probit(np.array([floor, ceiling]))
    axes.plot(span, span, ":", color="#999999", linewidth=0.9, label="APCER = BPCER")
    ticks = _det_ticks(floor, ceiling)
    for axis in (axes.xaxis, axes.yaxis):
        axis.set_major_locator(FixedLocator(probit(np.array(ticks))))
        axis.set_minor_locator(NullLocator())
    axes.set_xticklabels([_percent(t) for t in ticks], rotation=45, ha="right")
    axes.set_yticklabels([_percent(t) for t in ticks])
    axes.set_xlim(*span)
    axes.set_ylim(*span)
    axes.set_aspect("equal")
    axes.set_xlabel("APCER (attack presentations accepted)")
    axes.set_ylabel("BPCER (bona fide presentations rejected)")
    axes.set_title(f"DET curve, lowerRatioMax swept (bona fide n = {sweep.live_total})",
                   loc="left")
    _legend(axes, loc="upper left", bbox_to_anchor=(1.03, 1.0), frameon=False)
    return to_svg(figure, "DET curve")


def compare_det_figure(evaluation_a, evaluation_b, names=("A", "B")):
    """Both runs' DET curves: APCER of the most successful species at each limit, and all
    species pooled, against BPCER, from each run's lowerRatioMax sweep."""
    figure = _figure(8.6, 5.4)
    axes = figure.add_subplot(1, 1, 1)
    floor, ceiling = 0.001, 0.99
    clip = lambda p: np.clip(p, floor, 1 - 1e-6)  # noqa: E731
    drawn = False
    for evaluation, name, colour in ((evaluation_a, names[0], "#1f5fa8"),
                                     (evaluation_b, names[1], "#c0392b")):
        sweep = evaluation.sweeps.get("lower_ratio_max")
        if sweep is None or not sweep.attack_total or not sweep.live_total:
            continue
        drawn = True
        bpcer = sweep.bpcer()
        for apcer, style, what in ((sweep.apcer_max(), "-", "most successful species"),
                                   (sweep.apcer_pooled(), "--", "all species pooled")):
            keep = ~np.isnan(apcer)
            axes.plot(probit(clip(apcer[keep])), probit(clip(bpcer[keep])), style, color=colour,
                      linewidth=1.6, label=f"{name}: {what}")
    if not drawn:
        axes.text(0.5, 0.5, "no labelled bona fide and attack pairs", ha="center",
                  transform=axes.transAxes)
    span = probit(np.array([floor, ceiling]))
    ticks = _det_ticks(floor, ceiling)
    for axis in (axes.xaxis, axes.yaxis):
        axis.set_major_locator(FixedLocator(probit(np.array(ticks))))
        axis.set_minor_locator(NullLocator())
    axes.set_xticklabels([_percent(t) for t in ticks], rotation=45, ha="right")
    axes.set_yticklabels([_percent(t) for t in ticks])
    axes.set_xlim(*span)
    axes.set_ylim(*span)
    axes.set_aspect("equal")
    axes.set_xlabel("APCER (attack presentations accepted)")
    axes.set_ylabel("BPCER (bona fide presentations rejected)")
    _legend(axes, loc="upper left", bbox_to_anchor=(1.03, 1.0), frameon=False)
    return to_svg(figure, "DET curves of both runs")


# ---- distributions ------------------------------------------------------------

def _groups(evaluation, field):
    """(name, colour, finite values, how many not finite) for live and each species."""
    rows = [evaluation.rows[i] for i in evaluation.classified]
    names = sorted({species_of(r) for r in rows if label_of(r) == FAKE})
    colours = species_colour(names)
    groups = []
    for name in [""] + names:
        members = [r for r in rows if (label_of(r) == LIVE if name == "" else
                                       species_of(r) == name and label_of(r) == FAKE)]
        values = np.array([as_float(r.get(field)) for r in members], np.float64)
        finite = values[np.isfinite(values)]
        groups.append(("bona fide" if name == "" else name,
                       LIVE_COLOUR if name == "" else colours[name], finite,
                       len(values) - len(finite)))
    return [g for g in groups if len(g[2]) or g[3]]


def _histogram(axes, groups, bins):
    """Step histograms on a log count axis: the tails, where errors are, stay visible."""
    for name, colour, values, missing in groups:
        extra = f", {missing} not finite" if missing else ""
        axes.hist(values, bins=bins, histtype="stepfilled", alpha=0.12, color=colour)
        axes.hist(values, bins=bins, histtype="step", linewidth=1.3, color=colour,
                  label=f"{name} (n = {len(values)}{extra})")
    axes.set_yscale("log")
    axes.set_ylabel("pairs (log scale)")


def _span(values, limits=()):
    """A padded axis range over the data (0.5 ... 99.5 percentile on big sets) and the
    limits that lie close to it."""
    values = np.asarray(values, np.float64)
    if len(values) == 0:
        values = np.array([float(v) for v in limits] or [0.0, 1.0])
    lo, hi = (np.percentile(values, [0.5, 99.5]) if len(values) > 200 else
              (values.min(), values.max()))
    width = max(hi - lo, 1e-6)
    for limit in limits:  # take in a limit when it is within half the data's width
        if lo - width / 2 <= limit <= hi + width / 2:
            lo, hi = min(lo, limit), max(hi, limit)
    pad = max(hi - lo, 1e-6) * 0.06
    return lo - pad, hi + pad


_LABEL_BOX = {"facecolor": "white", "alpha": 0.75, "edgecolor": "none", "pad": 1.0}


def _draw_limits(axes, bounds, vertical=True):
    """Dashed lines at the limits inside the axis range; the others written at its edge."""
    lo, hi = axes.get_xlim() if vertical else axes.get_ylim()
    for label, value in bounds:
        value = float(value)
        if lo <= value <= hi:
            line = axes.axvline if vertical else axes.axhline
            line(value, color=LIMIT_COLOUR, linestyle="--", linewidth=1.1)
            text = f"{label} {value:.4g}"
            if vertical:
                axes.annotate(text, (value, 1.0), xycoords=("data", "axes fraction"),
                              rotation=90, va="top", ha="right", fontsize=7.5,
                              color=LIMIT_COLOUR, xytext=(-2, -2), textcoords="offset points",
                              bbox=_LABEL_BOX, zorder=10)
            else:
                axes.annotate(text, (1.0, value), xycoords=("axes fraction", "data"),
                              va="bottom", ha="right", fontsize=7.5, color=LIMIT_COLOUR,
                              xytext=(-2, 2), textcoords="offset points", bbox=_LABEL_BOX,
                              zorder=10)
        else:
            above = value > hi
            arrow = ("→" if above else "←") if vertical else ("↑" if above else "↓")
            text = f"{label} {value:.4g} {arrow}" if above else f"{arrow} {label} {value:.4g}"
            if vertical:
                axes.annotate(text, (1.0 if above else 0.0, 0.5), xycoords="axes fraction",
                              rotation=90, ha="right" if above else "left", va="center",
                              fontsize=7.5, color=LIMIT_COLOUR,
                              xytext=(-3 if above else 3, 0), textcoords="offset points")
            else:
                axes.annotate(text, (0.99, 1.0 if above else 0.0), xycoords="axes fraction",
                              ha="right", va="top" if above else "bottom", fontsize=7.5,
                              color=LIMIT_COLOUR, xytext=(0, -3 if above else 3),
                              textcoords="offset points")


def _limit_bounds(limits, field):
    if limits is None:
        return []
    if field == "lower_ratio":
        return [("lowerRatioMax", limits.lower_ratio_max)]
    return [("middleRatioMin", limits.middle_ratio_min),
            ("middleRatioMax", limits.middle_ratio_max)]


def ratio_histograms(evaluation):
    """Histograms of the lower and middle ratios, bona fide and each species, limits drawn."""
    figure = _figure(9.6, 4.0)
    legend_axes = None
    for position, (field, title) in enumerate(
            (("lower_ratio", "lower ratio (lower / upper blue contrast)"),
             ("middle_ratio", "middle ratio (middle / upper blue contrast)"))):
        axes = figure.add_subplot(1, 2, position + 1)
        groups = _groups(evaluation, field)
        bounds = _limit_bounds(evaluation.limits, field)
        values = np.concatenate([g[2] for g in groups]) if groups else np.array([])
        lo, hi = _span(values, [float(v) for _, v in bounds])
        bins = np.linspace(lo, hi, 41)
        _histogram(axes, [(n, c, np.clip(v, lo, hi), m) for n, c, v, m in groups], bins)
        axes.set_xlim(lo, hi)
        axes.set_ylim(0.7, max(axes.get_ylim()[1], 2) * 1.6)
        _draw_limits(axes, bounds)
        axes.set_xlabel(title)
        legend_axes = legend_axes or axes
    # One legend for both panels, below them, in as many columns as fit.
    handles, labels = legend_axes.get_legend_handles_labels() if legend_axes else ([], [])
    rows = -(-len(labels) // 4) if labels else 0
    if labels:
        figure.legend(handles, labels, loc="lower center", ncol=min(4, len(labels)),
                      frameon=False, bbox_to_anchor=(0.5, 0.0))
    figure.set_size_inches(9.6, 4.0 + 0.22 * rows)
    figure.tight_layout(rect=(0, 0.06 * rows / (1 + 0.055 * rows), 1, 1))
    return to_svg(figure, "Histograms of the lower and middle ratios")


def ratio_scatter(evaluation):
    """Lower ratio against middle ratio for every classified pair, the accepting box shaded."""
    figure = _figure(7.6, 4.4)
    axes = figure.add_subplot(1, 1, 1)
    rows = [evaluation.rows[i] for i in evaluation.classified]
    names = sorted({species_of(r) for r in rows if label_of(r) == FAKE})
    colours = species_colour(names)
    xs, ys = [], []
    for name in [""] + names:
        members = [r for r in rows if (label_of(r) == LIVE if name == "" else
                                       species_of(r) == name and label_of(r) == FAKE)]
        if not members:
            continue
        x = np.array([as_float(r.get("lower_ratio")) for r in members])
        y = np.array([as_float(r.get("middle_ratio")) for r in members])
        keep = np.isfinite(x) & np.isfinite(y)
        xs.extend(x[keep])
        ys.extend(y[keep])
        missing = len(members) - int(keep.sum())
        shown = "bona fide" if name == "" else name
        dense = len(rows) > 2000
        axes.scatter(x[keep], y[keep], s=6 if dense else 16, alpha=0.35 if dense else 0.7,
                     linewidths=0 if dense else 0.3, edgecolors="white",
                     color=LIVE_COLOUR if name == "" else colours[name],
                     marker="o" if name == "" else species_marker(names)[name],
                     label=f"{shown} (n = {int(keep.sum())}"
                           f"{f', {missing} not finite' if missing else ''})")
    limits = evaluation.limits
    xlim = _span(xs, [float(v) for _, v in _limit_bounds(limits, "lower_ratio")])
    ylim = _span(ys, [float(v) for _, v in _limit_bounds(limits, "middle_ratio")])
    axes.set_xlim(*xlim)
    axes.set_ylim(*ylim)
    if limits is not None:
        lmax, mmin, mmax = (float(v) for v in (limits.lower_ratio_max, limits.middle_ratio_min,
                                                limits.middle_ratio_max))
        axes.fill_between([xlim[0], min(lmax, xlim[1])], max(mmin, ylim[0]), min(mmax, ylim[1]),
                          color="#2e8b57", alpha=0.09, linewidth=0,
                          label="accepted by the built-in limits")
        _draw_limits(axes, _limit_bounds(limits, "lower_ratio"))
        _draw_limits(axes, _limit_bounds(limits, "middle_ratio"), vertical=False)
    axes.set_xlabel("lower ratio (lower / upper blue contrast)")
    axes.set_ylabel("middle ratio (middle / upper)")
    _legend(axes, loc="upper left", bbox_to_anchor=(1.01, 1.0), frameon=False)
    legend = axes.get_legend()
    for handle in getattr(legend, "legend_handles", None) or getattr(legend, "legendHandles", []):
        if hasattr(handle, "set_sizes"):  # the markers at full strength, whatever the density
            handle.set_alpha(1.0)
            handle.set_sizes([20])
    figure.tight_layout()
    return to_svg(figure, "Lower ratio against middle ratio")


def fiq_histogram(evaluation):
    """Main FIQ (0 ... 400) of the probes: bona fide, attacks, unlabelled."""
    figure = _figure(6.4, 3.2)
    axes = figure.add_subplot(1, 1, 1)
    measured = [r for r in evaluation.rows if r.get("status", "ok") == "ok"]
    bins = np.linspace(0, 400, 41)
    for name, colour, label in (("bona fide", LIVE_COLOUR, LIVE), ("attack", "#b8243a", FAKE),
                                ("unlabelled", "#888888", "")):
        values = np.array([as_float(r.get("main_fiq")) for r in measured if label_of(r) == label])
        values = values[np.isfinite(values)]
        if len(values):
            axes.hist(values, bins=bins, histtype="stepfilled", alpha=0.25, color=colour)
            axes.hist(values, bins=bins, histtype="step", linewidth=1.3, color=colour,
                      label=f"{name} (n = {len(values)}, median {np.median(values):.0f})")
    if not axes.get_legend_handles_labels()[1]:
        axes.text(0.5, 0.5, "no probe was measured", ha="center", transform=axes.transAxes)
    else:
        axes.set_yscale("log")
    axes.set_xlim(0, 400)
    axes.set_xlabel("main FIQ of the probe (0 ... 400)")
    axes.set_ylabel("pairs (log scale)")
    _legend(axes, loc="lower center", bbox_to_anchor=(0.5, 1.0), frameon=False, ncol=3)
    figure.tight_layout()
    return to_svg(figure, "Main FIQ distribution")


def limit_sweeps(evaluation):
    """APCER (most successful species) and BPCER against each limit, the others built-in."""
    figure = _figure(9.6, 3.4)
    views = (("lower_ratio_max", "lowerRatioMax"), ("middle_ratio_min", "middleRatioMin"),
             ("middle_ratio_max", "middleRatioMax"))
    for position, (key, label) in enumerate(views):
        axes = figure.add_subplot(1, 3, position + 1)
        sweep = evaluation.sweeps.get(key)
        if sweep is None:
            continue
        x = sweep.thresholds.astype(np.float64)
        keep = np.isfinite(x)
        builtin = float(getattr(evaluation.limits, key))
        lo, hi = _span(x[keep], [builtin])
        # Carry the end values to the edges of the axis (the sweep's infinite ends).
        xx = np.concatenate([[lo], x[keep], [hi]])
        for values, colour, name in ((sweep.apcer_max(), "#b8243a",
                                      "APCER (most successful species)"),
                                     (sweep.bpcer(), LIVE_COLOUR, "BPCER")):
            shown = values[keep]
            first = values[0] if not keep[0] else shown[0]
            yy = np.concatenate([[first], shown, [values[-1]]])
            axes.plot(xx, 100 * yy, drawstyle="steps-post", color=colour, linewidth=1.4,
                      label=name if position == 0 else None)
        axes.set_xlim(lo, hi)
        axes.set_ylim(-3, 103)
        _draw_limits(axes, [("built-in", builtin)])
        axes.set_xlabel(f"{label} (others built-in)")
        if position == 0:
            axes.set_ylabel("rate (%)")
    figure.legend(loc="lower center", ncol=2, frameon=False, bbox_to_anchor=(0.5, -0.02))
    figure.tight_layout(rect=(0, 0.08, 1, 1))
    return to_svg(figure, "Error rates against each limit")


def all_figures(evaluation):
    """(id, caption, svg) of every figure of the report."""
    if not evaluation.classified or evaluation.limits is None:
        return [("fig-fiq", "Main FIQ of the measured probes.", fiq_histogram(evaluation))]
    return [
        ("fig-det", "DET curve: APCER against BPCER on normal-deviate (probit) axes as the "
         "lower-ratio limit is swept over every measured value, the middle window fixed. "
         "Dots: the built-in limits. A rate of 0 is drawn on the axis edge.",
         det_figure(evaluation)),
        ("fig-histograms", "Lower and middle ratios of the bona fide presentations and of each "
         "attack species, with the built-in limits (dashed). Pairs accepted lie left of "
         "lowerRatioMax and inside the middle window.", ratio_histograms(evaluation)),
        ("fig-scatter", "Lower against middle ratio; the shaded box is what the built-in limits "
         "accept.", ratio_scatter(evaluation)),
        ("fig-sweeps", "Error rates as each limit is swept alone, the other two at their "
         "built-in values (dashed).", limit_sweeps(evaluation)),
        ("fig-fiq", "Main FIQ of the measured probes.", fiq_histogram(evaluation)),
    ]
