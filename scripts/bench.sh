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
#   TARNEL_BENCH_LEVEL=avx2 ./scripts/bench.sh   # the AVX2 (or sse2) kernels, in build/bench-avx2
#
# The repetitions run in random order, so that each case and its peer take
# turns and a change in the machine's load falls on both.
set -euo pipefail
cd "$(dirname "$0")/.."

readme=0
args=()
for arg in "$@"; do
  if [[ "$arg" == --docs || "$arg" == --readme ]]; then readme=1; else args+=("$arg"); fi
done

./scripts/setup-debian.sh bench

level=${TARNEL_BENCH_LEVEL:-avx512}
case "$level" in
  avx512) build=build/bench ;;
  avx2 | sse2) build=build/bench-$level ;;
  *) echo "bench.sh: TARNEL_BENCH_LEVEL must be avx512, avx2 or sse2" >&2; exit 2 ;;
esac
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTARNEL_BUILD_TESTS=OFF -DTARNEL_BUILD_TOOLS=OFF -DTARNEL_BUILD_EXAMPLES=OFF \
      -DTARNEL_BUILD_BENCHMARKS=ON -DTARNEL_FORCE_PLAIN=OFF -DTARNEL_X86_LEVEL="$level"
cmake --build "$build" --target tarnel_exports_bench -j "${TARNEL_BENCH_JOBS:-4}"

cpu=${TARNEL_BENCH_CPU:-2}
table=$build/exports.md
# Debian's Google Benchmark library is built without NDEBUG and says so on
# every run; that is the library's own build, not ours (which is Release),
# so the line is dropped.
taskset -c "$cpu" "$build"/bench/tarnel_exports_bench \
  --benchmark_repetitions=5 --benchmark_display_aggregates_only=true \
  --benchmark_enable_random_interleaving=true \
  --table_out="$table" ${args[@]+"${args[@]}"} \
  2> >(grep -v --line-buffered '^\*\*\*WARNING\*\*\* Library was built as DEBUG' >&2)

if ((readme)); then
  # The table sits between two marker lines of docs/performance.md.
  ./scripts/readme-table.sh exports-bench "$table"
  echo "docs/performance.md: table replaced" >&2
fi
