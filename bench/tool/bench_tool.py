#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Times the tarnel program where its users wait, each figure beside its floor.

Every figure is the wall time of whole processes (start-up included; the
batch rows the minimum of their runs, --pick, the others the median),
started by posix_spawn and reaped by wait4, on files already in the page
cache.  The floors are small C programs built beside the tool: pair_floor
reads each pair of a manifest and makes the library calls the tool makes
for it (the copy floor); map_floor makes the same calls on the files mapped
in place, nothing copied (the map floor); start_floor only loads libtarnel
and libortova.

  bench_tool.py --build BUILD --data DIR [--cpus 2-9] [--runs 11] [--table-out T.md]
                [--before OLD/tarnel] [--only batch|start|render]

DIR holds a synthetic set (tarnel synth --dataset).  Prints the figures as a
Markdown table (also to --table-out).
"""

import argparse
import json
import os
import statistics
import sys
import tempfile
import time
from pathlib import Path

# Where render stood before its encoder and demosaic were reworked, on the
# development machine (one picture, whole process, median): its target is a
# quarter of that.
RENDER_BEFORE_MS = 200.0

# What N jobs are to gain over one.
JOBS_TARGETS = {2: 1.6, 4: 3.2, 8: 6.8}


def parse_cpus(text):
    cpus = []
    for part in text.split(","):
        low, _, high = part.partition("-")
        cpus.extend(range(int(low), int(high or low) + 1))
    return cpus


class Run:
    """One whole-process run: wall, user and system seconds, and its output."""

    def __init__(self, wall, user, system, output):
        self.wall, self.user, self.system, self.output = wall, user, system, output


def run_once(argv, cpus, capture=False):
    """Runs argv pinned to cpus; stdout to a file when capture, else /dev/null."""
    out = tempfile.TemporaryFile() if capture else open(os.devnull, "wb")
    actions = [
        (os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
        (os.POSIX_SPAWN_DUP2, out.fileno(), 1),
        (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0),
    ]
    os.sched_setaffinity(0, cpus)  # the child inherits the set
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    text = ""
    if capture:
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
    out.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"bench_tool: {' '.join(argv)} exited with {code}")
    return Run(wall, usage.ru_utime, usage.ru_stime, text)


def run_together(argvs, cpus):
    """Runs the commands at once, the k-th pinned to cpus[k] (a lone one may run on
    any of cpus, like a batch's threads); wall time of them all."""
    sink = open(os.devnull, "wb")
    actions = [(os.POSIX_SPAWN_DUP2, sink.fileno(), 1), (os.POSIX_SPAWN_DUP2, sink.fileno(), 2)]
    start = time.perf_counter()
    pids = []
    for argv, cpu in zip(argvs, cpus):
        os.sched_setaffinity(0, cpus if len(argvs) == 1 else [cpu])
        pids.append(os.posix_spawn(argv[0], argv, os.environ, file_actions=actions))
    for pid in pids:
        _, status, _ = os.wait4(pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"bench_tool: {' '.join(argvs[0])} failed")
    wall = time.perf_counter() - start
    sink.close()
    return wall


def runs(argv, cpus, count, capture=False, warmup=2):
    for _ in range(warmup):
        run_once(argv, cpus, capture)
    return [run_once(argv, cpus, capture) for _ in range(count)]


def alternating(argv_a, argv_b, cpus_a, cpus_b, count, capture_a=False):
    """Runs A and B in turn, A B A B ..., so that a drift of the machine's speed
    falls on both alike."""
    return in_turn([argv_a, argv_b], [cpus_a, cpus_b], count, [capture_a, False])


def in_turn(argvs, cpu_sets, count, captures):
    """Runs the commands in turn, round after round, each on its own CPU set."""
    for argv, cpus, capture in zip(argvs, cpu_sets, captures):
        runs(argv, cpus, 0, capture)
    results = [[] for _ in argvs]
    for _ in range(count):
        for k, (argv, cpus, capture) in enumerate(zip(argvs, cpu_sets, captures)):
            results[k].append(run_once(argv, cpus, capture))
    return results


def median(values):
    return statistics.median(values)


# The figure taken of the batch's runs: "min" (the default, what the machine
# gives when nothing else runs on it) or "median".
PICK = {"min": min, "median": median}
pick = min


def ms(seconds):
    return seconds * 1000.0


def fmt_ms(value_ms):
    if value_ms >= 100:
        return f"{value_ms:.0f} ms"
    if value_ms >= 10:
        return f"{value_ms:.1f} ms"
    return f"{value_ms:.2f} ms"


def pairs_of(data):
    """(reference, probe, label) of every pair of a synthetic set, in a fixed order."""
    pairs = []
    for reference in sorted(Path(data).resolve().rglob("*-reference.raw")):
        probe = reference.with_name(reference.name.replace("-reference.raw", "-probe.raw"))
        label = "live" if "live" in reference.parts else "fake"
        pairs.append((str(reference), str(probe), label))
    if not pairs:
        sys.exit(f"bench_tool: no pairs in {data}")
    return pairs


def write_manifest(path, pairs, rows):
    """rows rows cycling through pairs: the same files, read again from the cache."""
    with open(path, "w") as manifest:
        for index in range(rows):
            manifest.write(",".join(pairs[index % len(pairs)]) + "\n")


def warm_cache(pairs):
    for reference, probe, _ in pairs:
        for name in (reference, probe):
            with open(name, "rb") as frame:
                while frame.read(1 << 20):
                    pass


class Bench:
    def __init__(self, args):
        self.args = args
        build = Path(args.build).resolve()
        self.tool = str(build / "tools" / "tarnel")
        self.pair_floor = str(build / "bench" / "tarnel_tool_pair_floor")
        self.map_floor = str(build / "bench" / "tarnel_tool_map_floor")
        self.start_floor = str(build / "bench" / "tarnel_tool_start_floor")
        self.cpus = parse_cpus(args.cpus)
        self.one = self.cpus[:1]
        self.pairs = pairs_of(args.data)
        warm_cache(self.pairs)
        self.work = Path(tempfile.mkdtemp(prefix="tarnel-bench-"))
        self.manifest = self.work / "pairs.csv"
        write_manifest(self.manifest, self.pairs, args.rows)
        self.rows = []  # (work, time, floor, ratio, target, result)

    def batch(self):
        """Batch with one job against the floor, per pair, on one CPU; then on N
        jobs against one job, on the whole CPU set, beside what the machine gives
        N independent floor processes, each on its own CPU with its share of the
        pairs: the most that N workers can gain here."""
        args, tool, rows_count = self.args, self.tool, self.args.rows
        floor_runs, map_runs, batch_runs = in_turn(
            [[self.pair_floor, str(self.manifest)], [self.map_floor, str(self.manifest)],
             [tool, "batch", str(self.manifest), "--quiet", "--jobs", "1"]],
            [self.one] * 3, args.runs, [True, True, False])
        floor_pair = ms(pick(r.wall for r in floor_runs)) / rows_count
        map_pair = ms(pick(r.wall for r in map_runs)) / rows_count
        batch_pair = ms(pick(r.wall for r in batch_runs)) / rows_count
        accepted_floor = int(floor_runs[0].output.split()[3])
        if floor_runs[0].output != map_runs[0].output:
            sys.exit("bench_tool: the two floors measured differently")
        summary = run_once([tool, "batch", str(self.manifest), "--quiet", "--format", "json"],
                           self.one, True)
        set0 = json.loads(summary.output)["summary"]["sets"][0]
        if set0["fake_accepted"] + set0["live_total"] - set0["live_rejected"] != accepted_floor:
            sys.exit("bench_tool: the floor's verdicts differ from the tool's")
        ratio = batch_pair / floor_pair
        system_share = median(r.system / (r.user + r.system) for r in batch_runs)
        self.rows.append((
            f"`batch`, one job, per pair ({rows_count} pairs; {system_share:.0%} system time)",
            fmt_ms(batch_pair),
            f"copy floor (read + library calls) {fmt_ms(floor_pair)}; map floor (mapped + "
            f"library calls) {fmt_ms(map_pair)}, {map_pair / floor_pair:.2f} × copy floor",
            f"{ratio:.2f}", "≤ 0.7 × copy floor", "met" if ratio <= 0.7 else "not met"))

        for jobs in (2, 4, 8):
            if jobs > len(self.cpus):
                break
            single_runs, many_runs = alternating(
                [tool, "batch", str(self.manifest), "--quiet", "--jobs", "1"],
                [tool, "batch", str(self.manifest), "--quiet", "--jobs", str(jobs)], self.cpus,
                self.cpus, args.runs)
            single = pick(r.wall for r in single_runs)
            wall = pick(r.wall for r in many_runs)
            floor_speedups = []
            for floor in (self.pair_floor, self.map_floor):
                shares = []
                for k in range(jobs):
                    share = self.work / f"share-{jobs}-{k}.csv"
                    write_manifest(share, self.pairs[k::jobs] or self.pairs, rows_count // jobs)
                    shares.append([floor, str(share)])
                whole = self.work / f"whole-{jobs}.csv"
                write_manifest(whole, self.pairs, rows_count // jobs * jobs)
                floor_one, floor_many = [], []
                for _ in range(args.runs):
                    floor_one.append(run_together([[floor, str(whole)]], self.cpus))
                    floor_many.append(run_together(shares, self.cpus))
                floor_speedups.append(pick(floor_one) / pick(floor_many))
            speedup = single / wall
            self.rows.append((
                f"`batch --jobs {jobs}`, per pair", fmt_ms(ms(wall) / rows_count),
                f"one job {fmt_ms(ms(single) / rows_count)}; {jobs} copy floors at once "
                f"{floor_speedups[0]:.2f} × faster than one, {jobs} map floors "
                f"{floor_speedups[1]:.2f} ×", f"{speedup:.2f} × faster",
                f"≥ {JOBS_TARGETS[jobs]:.1f} × faster",
                "met" if speedup >= JOBS_TARGETS[jobs] else "not met"))

    def start(self):
        """The program's start-up against loading both libraries."""
        args, tool, one = self.args, self.tool, self.one
        reference, probe, _ = self.pairs[0]
        analyze_argv = [tool, "analyze", reference, probe, "--timing", "--format", "json"]
        analyze, floor_a = alternating(analyze_argv, [self.start_floor], one, one, args.runs,
                                       capture_a=True)
        version_runs, floor_v = alternating([tool, "--version"], [self.start_floor], one, one,
                                            args.runs)
        analyze_wall = ms(median(r.wall for r in analyze))
        # What the command does is its own total; the rest of the wall time
        # is loading, start-up and exit.
        analyze_start = median(ms(r.wall) - json.loads(r.output)["time_total_ms"]
                               for r in analyze)
        self.rows.append(("`analyze` of one pair, whole process", fmt_ms(analyze_wall), "—", "—",
                          "—", "—"))
        for what, value, floor_runs in (
                ("`analyze` start-up and exit (wall less its own total)", analyze_start, floor_a),
                ("`tarnel --version`, whole process", ms(median(r.wall for r in version_runs)),
                 floor_v)):
            floor_start = ms(median(r.wall for r in floor_runs))
            ratio = value / floor_start
            self.rows.append((what, fmt_ms(value),
                              f"loading both libraries {fmt_ms(floor_start)}", f"{ratio:.2f}",
                              "≤ 2 × floor", "met" if ratio <= 2 else "not met"))

    def render(self):
        """One picture, against an earlier build's when one is given."""
        args, one = self.args, self.one
        reference, probe, _ = self.pairs[0]
        picture = str(self.work / "picture.png")
        render_argv = ["render", probe, "-o", picture, "--reference", reference]
        if args.before:
            now_runs, before_runs = alternating([self.tool] + render_argv,
                                                [args.before] + render_argv, one, one, args.runs)
            before = ms(median(r.wall for r in before_runs))
            before_text = f"before, in this run: {fmt_ms(before)}"
        else:
            now_runs = runs([self.tool] + render_argv, one, args.runs)
            before = RENDER_BEFORE_MS
            before_text = f"before, on the development machine: {fmt_ms(before)}"
        render = ms(median(r.wall for r in now_runs))
        ratio = render / before
        self.rows.append(("`render --reference`, one picture, whole process", fmt_ms(render),
                          before_text, f"{ratio:.2f}", "≤ 0.25 × before",
                          "met" if ratio <= 0.25 else "not met"))

    def table(self):
        lines = ["| Work | Time | Floor | × floor | Target | Result |",
                 "|---|---:|---|---:|---|---|"]
        lines += ["| " + " | ".join(row) + " |" for row in self.rows]
        load = os.getloadavg()
        lines.append("")
        lines.append(f"Pinned to CPU {self.one[0]} (one job) and CPUs {self.args.cpus} "
                     f"(--jobs); batch rows the {self.args.pick} of {self.args.runs} runs, the "
                     f"others the median, commands compared run in turn; load average "
                     f"{load[0]:.1f} at the end.")
        return "\n".join(lines) + "\n"

    def clean(self):
        for name in self.work.iterdir():
            name.unlink()
        self.work.rmdir()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build folder with tarnel and the floors")
    parser.add_argument("--data", required=True, help="folder of a synthetic set")
    parser.add_argument("--cpus", default="2-9", help="CPUs to pin to; the first for one job")
    parser.add_argument("--runs", type=int, default=11, help="timed runs of each command")
    parser.add_argument("--rows", type=int, default=400, help="rows of the batch manifest")
    parser.add_argument("--table-out", help="also write the table to this file")
    parser.add_argument("--before", help="an earlier build's tarnel, to time render against")
    parser.add_argument("--only", choices=["batch", "start", "render"], help="one part only")
    parser.add_argument("--pick", choices=sorted(PICK), default="min",
                        help="the batch rows' figure of their runs (default min)")
    args = parser.parse_args()
    global pick
    pick = PICK[args.pick]

    bench = Bench(args)
    try:
        for part in ("batch", "start", "render"):
            if args.only in (None, part):
                getattr(bench, part)()
    finally:
        bench.clean()
    text = bench.table()
    print(text, end="")
    if args.table_out:
        Path(args.table_out).write_text(text)


if __name__ == "__main__":
    main()
