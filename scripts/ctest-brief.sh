#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs ctest with its arguments and prints what matters: the output of the
# tests that fail or are skipped, the failures' list and the summary,
# without the start line and the line of every test that passes, and with
# the dots that pad the others to the longest test name cut to three.  The
# exit status is ctest's.
#
#   scripts/ctest-brief.sh --test-dir build/gcc --output-on-failure -j 4
set -euo pipefail
ctest "$@" 2>&1 | sed -u -E \
  -e '/^ +Start +[0-9]+: /d' \
  -e '/^ *[0-9]+\/[0-9]+ (Test|MemCheck) +#[0-9]+: .* Passed +[0-9.]+ sec$/d' \
  -e '/^Internal ctest changing into directory: /d' \
  -e '/^   (Site|Build name): /d' \
  -e '/^Create new tag: /d' \
  -e 's/ \.{4,} ?/ ... /'
