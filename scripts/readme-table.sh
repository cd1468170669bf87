#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Replaces what lies between the lines <!-- NAME:start --> and
# <!-- NAME:end --> of README.md with the contents of FILE; the benchmark
# scripts' --readme uses it.
#
#   scripts/readme-table.sh NAME FILE
set -euo pipefail
cd "$(dirname "$0")/.."
name=$1
table=$2
grep -q "<!-- $name:start -->" README.md || { echo "readme-table: no $name markers" >&2; exit 1; }
awk -v table="$table" -v start="<!-- $name:start -->" -v end="<!-- $name:end -->" '
  $0 == end { skipping = 0 }
  !skipping { print }
  $0 == start {
    while ((getline line < table) > 0) print line
    skipping = 1
  }' README.md > README.md.new
mv README.md.new README.md
