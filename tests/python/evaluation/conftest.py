# SPDX-License-Identifier: MIT
"""Fixtures of the evaluation tests: a small labelled set measured by the `tarnel`
program (env TARNEL_TOOL; the tests that need it skip without it)."""

import json
import os
import subprocess

import numpy as np
import pytest


@pytest.fixture(scope="session")
def tool():
    path = os.environ.get("TARNEL_TOOL")
    if not path or not os.access(path, os.X_OK):
        pytest.skip("TARNEL_TOOL does not name the tarnel program")
    return path


@pytest.fixture(scope="session")
def tool_set(tool, tmp_path_factory):
    """A labelled set measured by the tool: synthetic live and fake pairs, a fake whose
    reference is black (every ratio 0/0, NaN: accepted), a live pair whose reference is
    black over the upper region (middle ratio +inf: rejected), a pair that fails to
    load, and an unlabelled pair.  Returns (folder, manifest, rows file, rows)."""
    folder = tmp_path_factory.mktemp("set")
    lines = []
    for seed in range(1, 5):
        for kind in ("live", "fake"):
            prefix = folder / f"{kind}{seed}"
            subprocess.run([tool, "synth", "--kind", kind, "--seed", str(seed), "-o", str(prefix)],
                           check=True, stdout=subprocess.DEVNULL)
            lines.append(f"{kind}{seed}-reference.raw,{kind}{seed}-probe.raw,{kind}")
    np.zeros((1200, 1600), np.uint8).tofile(folder / "black.raw")
    reference = np.fromfile(folder / "fake1-reference.raw", np.uint8).reshape(1200, 1600).copy()
    reference[380:487, 640:820] = 0
    reference.tofile(folder / "black-upper.raw")
    lines += ["black.raw,fake2-probe.raw,fake", "black-upper.raw,live3-probe.raw,live",
              "missing.raw,live1-probe.raw,live", "live4-reference.raw,live4-probe.raw"]
    manifest = folder / "manifest.csv"
    manifest.write_text("reference,probe,label\n" + "\n".join(lines) + "\n")
    done = subprocess.run([tool, "batch", str(manifest), "--format", "jsonl", "--quiet"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    assert done.returncode == 1  # the missing frame
    rows_file = folder / "rows.jsonl"
    rows_file.write_bytes(done.stdout)
    rows = [json.loads(line) for line in done.stdout.decode().splitlines()]
    return folder, manifest, rows_file, rows
