# SPDX-License-Identifier: MIT
"""`python3 -m tarnel report SET -o report.html`: the evaluation report of a set.

Exit status: 0 when the report (and metrics) were written and every gate
held, 1 when a gate failed or the set could not be read or measured or an
output could not be written, 2 for bad usage.
"""

import argparse
import json
import os
import sys

from .. import _tarnel
from . import compare as C
from . import export, figures, metrics, output, pictures, protocols, report, report_sections
from . import subjects as S
from .rows import is_jsonl_file, load_rows

MAX_PICTURES = 60


def _centre(text):
    try:
        x, y = (int(v) for v in text.split(","))
    except ValueError:
        raise argparse.ArgumentTypeError(f"'{text}' is not X,Y") from None
    return (x, y)


def _fraction(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"'{text}' is not a number") from None
    if not 0.0 <= value <= 1.0:
        raise argparse.ArgumentTypeError(f"{text} is not a rate between 0 and 1")
    return value


def parser():
    p = argparse.ArgumentParser(
        prog="python3 -m tarnel report",
        description="Presentation-attack evaluation of a labelled set: ISO/IEC 30107-3 rates "
                    "with 95 %% Clopper-Pearson intervals, limit sweeps, DET curve, one "
                    "self-contained HTML report.")
    p.add_argument("set", metavar="SET",
                   help="a manifest CSV, a folder (live/..., fake/<species>/...), or the rows "
                        "of `tarnel batch --format jsonl`")
    p.add_argument("-o", "--output", required=True, help="HTML file to write (- for standard "
                   "output)")
    p.add_argument("--json", metavar="FILE", help="also write the numbers as JSON (- for "
                   "standard output)")
    p.add_argument("--max-apcer", type=_fraction, metavar="RATE",
                   help="exit 1 when the APCER (most successful species) exceeds RATE")
    p.add_argument("--max-bpcer", type=_fraction, metavar="RATE",
                   help="exit 1 when the BPCER exceeds RATE")
    p.add_argument("--exclude-flagged", action="store_true",
                   help="leave flagged pairs (warnings) out of APCER and BPCER")
    p.add_argument("--nonresponse-flagged", action="store_true",
                   help="count flagged pairs as non-responses (APNRR, BPNRR)")
    p.add_argument("--jobs", type=int, metavar="N", help="processes (or threads) that measure")
    p.add_argument("--client", metavar="ADDRESS", help="measure on a Dask scheduler")
    p.add_argument("--centre", "--center", type=_centre, metavar="X,Y",
                   help="finger centre (default %d,%d)" % _tarnel.DEFAULT_CENTRE)
    last_set = _tarnel.THRESHOLD_SET_COUNT - 1
    p.add_argument("--set", dest="threshold_set", type=int,
                   choices=range(_tarnel.THRESHOLD_SET_COUNT), metavar="N",
                   help=f"threshold set of the verdict: 0 to {last_set} (default 0)")
    p.add_argument("--pair-by", metavar="REF,PROBE",
                   help="name tokens of a folder's reference and probe frames")
    p.add_argument("--label", metavar="LABEL",
                   help="label of every pair without one: live, fake or fake:SPECIES")
    p.add_argument("--layout", metavar="TEMPLATE",
                   help="what a folder tree's folders say, as `tarnel batch --layout` "
                        "(default '.../{label}/{species}/...')")
    p.add_argument("--columns", metavar="MAP",
                   help="a manifest header's names for its roles: ROLE=COLUMN,...")
    p.add_argument("--min-fiq", type=int, metavar="N",
                   help="flag (low_fiq) a pair whose probe's main FIQ is below N")
    p.add_argument("--allow-failed", action="store_true",
                   help="exit 0 although some pairs failed to load or measure (they are "
                        "counted as non-responses either way)")
    p.add_argument("--partial", action="store_true",
                   help="take a rows file that an interrupted batch marked incomplete")
    p.add_argument("--dev", metavar="SET",
                   help="a development set: its rows choose the limits at --operating-point, "
                        "and SET is rated at them")
    p.add_argument("--operating-point", default="bpcer20", metavar="POINT",
                   help="where --dev chooses the limits: eer, bpcer10, bpcer20 (default), "
                        "bpcer100 or apcer<=1/X")
    p.add_argument("--limits", metavar="L,MIN,MAX",
                   help="also rate SET at these limits: lowerRatioMax, middleRatioMin, "
                        "middleRatioMax")
    p.add_argument("--compare", metavar="RUN_A",
                   help="compare SET (run B) with another run of the same presentations")
    p.add_argument("--seed", type=int, default=S.SEED, metavar="N",
                   help=f"seed of the subject bootstraps (default {S.SEED})")
    p.add_argument("--csv", metavar="FILE",
                   help="also write one CSV row per presentation with its decision")
    p.add_argument("--quiet", action="store_true", help="no progress bar")
    return p


