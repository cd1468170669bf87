#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library and the tarnel program, then runs `tarnel demo`: a
# synthetic live and fake finger pair, both analysed, with their pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-debian.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_TOOLS=ON \
      -DTARNEL_BUILD_TESTS=OFF -DTARNEL_BUILD_BENCHMARKS=OFF -DTARNEL_BUILD_EXAMPLES=OFF >/dev/null
# Everything the build installs (the program, its man page, the libraries),
# so that `cmake --install build/release` works after this script.
cmake --build build/release >/dev/null
./build/release/tools/tarnel demo --output-dir build/demo "$@"
