#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Builds the manual as HTML and checks its Markdown links.

Writes the program's man page (the source of the program's reference),
runs Sphinx on docs/ with every warning an error (broken references
included), then checks the links of the README and the pages
(check_links.py).

Usage: build_manual.py --tool TARNEL --python-path DIR --out DIR
"""

import argparse
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", required=True, help="the built tarnel program")
    parser.add_argument("--python-path", required=True, help="the folder holding the package")
    parser.add_argument("--out", required=True, type=Path)
    args = parser.parse_args(argv)
    started = time.monotonic()
    out = args.out.resolve()
    scratch = out / "scratch"
    # Always a whole build: the generated pages depend on files Sphinx does
    # not track (the headers, the man page, the package).
    shutil.rmtree(out / "html", ignore_errors=True)
    shutil.rmtree(out / "doctrees", ignore_errors=True)
    scratch.mkdir(parents=True, exist_ok=True)
    page = scratch / "tarnel.1"
    subprocess.run([args.tool, "--write-man-page", str(page)], check=True)
    env = dict(os.environ, TARNEL_MAN_PAGE=str(page), TARNEL_PYTHON_PATH=args.python_path,
               TARNEL_DOCS_SCRATCH=str(scratch), PYTHONDONTWRITEBYTECODE="1")
    build = subprocess.run([sys.executable, "-m", "sphinx", "-W", "--keep-going", "-n", "-q",
                            "-b", "html", "-d", str(out / "doctrees"), str(ROOT / "docs"),
                            str(out / "html")], env=env)
    links = subprocess.run([sys.executable, str(ROOT / "scripts/docs/check_links.py"), str(ROOT)])
    print(f"manual: {out / 'html' / 'index.html'} ({time.monotonic() - started:.1f} s)")
    return 1 if build.returncode or links.returncode else 0


if __name__ == "__main__":
    sys.exit(main())
