#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs the shell, C and Python blocks of Markdown pages, in order, so that
the README and the manual's tutorials cannot drift from the code.

Each page runs in a fresh folder of its own, against an installed tree (the
build installed into a scratch prefix: its bin/ on PATH, its libraries on the
loader's path, its pkg-config files, CMake package and Python package found):

  ```sh / ```bash   run by bash -euo pipefail;
  ```python         written to a file and run by /usr/bin/python3;
  ```c              compiled with cc -Wall -Wextra -Werror against the installed
                    libraries (pkg-config tarnel ortova) and run without arguments;
  other fences      (text, json, cmake, ...) not run.

An HTML comment on the line before a fence changes that:

  <!-- file: NAME -->        the block is written to NAME and not run (a
                             later block compiles or runs it);
  <!-- file: NAME (PATH) --> the same, and the block must be the repository's
                             file PATH (but for its licence line);
  <!-- not run: REASON -->   the block is not run; the reason says why (it
                             installs as root, runs for minutes, needs a
                             cluster, ...).

Shell blocks must call Debian's interpreter by its path, /usr/bin/python3
(the first python3 on a PATH need not have NumPy).

Usage: run_blocks.py --prefix PREFIX [--keep] PAGE.md [PAGE.md ...]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

FENCE = re.compile(r"^(`{3,})\s*([\w+-]*)\s*$")
MARKER = re.compile(r"^<!--\s*(file|not run)\s*:\s*(.*?)\s*-->\s*$")
ROOT = Path(__file__).resolve().parents[2]
BARE_PYTHON = re.compile(r"(?<![/\w.-])python3\b")


def blocks(page):
    """(line, language, marker kind, marker value, text) of each fenced block."""
    lines = page.read_text(encoding="utf-8").splitlines()
    found, k = [], 0
    while k < len(lines):
        fence = FENCE.match(lines[k])
        if not fence:
            k += 1
            continue
        ticks, language, start = fence.group(1), fence.group(2).lower(), k
        marker = MARKER.match(lines[k - 1]) if k > 0 else None
        k += 1
        body = []
        while k < len(lines) and lines[k].rstrip() != ticks:
            body.append(lines[k])
            k += 1
        k += 1
        found.append((start + 1, language, marker.group(1) if marker else None,
                      marker.group(2) if marker else None, "\n".join(body) + "\n"))
    return found


def same_as_file(text, path):
    """The block is the file, but for the file's licence line."""
    if not path.is_file():
        return False
    lines = [line for line in path.read_text(encoding="utf-8").splitlines()
             if "SPDX-License-Identifier" not in line]
    return lines == text.splitlines()


def environment(prefix):
    env = dict(os.environ)
    libdirs = sorted({str(p.parent) for p in prefix.rglob("libtarnel.so*")})
    pkgconfig = sorted({str(p.parent) for p in prefix.rglob("tarnel.pc")})
    python = sorted({str(p.parent.parent) for p in prefix.rglob("tarnel/__init__.py")})
    if not libdirs or not pkgconfig or not python:
        raise SystemExit(f"run_blocks.py: {prefix} holds no installed libtarnel, tarnel.pc "
                         "or Python package")
    env["PATH"] = f"{prefix}/bin:{env.get('PATH', '/usr/bin:/bin')}"
    env["LD_LIBRARY_PATH"] = ":".join(libdirs)
    env["PKG_CONFIG_PATH"] = ":".join(pkgconfig)
    env["CMAKE_PREFIX_PATH"] = str(prefix)
    env["PYTHONPATH"] = ":".join(python)
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    env["MANPATH"] = f"{prefix}/share/man:"
    env.pop("TARNEL_TOOL", None)
    return env


def run_page(page, prefix, keep):
    work = Path(tempfile.mkdtemp(prefix=f"blocks-{page.stem}-"))
    env = environment(prefix)
    failures, ran, skipped = [], 0, 0
    for number, (line, language, kind, value, text) in enumerate(blocks(page), 1):
        where = f"{page.name}:{line}"
        if language in ("sh", "bash", "shell") and BARE_PYTHON.search(text):
            failures.append(f"{where}: a shell block calls python3 by name; write /usr/bin/python3")
        if kind == "not run":
            if not value:
                failures.append(f"{where}: a 'not run' marker must say why")
            skipped += 1
            continue
        if kind == "file":
            same = re.fullmatch(r"(\S+) \((\S+)\)", value)
            name = same.group(1) if same else value
            if same and not same_as_file(text, ROOT / same.group(2)):
                failures.append(f"{where}: the block differs from {same.group(2)} (beyond its "
                                "licence line); make them the same")
            (work / name).write_text(text, encoding="utf-8")
            continue
        if language in ("sh", "bash", "shell"):
            command = ["bash", "-euo", "pipefail", "-c", text]
        elif language == "python":
            script = work / f"block-{number}.py"
            script.write_text(text, encoding="utf-8")
            command = ["/usr/bin/python3", script.name]
        elif language == "c":
            source = work / f"block-{number}.c"
            source.write_text(text, encoding="utf-8")
            flags = subprocess.run(["pkg-config", "--cflags", "--libs", "tarnel", "ortova"], env=env,
                                   capture_output=True, text=True, check=True).stdout.split()
            command = ["bash", "-c", f"cc -Wall -Wextra -Werror {source.name} -o block-{number} "
                       f"{' '.join(flags)} && ./block-{number}"]
        else:
            continue
        started = time.monotonic()
        done = subprocess.run(command, cwd=work, env=env, capture_output=True, text=True,
                              timeout=600)
        ran += 1
        seconds = time.monotonic() - started
        status = "ok" if done.returncode == 0 else f"FAILED (exit {done.returncode})"
        print(f"{where} {language} block: {status}, {seconds:.1f} s")
        if done.returncode != 0:
            failures.append(f"{where}: the {language} block failed (exit {done.returncode})\n"
                            f"--- block\n{text}--- stdout\n{done.stdout[-4000:]}"
                            f"--- stderr\n{done.stderr[-4000:]}")
    print(f"{page.name}: {ran} blocks run, {skipped} marked not run")
    if keep or failures:
        print(f"{page.name}: its folder is {work}")
    else:
        shutil.rmtree(work)
    return failures


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--prefix", required=True, type=Path, help="an installed tree")
    parser.add_argument("--keep", action="store_true", help="keep each page's folder")
    parser.add_argument("pages", nargs="+", type=Path)
    args = parser.parse_args(argv)
    failures = []
    for page in args.pages:
        failures += run_page(page, args.prefix.resolve(), args.keep)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