def gate(evaluation, max_apcer=None, max_bpcer=None):
    """(failures, checks): sentences for the bounds exceeded and for all bounds checked.

    The point estimate is compared; a rate with no pairs fails its bound, and
    so does the APCER bound while any attack species has no classified
    presentation (its APCER is unknown, so the system's is too)."""
    failures, checks = [], []
    if max_apcer is not None:
        for species in evaluation.unrated_species:
            failures.append(f"APCER ({species}) cannot be rated: none of its attack "
                            "presentations was classified")
    for name, rate, bound in (("APCER", evaluation.apcer_max, max_apcer),
                              ("BPCER", evaluation.bpcer, max_bpcer)):
        if bound is None:
            continue
        if rate is None or not rate.total:
            failures.append(f"{name} has no pairs to rate (bound {bound:.2%})")
            continue
        which = f" ({rate.name})" if name == "APCER" else ""
        text = f"{name}{which} {rate.value:.2%} ({rate.count} of {rate.total})"
        if rate.value > bound:
            failures.append(f"{text} exceeds {bound:.2%}")
        else:
            checks.append(f"{text} ≤ {bound:.2%}")
    return failures, checks


def _spread(indices, count):
    """count of the indices, evenly spread over them (first and last included)."""
    if count >= len(indices):
        return list(indices)
    if count <= 0:
        return []
    if count == 1:
        return [indices[0]]
    step = (len(indices) - 1) / (count - 1)
    return [indices[round(k * step)] for k in range(count)]


def cards(evaluation, limit=MAX_PICTURES):
    """The pairs pictured: samples of each kind of error (rejected bona fide, accepted
    attacks), half the pictures each when both have enough, spread over each kind;
    then flagged pairs."""
    from .rows import FAKE, label_of
    wrong = evaluation.misclassified
    attacks = [i for i in wrong if label_of(evaluation.rows[i]) == FAKE]
    bona_fide = [i for i in wrong if label_of(evaluation.rows[i]) != FAKE]
    half = limit // 2
    take_bona_fide = min(len(bona_fide), max(half, limit - len(attacks)))
    take_attacks = min(len(attacks), limit - take_bona_fide)
    chosen = sorted(_spread(bona_fide, take_bona_fide) + _spread(attacks, take_attacks))
    rest = [i for i in evaluation.flagged if i not in set(wrong)]
    return chosen + rest[:max(0, limit - len(chosen))]


def versions(measured_before=False):
    """The package's and libraries' versions, which measured the set, or of rows read
    from a file, which whatever wrote them measured."""
    import tarnel

    text = tarnel.version_text()
    if measured_before:
        text += "; the rows were measured before, read from the file"
    return text


def _client(address):
    if address is None:
        return None
    from dask.distributed import Client
    return Client(address)


def write_report(source, output_path, *, json_path=None, max_apcer=None, max_bpcer=None,
                 exclude_flagged=False, nonresponse_flagged=False, jobs=None, client=None,
                 centre=None, progress=None, partial=False, dev=None, operating_point="bpcer20",
                 limits=None, compare_to=None, seed=S.SEED, csv_path=None, **measure):
    """Measure (or read) the set, write the report (and JSON); return (evaluation, failures).

    measure: pair_by, label, min_fiq, threshold_set as for load_rows.
    dev: a development set whose rows choose the limits at operating_point
    (protocols.py), at which this set is rated; limits: "L,MIN,MAX" to rate
    this set at; compare_to: another run's set (run A; this set is run B);
    seed: of the subject bootstraps; csv_path: one row per presentation.
    This is the one call behind `python3 -m tarnel report`."""
    show = sys.stderr.isatty() if progress is None else progress

    def load(path):
        return load_rows(path, jobs=jobs, client=client, centre=centre, progress=show,
                         partial=partial, **measure)

    rows = load(source)
    options = metrics.Options(exclude_flagged=exclude_flagged,
                              nonresponse_flagged=nonresponse_flagged)
    evaluation = metrics.evaluate(rows, options)
    failures, checks = gate(evaluation, max_apcer, max_bpcer)
    classified = [rows[i] for i in evaluation.classified]
    intervals = S.rate_intervals(evaluation, seed=seed)
    sections = [report_sections.subjects_section(evaluation, intervals, seed=seed)]
    extra = {"subject_bootstrap": {name: i.as_dict() for name, i in intervals.items()},
             "subjects": [dict(zip(("subject", "bona_fide", "bona_fide_rejected", "attacks",
                                    "attacks_accepted"), t)) for t in S.subject_table(evaluation)]}
    if dev is not None:
        development = metrics.evaluate(load(dev), options)
        chosen, dev_point = protocols.choose_limits(development, operating_point)
        rated = protocols.rate_at(classified, chosen, "evaluation set at the chosen limits")
        sections.append(report_sections.protocol_section(
            {"dev": dev_point, "eval": rated, "dev_set": os.fspath(dev),
             "point": operating_point}))
        extra["protocol"] = {"development_set": os.fspath(dev), "operating_point": operating_point,
                             "development": dev_point.as_dict(), "evaluation": rated.as_dict()}
    if limits is not None:
        given = protocols.rate_at(classified, protocols.parse_limits(limits))
        sections.append(report_sections.protocol_section({"given": given}))
        extra["given_limits"] = given.as_dict()
    if compare_to is not None:
        run_a, run_b, differences = C.compare(load(compare_to), rows, options, seed=seed)
        sections.append(report_sections.comparison_section(
            os.fspath(compare_to), differences, figures.compare_det_figure(run_a, run_b),
            seed=seed))
        extra["comparison"] = {"run_a": os.fspath(compare_to),
                               "differences": [d.as_dict() for d in differences]}
    wanted = cards(evaluation)
    source_dir = source if os.path.isdir(source) else os.path.dirname(os.path.abspath(source))
    found = pictures.probe_pictures([rows[i] for i in wanted], base_dirs=(source_dir,),
                                    jobs=jobs, progress=show, both=True)
    checked = (failures, checks) if (max_apcer is not None or max_bpcer is not None) else None
    text = report.render_html(evaluation, dataset=os.fspath(source),
                              pictures=dict(zip(wanted, found)),
                              versions=versions(is_jsonl_file(source)), gate=checked,
                              sections=sections)
    outputs = [(output_path, text)]
    if csv_path:
        outputs.append((csv_path, export.presentations_csv(evaluation)))
    if json_path:
        document = evaluation.as_dict()
        document.update(extra)
        document["dataset"] = os.fspath(source)
        document["source_kind"] = "rows" if is_jsonl_file(source) else "measured"
        document["gate"] = {"max_apcer": max_apcer, "max_bpcer": max_bpcer,
                            "failures": failures, "passed": not failures}
        outputs.append((json_path, json.dumps(document, indent=2, allow_nan=False) + "\n"))
    # The report, its CSV and its JSON: all or none.
    output.write_texts(outputs)
    return evaluation, failures


