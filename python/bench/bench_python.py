#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Times the package beside the same calls made from C, and a Dask batch beside `tarnel batch`.

Not a test: it prints a table.  Run from the source tree after a build:

    /usr/bin/python3 python/bench/bench_python.py --build build/gcc [--workers 4] [--pairs 512]
        [--only calls|batch]

The C side is exports_timing.c, compiled here against the build's libtarnel.
Each figure is the fastest of several rounds (nanoseconds per call).  Targets:
a small call at most 2 µs above C, a whole-frame call within 3 % of C.
"""

import argparse
import logging
import os
import subprocess
import sys
import tempfile
import time
import timeit
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent.parent


def c_timer(build: Path, folder: Path) -> Path:
    program = folder / "exports_timing"
    subprocess.run(["cc", "-O2", "-std=c11", "-o", str(program), str(HERE / "exports_timing.c"),
                    f"-I{SOURCE / 'include'}", f"-L{build / 'src'}", "-ltarnel",
                    f"-Wl,-rpath,{build / 'src'}:{build / 'ortova'}"], check=True)
    return program


def c_time(program, case, reference, probe, rounds, calls) -> float:
    output = subprocess.run([str(program), case, str(reference), str(probe), str(rounds),
                             str(calls)], check=True, capture_output=True, text=True).stdout
    return float(output)


def python_time(statement, namespace, rounds, calls) -> float:
    return min(timeit.repeat(statement, globals=namespace, repeat=rounds, number=calls)) / calls * 1e9


def batches(tarnel, tool: Path, folder: Path, arguments) -> None:
    """The same manifest by the program and by the package, side by side.

    Rounds alternate between the three, each figure the fastest round: the
    program's whole run (start-up included), tarnel.batch(jobs=N) and
    tarnel.batch(client) on a warm LocalCluster of N one-thread processes.
    """
    import distributed

    data = folder / "dataset"
    subprocess.run([str(tool), "synth", "--dataset", str(data), "--pairs", "64", "--seed", "16"],
                   check=True, capture_output=True)
    pairs = []
    for reference in sorted(data.rglob("*-reference.raw")):
        probe = reference.with_name(reference.name.replace("-reference", "-probe"))
        kind = reference.relative_to(data).parts[0]
        species = reference.parent.name if kind == "fake" else ""
        pairs.append(f"{reference},{probe},{kind}{':' + species if species else ''}")
        reference.read_bytes(), probe.read_bytes()  # into the page cache
    manifest = folder / "batch.csv"
    rows = [pairs[k % len(pairs)] for k in range(arguments.pairs)]
    manifest.write_text("reference,probe,label\n" + "".join(f"{row}\n" for row in rows))
    n, count = arguments.workers, arguments.pairs
    times = {"tool": [], "local": [], "dask": []}
    start = time.perf_counter()
    with distributed.LocalCluster(n_workers=n, processes=True, threads_per_worker=1,
                                  dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
            distributed.Client(cluster) as client:
        startup = time.perf_counter() - start
        tarnel.batch(manifest, client)  # warms the workers (imports, contexts)
        tarnel.batch(manifest, jobs=n)
        for _ in range(arguments.batch_rounds):
            start = time.perf_counter()
            subprocess.run([str(tool), "batch", str(manifest), "--jobs", str(n), "--format",
                            "jsonl", "--quiet"], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            times["tool"].append(time.perf_counter() - start)
            start = time.perf_counter()
            local = tarnel.batch(manifest, jobs=n)
            times["local"].append(time.perf_counter() - start)
            start = time.perf_counter()
            remote = tarnel.batch(manifest, client)
            times["dask"].append(time.perf_counter() - start)
            assert len(local) == len(remote) == count
    assert [row.as_dict() for row in local] == [row.as_dict() for row in remote]
    best = {name: min(values) for name, values in times.items()}
    print()
    print(f"| batch of {count} pairs ({len(pairs)} distinct), {n} workers, fastest of "
          f"{arguments.batch_rounds} rounds | seconds | pairs/s | × `tarnel batch` | target |")
    print("|---|---:|---:|---:|---|")
    for name, title in (("tool", f"`tarnel batch --jobs {n}` (threads, whole run)"),
                        ("local", f"`tarnel.batch(jobs={n})` (the program's threads)"),
                        ("dask", f"`tarnel.batch(client)`, LocalCluster of {n} processes (warm)")):
        ratio = best["tool"] / best[name]
        target = "—" if name == "tool" else ("≥ 0.9: met" if ratio >= 0.9 else "≥ 0.9: not met")
        print(f"| {title} | {best[name]:.3f} | {count / best[name]:.0f} | {ratio:.2f} | {target} |")
    print(f"| (cluster start-up, not counted above) | {startup:.2f} | — | — | — |")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, default=SOURCE / "build" / "gcc")
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--pairs", type=int, default=512)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--batch-rounds", type=int, default=7)
    parser.add_argument("--only", choices=("calls", "batch"), default=None)
    arguments = parser.parse_args()
    build = arguments.build.resolve()
    sys.path.insert(0, str(build / "python"))
    import numpy as np

    import tarnel

    with tempfile.TemporaryDirectory() as scratch:
        folder = Path(scratch)
        tool = build / "tools" / "tarnel"
        if arguments.only == "batch":
            batches(tarnel, tool, folder, arguments)
            return 0
        pairs = []
        for kind, seed in (("live", 1), ("fake", 2), ("live", 3), ("fake", 4)):
            prefix = folder / f"{kind}{seed}"
            subprocess.run([str(tool), "synth", "--kind", kind, "--seed", str(seed), "-o",
                            str(prefix)], check=True, capture_output=True)
            pairs.append((f"{prefix}-reference.raw", f"{prefix}-probe.raw", kind))
        reference_path, probe_path = pairs[0][0], pairs[0][1]
        # Copies in numpy's own memory (malloc, as the C side's): read_frame's
        # arrays lie on huge pages, which would weigh on one side only.
        reference = np.array(tarnel.read_frame(reference_path))
        probe = np.array(tarnel.read_frame(probe_path))
        context = tarnel.AntiFake()
        context.reference(reference)
        context.compare(probe)
        histogram = tarnel.compute_histogram(probe)
        work = np.zeros_like(probe)
        namespace = dict(tarnel=tarnel, context=context, reference=reference, probe=probe,
                         histogram=histogram, work=work, planes=tarnel.split_bayer_data(probe))
        program = c_timer(build, folder)
        rounds = arguments.rounds
        small = [
            ("AntiFake.verdict() / AntiFake_GetStatus", "verdict", "context.verdict()"),
            ("AntiFake.main_fiq / ComputeMainFIQ", "main_fiq", "context.main_fiq(probe)"),
            ("compute_average_from_histogram", "average",
             "tarnel.compute_average_from_histogram(histogram)"),
            ("compute_finger_image_score", "line_score",
             "tarnel.compute_finger_image_score(probe, 534, 468, 135, True, 50)"),
        ]
        whole = [
            ("compute_histogram, whole frame", "histogram", "tarnel.compute_histogram(probe)"),
            ("compute_image_contrast, whole frame", "contrast",
             "tarnel.compute_image_contrast(reference, probe)"),
            ("compute_anti_data, whole frame", "anti_data", "tarnel.compute_anti_data(probe)"),
            ("split_bayer_data, whole frame, new planes", "split", "tarnel.split_bayer_data(probe)"),
            ("split_bayer_data, whole frame, out=planes", "split",
             "tarnel.split_bayer_data(probe, out=planes)"),
            ("bayer_smooth_with_blue_only, whole frame", "smooth_blue",
             "tarnel.bayer_smooth_with_blue_only(work)"),
            ("AntiFake.reference, reference pass", "reference_pass", "context.reference(reference)"),
            ("AntiFake.compare, comparison pass", "comparison_pass", "context.compare(probe)"),
        ]
        print("| call | C | Python | Python - C | Python / C | target | result |")
        print("|---|---:|---:|---:|---:|---|---|")
        for rows, calls, small_case in ((small, 200000, True), (whole, 200, False)):
            for title, case, statement in rows:
                # Alternated, the fastest of each: the machine's other load
                # weighs on both sides alike.
                c_ns = py_ns = float("inf")
                for _ in range(9):
                    c_ns = min(c_ns, c_time(program, case, reference_path, probe_path, rounds, calls))
                    py_ns = min(py_ns, python_time(statement, namespace, rounds, calls))
                if small_case:
                    target, met = "≤ 2 µs above C", py_ns - c_ns <= 2000
                else:
                    target, met = "within 3 % of C", py_ns <= 1.03 * c_ns
                print(f"| {title} | {c_ns / 1000:.3f} µs | {py_ns / 1000:.3f} µs | "
                      f"{(py_ns - c_ns) / 1000:+.3f} µs | {py_ns / c_ns:.3f} | {target} | "
                      f"{'met' if met else 'not met'} |")
        context.close()

        # Threads: the passes release the GIL, so contexts on threads add up.
        import threading

        def passes(count):
            with tarnel.AntiFake() as own:
                for _ in range(count):
                    own.reference(reference)
                    own.compare(probe)

        count = 300
        start = time.perf_counter()
        passes(count)
        one = count / (time.perf_counter() - start)
        threads = [threading.Thread(target=passes, args=(count,)) for _ in range(arguments.workers)]
        start = time.perf_counter()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        many = arguments.workers * count / (time.perf_counter() - start)
        print()
        print(f"reference + comparison passes: {one:.0f}/s on one thread, {many:.0f}/s on "
              f"{arguments.workers} threads ({many / one:.2f} x)")

        if arguments.only is None:
            batches(tarnel, tool, folder, arguments)
    return 0


if __name__ == "__main__":
    sys.exit(main())
