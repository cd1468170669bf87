#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renews tools/tarnel.1, the man page kept in the source tree for cross
# builds, from a built program (default: build/gcc's).  The test
# tool.man_page_copy_is_current fails until it is renewed after the help
# texts change.
#   scripts/update-man-page.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/gcc}
program=$build/tools/tarnel
[[ -x $program ]] || { echo "update-man-page: no program at $program; build it first" >&2; exit 2; }
"$program" --write-man-page "$root/tools/tarnel.1"
echo "update-man-page: wrote tools/tarnel.1 from $program" >&2
