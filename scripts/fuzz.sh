#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one fuzz target for longer than the bounded run of scripts/test.sh:
#
#   scripts/fuzz.sh TARGET [SECONDS] [LIBFUZZER OPTIONS...]
#
# TARGET is one of fuzz/targets.cmake (stats, geometry, raw_block, bayer, fiq,
# context, ortova; manifest, manifest_rows, frame_file, pairing, labels,
# names); SECONDS defaults to 3600.  Each input may take 30 s, 2 GB resident
# and 256 MB in one allocation (as in scripts/test.sh).  The target is built
# with AddressSanitizer and UndefinedBehaviorSanitizer (scripts/asan-build.sh).
# New inputs collect in build/fuzz/TARGET/corpus, which later runs continue
# from; the committed seeds in fuzz/corpus/TARGET are read, never written.
# A finding is written to build/fuzz/TARGET/ and ends the run with a non-zero
# status.  Further options go to libFuzzer, for example -jobs=4 -workers=4
# (pin with taskset -c to keep other work off those cores).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -lt 1 ]]; then
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
target=$1
seconds=${2:-3600}
shift $(( $# >= 2 ? 2 : 1 ))
if [[ ! -f fuzz/${target}_fuzz.cpp ]]; then
  echo "fuzz.sh: no fuzz target '$target' (fuzz/${target}_fuzz.cpp)" >&2
  exit 2
fi

./scripts/asan-build.sh "${target}_fuzz"
work=build/fuzz/$target
mkdir -p "$work/corpus"
log=$work/fuzz.log
echo "fuzzing $target for $seconds s; log $log" >&2
status=0
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "build/clang-asan/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=30 \
  -rss_limit_mb=2048 -malloc_limit_mb=256 \
  -print_final_stats=1 -artifact_prefix="$work/" "$@" "$work/corpus" "fuzz/corpus/$target" \
  2> "$log" || status=$?

grep -E '^#[0-9]+ +DONE|^stat::' "$log" >&2 || true
echo "corpus: $(find "$work/corpus" -type f | wc -l) inputs in $work/corpus" >&2
if [[ $status -ne 0 ]]; then
  tail -n 60 "$log" >&2
  echo "fuzz.sh: $target found a fault (status $status); the input is in $work/" >&2
  exit "$status"
fi
