#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test: with g++ (warnings as errors); with g++ on the
# plain reference code only (every fast path switched off); with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer (no recovery: any report
# fails); the threads test under ThreadSanitizer; the g++ build's tests under
# valgrind's memcheck; then fuzzes every target for a bounded time, all at
# once; last builds the Debian packages, checks them with lintian, installs,
# uses and purges them (scripts/package-check.sh).  The g++ build's libraries
# are compared with the ABI baseline in abi/.  The Python package's tests
# (ctest label python) run in the g++ build and in the sanitizer build, there
# with the sanitizer runtime preloaded into the interpreter
# (python/CMakeLists.txt sets up their environment).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-debian.sh

jobs=$(nproc)
fuzz_seconds=${TARNEL_FUZZ_SECONDS:-20}
# Per input: 30 s, 2 GB resident and 256 MB in one allocation, so that a slow
# path or a size taken from a file's header shows as a finding.
fuzz_limits="-timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=256"

echo "== g++ build" >&2
cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DTARNEL_WERROR=ON
cmake --build build/gcc -j "$jobs"
ctest --test-dir build/gcc --output-on-failure -j "$jobs"
./scripts/abi-check.sh build/gcc/src/libtarnel.so.1 build/gcc/ortova/libortova.so.1

echo "== g++ build on the plain reference code only" >&2
cmake -S . -B build/gcc-plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DTARNEL_WERROR=ON -DTARNEL_FORCE_PLAIN=ON \
      -DTARNEL_BUILD_BENCHMARKS=OFF -DTARNEL_BUILD_TOOLS=OFF -DTARNEL_BUILD_EXAMPLES=OFF
cmake --build build/gcc-plain -j "$jobs"
ctest --test-dir build/gcc-plain --output-on-failure -j "$jobs" -E '^abi\.install'

echo "== clang build with AddressSanitizer and UndefinedBehaviorSanitizer" >&2
TARNEL_JOBS=$jobs ./scripts/asan-build.sh
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/clang-asan --output-on-failure -j "$jobs" -E '^abi\.install'

echo "== clang build with ThreadSanitizer: many contexts on many threads" >&2
cmake -S . -B build/clang-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DTARNEL_WERROR=ON \
      -DTARNEL_SANITIZE=thread -DTARNEL_BUILD_BENCHMARKS=OFF -DTARNEL_BUILD_TOOLS=OFF \
      -DTARNEL_BUILD_EXAMPLES=OFF
cmake --build build/clang-tsan -j "$jobs" --target tarnel_thread_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/clang-tsan --output-on-failure -R '^threads\.'

echo "== valgrind memcheck over the g++ build's tests" >&2
TARNEL_JOBS=$jobs ./scripts/valgrind.sh

echo "== bounded fuzzing ($fuzz_seconds s, every target at once)" >&2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
findings=build/fuzz/findings
names=()
pids=()
for fuzzer in build/clang-asan/fuzz/*_fuzz; do
  name=$(basename "$fuzzer" _fuzz)
  mkdir -p "$scratch/$name" "$findings"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$fuzzer" -max_total_time="$fuzz_seconds" $fuzz_limits -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" "$scratch/$name" "fuzz/corpus/$name" \
    2>"$scratch/$name.log" &
  names+=("$name")
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.log")
    echo "fuzz $name: $runs runs, $(find "$scratch/$name" -type f | wc -l) new inputs, no findings" >&2
  else
    tail -n 60 "$scratch/$name.log" >&2
    echo "fuzz $name: FOUND A FAULT; the input is in $findings/" >&2
    failed=1
  fi
done
((failed == 0))

echo "== Debian packages: build, lintian, install, use, purge" >&2
./scripts/package-check.sh
echo "all tests passed" >&2
