#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libraries, the tarnel program and the Python package, then runs
# `tarnel demo` (a synthetic live and fake finger pair, both analysed, with
# their pictures) and writes the presentation-attack evaluation report of a
# synthetic study of 300 pairs.  Each stage is named as it starts; the build
# shows its progress.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
stage() { echo "== [$1/4] $2 ($((SECONDS - started)) s so far)" >&2; }

stage 1 "the Debian packages the demo needs (scripts/setup-debian.sh demo)"
./scripts/setup-debian.sh demo

stage 2 "configuring and building in build/release (a minute or more the first time)"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_TOOLS=ON \
      -DTARNEL_BUILD_TESTS=OFF -DTARNEL_BUILD_BENCHMARKS=OFF -DTARNEL_BUILD_EXAMPLES=OFF >/dev/null
# Everything the build installs (the program, its man page, the libraries,
# the Python package), so that `cmake --install build/release` works after
# this script.  Ninja draws its progress on one line on a terminal, and a
# line per step otherwise.
cmake --build build/release >&2
tarnel=./build/release/tools/tarnel

stage 3 "tarnel demo: a live and a fake finger, analysed and drawn"
$tarnel demo --output-dir build/demo "$@"

# A synthetic study: live pairs and four fake species with natural variation,
# measured and evaluated; the set is made afresh each time.
study=build/demo/study
rm -rf "$study"
echo >&2
stage 4 "a synthetic study of 300 pairs in $study (1.2 GB of raw frames) and its report"
$tarnel synth --dataset "$study" --pairs 300 --seed 1 --format text >/dev/null
PYTHONPATH=build/release/python TARNEL_TOOL=$tarnel /usr/bin/python3 -m tarnel report "$study" \
  -o build/demo/report.html --json build/demo/metrics.json
echo "the evaluation report: $(pwd)/build/demo/report.html (its figures as JSON: build/demo/metrics.json)" >&2
echo "done in $((SECONDS - started)) s" >&2
