#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The evaluation flow of a capture set, in Python.

Writes a small labelled set of synthetic pairs (live/ and fake/<species>/,
raw frames, as a device's captures would be stored), measures every pair
(tarnel.batch, on a pool of processes), prints the error rates with their 95 % intervals, checks
them against bounds and writes the HTML report.

usage: /usr/bin/python3 evaluate.py OUTPUT_DIR [PAIRS_PER_KIND]
Exit status: 0 when the rates are within the bounds, 1 when not, 2 for bad
usage.
"""

import sys
from pathlib import Path

import tarnel
from tarnel.evaluation import gate, write_report

SPECIES = ("gelatin", "silicone", "latex", "print")


def write_set(folder, pairs_per_kind):
    """live/NNNN-reference.raw, live/NNNN-probe.raw and fake/<species>/... ."""
    kinds = [("live", None, folder / "live")] + [
        ("fake", s, folder / "fake" / s) for s in SPECIES]
    for kind, species, where in kinds:
        where.mkdir(parents=True, exist_ok=True)
        for seed in range(1, pairs_per_kind + 1):
            reference, probe = tarnel.synth_pair(kind, seed=seed, species=species)
            reference.tofile(where / f"{seed:04d}-reference.raw")
            probe.tofile(where / f"{seed:04d}-probe.raw")


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.split("\n\n")[2], file=sys.stderr)
        return 2
    output = Path(argv[1])
    pairs = int(argv[2]) if len(argv) == 3 else 20
    captures = output / "captures"
    write_set(captures, pairs)

    # Measure every pair (two processes), rate the verdicts, write the report
    # and its numbers, and compare the rates with the bounds.
    result, failures = write_report(captures, output / "report.html",
                                    json_path=output / "metrics.json", jobs=2, progress=False,
                                    max_apcer=0.25, max_bpcer=0.25)
    for rate in result.rates:
        print(f"{rate.name:28} {rate.count:4} of {rate.total:4}  {rate.value:7.2%}  "
              f"95 % interval {rate.lower:.2%} ... {rate.upper:.2%}")
    _, checks = gate(result, max_apcer=0.25, max_bpcer=0.25)
    print("\n".join(checks + failures))
    print(f"report: {output / 'report.html'}")
    return 1 if failures else 0


if __name__ == "__main__":  # the measuring pool starts fresh processes
    sys.exit(main(sys.argv))
