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
from . import metrics, output, pictures, report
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
                 centre=None, progress=None, partial=False, **measure):
    """Measure (or read) the set, write the report (and JSON); return (evaluation, failures).

    measure: pair_by, label, min_fiq, threshold_set as for load_rows.
    This is the one call behind `python3 -m tarnel report`."""
    show = sys.stderr.isatty() if progress is None else progress
    rows = load_rows(source, jobs=jobs, client=client, centre=centre, progress=show,
                     partial=partial, **measure)
    options = metrics.Options(exclude_flagged=exclude_flagged,
                              nonresponse_flagged=nonresponse_flagged)
    evaluation = metrics.evaluate(rows, options)
    failures, checks = gate(evaluation, max_apcer, max_bpcer)
    wanted = list(dict.fromkeys(evaluation.misclassified + evaluation.flagged))[:MAX_PICTURES]
    source_dir = source if os.path.isdir(source) else os.path.dirname(os.path.abspath(source))
    found = pictures.probe_pictures([rows[i] for i in wanted], base_dirs=(source_dir,),
                                    jobs=jobs, progress=show)
    checked = (failures, checks) if (max_apcer is not None or max_bpcer is not None) else None
    text = report.render_html(evaluation, dataset=os.fspath(source),
                              pictures=dict(zip(wanted, found)),
                              versions=versions(is_jsonl_file(source)), gate=checked)
    outputs = [(output_path, text)]
    if json_path:
        document = evaluation.as_dict()
        document["dataset"] = os.fspath(source)
        document["source_kind"] = "rows" if is_jsonl_file(source) else "measured"
        document["gate"] = {"max_apcer": max_apcer, "max_bpcer": max_bpcer,
                            "failures": failures, "passed": not failures}
        outputs.append((json_path, json.dumps(document, indent=2, allow_nan=False) + "\n"))
    # The report and its JSON: both or neither.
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
            columns=args.columns)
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
