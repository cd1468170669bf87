#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Times the tarnel program where its users wait, each figure beside its floor.

Every figure is the median wall time of whole processes (start-up included),
started by posix_spawn and reaped by wait4, on files already in the page
cache.  The floors are two small C programs built beside the tool:
pair_floor reads each pair of a manifest and makes the library calls the
tool makes for it; start_floor only loads libtarnel and libortova.

  bench_tool.py --build BUILD --data DIR [--cpus 2-9] [--runs 11] [--table-out T.md]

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
    """Runs the commands at once, the k-th pinned to cpus[k]; wall time of them all."""
    sink = open(os.devnull, "wb")
    actions = [(os.POSIX_SPAWN_DUP2, sink.fileno(), 1), (os.POSIX_SPAWN_DUP2, sink.fileno(), 2)]
    start = time.perf_counter()
    pids = []
    for argv, cpu in zip(argvs, cpus):
        os.sched_setaffinity(0, [cpu])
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


def median(values):
    return statistics.median(values)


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


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build folder with tarnel and the floors")
    parser.add_argument("--data", required=True, help="folder of a synthetic set")
    parser.add_argument("--cpus", default="2-9", help="CPUs to pin to; the first for one job")
    parser.add_argument("--runs", type=int, default=11, help="timed runs of each command")
    parser.add_argument("--rows", type=int, default=400, help="rows of the batch manifest")
    parser.add_argument("--table-out", help="also write the table to this file")
    args = parser.parse_args()

    build = Path(args.build).resolve()
    tool = str(build / "tools" / "tarnel")
    pair_floor = str(build / "bench" / "tarnel_tool_pair_floor")
    start_floor = str(build / "bench" / "tarnel_tool_start_floor")
    cpus = parse_cpus(args.cpus)
    one = cpus[:1]
    pairs = pairs_of(args.data)
    warm_cache(pairs)
    work = Path(tempfile.mkdtemp(prefix="tarnel-bench-"))
    manifest = work / "pairs.csv"
    write_manifest(manifest, pairs, args.rows)
    rows = []  # (work, time, floor, ratio, target, result)

    # Batch with one job against the floor, per pair, on one CPU.
    batch_argv = [tool, "batch", str(manifest), "--quiet", "--jobs", "1"]
    floor_runs = runs([pair_floor, str(manifest)], one, args.runs, capture=True)
    batch_runs = runs(batch_argv, one, args.runs)
    floor_pair = ms(median(r.wall for r in floor_runs)) / args.rows
    batch_pair = ms(median(r.wall for r in batch_runs)) / args.rows
    accepted_floor = int(floor_runs[0].output.split()[3])
    summary = run_once([tool, "batch", str(manifest), "--quiet", "--format", "json"], one, True)
    accepted_tool = json.loads(summary.output)["summary"]["sets"][0]
    if accepted_tool["fake_accepted"] + accepted_tool["live_total"] - accepted_tool[
            "live_rejected"] != accepted_floor:
        sys.exit("bench_tool: the floor's verdicts differ from the tool's")
    ratio = batch_pair / floor_pair
    system_share = median(r.system / (r.user + r.system) for r in batch_runs)
    rows.append((f"`batch`, one job, per pair ({args.rows} pairs; {system_share:.0%} system time)",
                 fmt_ms(batch_pair), f"read + library calls {fmt_ms(floor_pair)}",
                 f"{ratio:.2f}", "≤ 1.5 × floor", "met" if ratio <= 1.5 else "not met"))

    # Batch on N jobs against one job, on the whole CPU set.  Beside it, what
    # the machine gives N independent floor processes, each on its own CPU
    # with its share of the pairs: the most that N workers can gain here.
    single = None
    for jobs in (1, 2, 4, 8):
        if jobs > len(cpus):
            break
        argv = [tool, "batch", str(manifest), "--quiet", "--jobs", str(jobs)]
        wall = median(r.wall for r in runs(argv, cpus, args.runs))
        if jobs == 1:
            single = wall
            continue
        shares = []
        for k in range(jobs):
            share = work / f"share-{jobs}-{k}.csv"
            write_manifest(share, pairs[k::jobs] or pairs, args.rows // jobs)
            shares.append([pair_floor, str(share)])
        floor_wall = median(run_together(shares, cpus) for _ in range(args.runs))
        floor_single = median(r.wall for r in floor_runs) * (args.rows // jobs * jobs) / args.rows
        floor_speedup = floor_single / floor_wall
        speedup = single / wall
        rows.append((f"`batch --jobs {jobs}`, per pair", fmt_ms(ms(wall) / args.rows),
                     f"one job {fmt_ms(ms(single) / args.rows)}; {jobs} floors at once "
                     f"{floor_speedup:.2f} × faster than one", f"{speedup:.2f} × faster",
                     f"≥ {0.8 * jobs:.1f} × faster", "met" if speedup >= 0.8 * jobs else "not met"))

    # Start-up: the program's own against loading both libraries.
    reference, probe, _ = pairs[0]
    floor_start = ms(median(r.wall for r in runs([start_floor], one, args.runs)))
    version = ms(median(r.wall for r in runs([tool, "--version"], one, args.runs)))
    analyze = runs([tool, "analyze", reference, probe, "--timing", "--format", "json"], one,
                   args.runs, capture=True)
    analyze_wall = ms(median(r.wall for r in analyze))
    # What the command does is its own total; the rest of the wall time is
    # loading, start-up and exit.
    analyze_start = median(ms(r.wall) - json.loads(r.output)["time_total_ms"] for r in analyze)
    rows.append(("`analyze` of one pair, whole process", fmt_ms(analyze_wall), "—", "—", "—", "—"))
    for what, value in (("`analyze` start-up and exit (wall less its own total)", analyze_start),
                        ("`tarnel --version`, whole process", version)):
        ratio = value / floor_start
        rows.append((what, fmt_ms(value), f"loading both libraries {fmt_ms(floor_start)}",
                     f"{ratio:.2f}", "≤ 2 × floor", "met" if ratio <= 2 else "not met"))

    # Render of one picture.
    picture = str(work / "picture.png")
    render = ms(median(r.wall for r in runs([tool, "render", probe, "-o", picture], one,
                                            args.runs)))
    ratio = render / RENDER_BEFORE_MS
    rows.append(("`render`, one picture, whole process", fmt_ms(render),
                 f"before: {fmt_ms(RENDER_BEFORE_MS)}", f"{ratio:.2f}", "≤ 0.25 × before",
                 "met" if ratio <= 0.25 else "not met"))

    table = ["| Work | Time | Floor | × floor | Target | Result |",
             "|---|---:|---|---:|---|---|"]
    table += ["| " + " | ".join(row) + " |" for row in rows]
    load = os.getloadavg()
    table.append("")
    table.append(f"Pinned to CPU {one[0]} (one job) and CPUs {args.cpus} (--jobs); median of "
                 f"{args.runs} runs; load average {load[0]:.1f} at the end.")
    text = "\n".join(table) + "\n"
    print(text, end="")
    if args.table_out:
        Path(args.table_out).write_text(text)
    for name in work.iterdir():
        name.unlink()
    work.rmdir()


if __name__ == "__main__":
    main()
