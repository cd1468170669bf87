#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the tarnel program where its users wait: batch per pair against
# reading the pairs plus the library calls (the copy floor) and mapping
# them plus the same calls (the map floor), batch on 1, 2, 4 and 8 jobs,
# analyze's start-up against loading the two libraries, and render of one
# picture (bench/tool/bench_tool.py says how).  Builds the shipped flags
# (Release) in build/bench-tool and writes a synthetic set of 64 pairs there
# once; prints the table, also written to build/bench-tool/tool.md.
#
#   ./scripts/bench-tool.sh                         # one job on CPU 2, --jobs on CPUs 2-9
#   TARNEL_BENCH_CPUS=4-11 ./scripts/bench-tool.sh  # other CPUs
#   ./scripts/bench-tool.sh --docs                  # also puts the table into docs/performance.md
#   ./scripts/bench-tool.sh --runs 21               # more options go to bench_tool.py
set -euo pipefail
cd "$(dirname "$0")/.."

readme=0
args=()
for arg in "$@"; do
  if [[ "$arg" == --docs || "$arg" == --readme ]]; then readme=1; else args+=("$arg"); fi
done

build=build/bench-tool
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTARNEL_BUILD_TESTS=OFF -DTARNEL_BUILD_TOOLS=ON -DTARNEL_BUILD_PYTHON=OFF \
      -DTARNEL_BUILD_EXAMPLES=OFF -DTARNEL_BUILD_BENCHMARKS=ON -DTARNEL_FORCE_PLAIN=OFF >/dev/null
cmake --build "$build" -j "${TARNEL_BENCH_JOBS:-4}" \
      --target tarnel_tool tarnel_tool_pair_floor tarnel_tool_map_floor tarnel_tool_start_floor

data="$build/pairs"
if [[ ! -d "$data" ]]; then
  "$build/tools/tarnel" synth --dataset "$data" --pairs 64 --seed 16 >/dev/null
fi
table="$build/tool.md"
/usr/bin/python3 bench/tool/bench_tool.py --build "$build" --data "$data" \
  --cpus "${TARNEL_BENCH_CPUS:-2-9}" --table-out "$table" ${args[@]+"${args[@]}"}

if ((readme)); then
  # The table sits between two marker lines of docs/performance.md,
  # after a line naming the machine.
  model=$(lscpu | sed -n 's/^Model name: *//p' | head -n 1)
  { echo "Measured on: ${model:-an unnamed processor}, $(nproc) CPUs."; echo; cat "$table"; } \
    > "$table.readme"
  ./scripts/readme-table.sh tool-bench "$table.readme"
  echo "docs/performance.md: tool table replaced" >&2
fi