def main(argv=None):
    try:
        return _main(argv)
    except KeyboardInterrupt:
        print("report: interrupted; nothing was written", file=sys.stderr)
        return 130


def _main(argv):
    try:
        args = parser().parse_args(argv)
    except SystemExit as stop:
        return int(stop.code or 0)
    if args.exclude_flagged and args.nonresponse_flagged:
        print("report: --exclude-flagged and --nonresponse-flagged cannot be combined",
              file=sys.stderr)
        return 2
    if args.output == output.STDOUT and args.json == output.STDOUT:
        print("report: -o - and --json - cannot both go to standard output", file=sys.stderr)
        return 2
    try:
        protocols.parse_point(args.operating_point)
        if args.limits is not None:
            protocols.parse_limits(args.limits)
    except ValueError as error:
        print(f"report: {error}", file=sys.stderr)
        return 2
    if args.jobs is not None and args.jobs < 1:
        print("report: --jobs must be at least 1", file=sys.stderr)
        return 2
    try:
        client = _client(args.client)
    except ImportError:
        print("report: --client needs dask.distributed (Debian python3-distributed)",
              file=sys.stderr)
        return 1
    except (OSError, ValueError) as error:
        print(f"report: --client {args.client}: {error}", file=sys.stderr)
        return 1
    try:
        evaluation, failures = write_report(
            args.set, args.output, json_path=args.json, max_apcer=args.max_apcer,
            max_bpcer=args.max_bpcer, exclude_flagged=args.exclude_flagged,
            nonresponse_flagged=args.nonresponse_flagged, jobs=args.jobs,
            client=client, centre=args.centre, progress=False if args.quiet else None,
            pair_by=args.pair_by, label=args.label, min_fiq=args.min_fiq,
            threshold_set=args.threshold_set, partial=args.partial, layout=args.layout,
            columns=args.columns, dev=args.dev, operating_point=args.operating_point,
            limits=args.limits, compare_to=args.compare, seed=args.seed, csv_path=args.csv)
    except (OSError, ValueError, RuntimeError) as error:
        print(f"report: {error}", file=sys.stderr)
        return 1
    finally:
        if client is not None:  # a client left open keeps reconnecting to its scheduler
            client.close()
    if not args.quiet:
        counts = evaluation.counts
        print(f"report: {args.output}: {counts['pairs']} pairs ({counts['live_pairs']} bona fide, "
              f"{counts['fake_pairs']} attack, {counts['failed']} failed)", file=sys.stderr)
    for failure in failures:
        print(f"report: gate: {failure}", file=sys.stderr)
    failed = evaluation.counts["failed"]
    if failed and not args.allow_failed:
        first = evaluation.rows[evaluation.failed[0]]
        print(f"report: {failed} of {evaluation.counts['pairs']} pairs failed to load or measure "
              f"(first: pair {first.get('index')}: {first.get('error')}); --allow-failed "
              "accepts that", file=sys.stderr)
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
