# SPDX-License-Identifier: MIT
"""Shared fixtures: the tarnel program (the witness) and synthetic pairs it writes."""

import json
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

TOOL = os.environ.get("TARNEL_TOOL", "")
SANITIZED = os.environ.get("TARNEL_SANITIZED") == "1"


def run_tool(*args, cwd=None, check=True):
    """Runs the tarnel program; returns the completed process."""
    if not TOOL:
        pytest.skip("TARNEL_TOOL (the tarnel program) is not set")
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)  # the program carries its own sanitizer runtime
    result = subprocess.run([TOOL, *map(str, args)], cwd=cwd, capture_output=True, text=True,
                            env=env)
    if check and result.returncode != 0:
        raise AssertionError(f"tarnel {' '.join(map(str, args))}: {result.stderr}")
    return result


def tool_json(*args, cwd=None):
    return json.loads(run_tool(*args, "--format", "json", cwd=cwd).stdout)


def same_value(python_value, json_value):
    """A record value against the program's JSON: null stands for a NaN or infinity."""
    if json_value is None and isinstance(python_value, float):
        return not np.isfinite(python_value)
    if isinstance(json_value, list) and isinstance(python_value, (list, np.ndarray)):
        return len(json_value) == len(python_value) and all(
            same_value(p, j) for p, j in zip(list(python_value), json_value))
    if isinstance(json_value, float) or isinstance(python_value, float):
        # The program writes the shortest text of each single-precision value.
        return np.float32(python_value) == np.float32(json_value)
    return type(python_value) is type(json_value) and python_value == json_value


@pytest.fixture(scope="session")
def pairs(tmp_path_factory):
    """Two synthetic pairs as files: {'live': (reference, probe), 'fake': (...)}."""
    folder = tmp_path_factory.mktemp("pairs")
    written = {}
    for kind, seed in (("live", 11), ("fake", 12)):
        run_tool("synth", "--kind", kind, "--seed", seed, "-o", folder / kind)
        written[kind] = (folder / f"{kind}-reference.raw", folder / f"{kind}-probe.raw")
    return written


@pytest.fixture(scope="session")
def frame(pairs):
    """A live probe frame, (1200, 1600) uint8."""
    return np.fromfile(pairs["live"][1], dtype=np.uint8).reshape(1200, 1600)


@pytest.fixture(scope="session")
def reference_frame(pairs):
    return np.fromfile(pairs["live"][0], dtype=np.uint8).reshape(1200, 1600)


@pytest.fixture
def frame_copy(frame):
    return frame.copy()


def write_frame(path: Path, image: np.ndarray) -> Path:
    image.tofile(path)
    return path
