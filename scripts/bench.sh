#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the library with its shipped flags (Release, no -march=native) and
# runs the export benchmark pinned to one core, five repetitions each: Google
# Benchmark's output, then the table of times and ratios, which is also
# written to build/bench/exports.md.
#
#   ./scripts/bench.sh                      # pinned to core 2
#   TARNEL_BENCH_CPU=5 ./scripts/bench.sh   # another core
#   ./scripts/bench.sh --docs               # also puts the table into docs/performance.md
#   ./scripts/bench.sh --benchmark_filter=Histogram   # other options go to the program
set -euo pipefail
cd "$(dirname "$0")/.."

readme=0
args=()
for arg in "$@"; do
  if [[ "$arg" == --docs || "$arg" == --readme ]]; then readme=1; else args+=("$arg"); fi
done

./scripts/setup-debian.sh bench

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTARNEL_BUILD_TESTS=OFF -DTARNEL_BUILD_TOOLS=OFF -DTARNEL_BUILD_EXAMPLES=OFF \
      -DTARNEL_BUILD_BENCHMARKS=ON -DTARNEL_FORCE_PLAIN=OFF
cmake --build build/bench --target tarnel_exports_bench -j "${TARNEL_BENCH_JOBS:-4}"

cpu=${TARNEL_BENCH_CPU:-2}
table=build/bench/exports.md
# Debian's Google Benchmark library is built without NDEBUG and says so on
# every run; that is the library's own build, not ours (which is Release),
# so the line is dropped.
taskset -c "$cpu" build/bench/bench/tarnel_exports_bench \
  --benchmark_repetitions=5 --benchmark_display_aggregates_only=true \
  --table_out="$table" ${args[@]+"${args[@]}"} \
  2> >(grep -v --line-buffered '^\*\*\*WARNING\*\*\* Library was built as DEBUG' >&2)

if ((readme)); then
  # The table sits between two marker lines of docs/performance.md.
  ./scripts/readme-table.sh exports-bench "$table"
  echo "docs/performance.md: table replaced" >&2
fi
