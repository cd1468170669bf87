#!/usr/bin/env bash
# Builds the library and runs the example on a frame it generates itself.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-debian.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTARNEL_BUILD_TESTS=OFF -DTARNEL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/release --target histogram_demo >/dev/null
./build/release/examples/histogram_demo
