#!/usr/bin/env bash
# Builds and runs every test three times: with g++ (warnings as errors), with
# g++ on the plain reference code only (every fast path switched off), and
# with clang under AddressSanitizer and UndefinedBehaviorSanitizer; then
# fuzzes each target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-debian.sh

jobs=$(nproc)

echo "== g++ build" >&2
cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DTARNEL_WERROR=ON
cmake --build build/gcc -j "$jobs"
ctest --test-dir build/gcc --output-on-failure -j "$jobs"

echo "== g++ build on the plain reference code only" >&2
cmake -S . -B build/gcc-plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DTARNEL_WERROR=ON -DTARNEL_FORCE_PLAIN=ON \
      -DTARNEL_BUILD_BENCHMARKS=OFF -DTARNEL_BUILD_TOOLS=OFF -DTARNEL_BUILD_EXAMPLES=OFF
cmake --build build/gcc-plain -j "$jobs"
ctest --test-dir build/gcc-plain --output-on-failure -j "$jobs" -E '^abi\.install'

echo "== clang build with AddressSanitizer and UndefinedBehaviorSanitizer" >&2
cmake -S . -B build/clang-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTARNEL_WERROR=ON \
      -DTARNEL_SANITIZE=address,undefined -DTARNEL_BUILD_BENCHMARKS=OFF -DTARNEL_BUILD_FUZZERS=ON
cmake --build build/clang-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/clang-asan --output-on-failure -j "$jobs" -E '^abi\.install'

echo "== bounded fuzzing (${TARNEL_FUZZ_SECONDS:-20} s per target)" >&2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for fuzzer in build/clang-asan/fuzz/*_fuzz; do
  name=$(basename "$fuzzer" _fuzz)
  mkdir -p "$scratch/$name"
  ASAN_OPTIONS=detect_leaks=1 "$fuzzer" -max_total_time="${TARNEL_FUZZ_SECONDS:-20}" \
    -print_final_stats=0 "$scratch/$name" "fuzz/corpus/$name" 2>"$scratch/$name.log" \
    || { tail -n 60 "$scratch/$name.log" >&2; exit 1; }
  echo "fuzz $name: $(grep -c . <(ls "$scratch/$name")) new inputs, no findings" >&2
done
echo "all tests passed" >&2
