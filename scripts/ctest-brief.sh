#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs ctest with its arguments and prints what matters: the output of the
# tests that fail, the failures' list and the summary, without the start
# line and the dot-padded line of every test that passes.  The exit status
# is ctest's.
#
#   scripts/ctest-brief.sh --test-dir build/gcc --output-on-failure -j 4
set -euo pipefail
ctest "$@" 2>&1 | sed -u -E \
  -e '/^ +Start +[0-9]+: /d' \
  -e '/^ *[0-9]+\/[0-9]+ (Test|MemCheck) +#[0-9]+: .* Passed +[0-9.]+ sec$/d' \
  -e '/^Internal ctest changing into directory: /d' \
  -e '/^   (Site|Build name): /d' \
  -e '/^Create new tag: /d'
