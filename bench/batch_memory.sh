#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Peak memory of tarnel batch against the number of manifest rows: 10^4,
# 10^5 and 10^6 rows naming one small synthetic pair again and again (each
# row a failed row at once, as the pass takes only sensor-sized frames, so
# the run measures the reading, queueing and writing of rows, not the pass).
# The manifest is given as a file and on standard input, written as JSON
# (one document) and JSONL.  Prints the peak resident set (GNU time's
# maximum RSS) of each run.  Run by hand, not in CI:
#
#   bench/batch_memory.sh [build/gcc/tools/tarnel] [rows ...]
set -euo pipefail
tool=$(realpath "${1:-build/gcc/tools/tarnel}")
shift || true
counts=("$@")
((${#counts[@]} > 0)) || counts=(10000 100000 1000000)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
"$tool" synth --kind live --seed 1 --size 64x48 --centre 32,24 -o small >/dev/null
printf '%-9s %-6s %-6s %10s %8s\n' rows input format "peak RSS" seconds
for count in "${counts[@]}"; do
  awk -v n="$count" 'BEGIN { for (i = 0; i < n; i++) print "small-reference.raw,small-probe.raw,live" }' \
    >manifest.csv
  for input in file stdin; do
    for format in json jsonl; do
      if [[ $input == file ]]; then
        command=("$tool" batch manifest.csv -q -j 2 --size 64x48 --format "$format")
        /usr/bin/time -f '%M %e' -o time.txt "${command[@]}" >/dev/null 2>/dev/null || true
      else
        command=("$tool" batch - -q -j 2 --size 64x48 --format "$format")
        /usr/bin/time -f '%M %e' -o time.txt "${command[@]}" <manifest.csv >/dev/null 2>/dev/null ||
          true
      fi
      read -r kilobytes seconds < <(tail -n 1 time.txt)
      printf '%-9s %-6s %-6s %7s MB %8s\n' "$count" "$input" "$format" \
        "$(awk -v k="$kilobytes" 'BEGIN { printf "%.1f", k / 1024 }')" "$seconds"
    done
  done
done
