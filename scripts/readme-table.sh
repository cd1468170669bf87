#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Replaces what lies between the lines <!-- NAME:start --> and
# <!-- NAME:end --> of a page of the manual (docs/performance.md unless
# PAGE is given) with the contents of FILE; the benchmark scripts' --docs
# (also --readme, its former name) uses it.
#
#   scripts/readme-table.sh NAME FILE [PAGE]
set -euo pipefail
cd "$(dirname "$0")/.."
name=$1
table=$2
page=${3:-docs/performance.md}
grep -q "<!-- $name:start -->" "$page" || { echo "readme-table: no $name markers in $page" >&2; exit 1; }
awk -v table="$table" -v start="<!-- $name:start -->" -v end="<!-- $name:end -->" '
  $0 == end { skipping = 0 }
  !skipping { print }
  $0 == start {
    while ((getline line < table) > 0) print line
    skipping = 1
  }' "$page" > "$page.new"
mv "$page.new" "$page"
