#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs every test: with g++ (warnings as errors); with g++ on the
# plain reference code only (every fast path switched off); for arm64 and
# armhf, their whole suites under qemu-user, and the x86 suite under qemu on
# a Haswell (AVX2) and on a Westmere (SSE2) processor, then the tool's
# results of the same frames compared across all of them
# (scripts/cross-test.sh, scripts/compare-platforms.sh); with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer (no recovery: any report
# fails); the threads test under ThreadSanitizer; the g++ build's tests under
# valgrind's memcheck, but for those that start the program (they run under
# the sanitizers); then fuzzes every target for a bounded time, all at
# once; last builds the Debian packages twice (compared byte for byte),
# checks them with lintian, installs, uses and purges them
# (scripts/package-check.sh), cross-builds them for arm64 in a clean chroot
# (package-check.sh --host-arch arm64), and builds them with the whole suite,
# lintian and the autopkgtest in a clean Debian 13 chroot
# (scripts/distro-check.sh trixie).  The g++ build's libraries
# are compared with the ABI baseline in abi/.  The Python package's tests
# (ctest label python) run in the g++ build and in the sanitizer build, there
# with the sanitizer runtime preloaded into the interpreter
# (python/CMakeLists.txt sets up their environment).  The g++ build also
# builds the manual (docs/) and runs its tests: Sphinx with warnings as
# errors, its links, every page in headless Chromium, and the blocks of the
# README and the tutorials; and the example programs.  ctest prints only
# what fails and its summary (scripts/ctest-brief.sh).  Every build but the
# Debian 13 one compiles the application, the program and the tests a batch
# of files at a time (CMake's unity build: the same code in about half the
# CPU time; the libraries are always compiled file by file); the Debian 13
# build compiles each file on its own, so that a missing include shows
# under that release's compiler.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-debian.sh test

jobs=$(nproc)
fuzz_seconds=${TARNEL_FUZZ_SECONDS:-20}
# Per input: 30 s, 2 GB resident and 256 MB in one allocation, so that a slow
# path or a size taken from a file's header shows as a finding.
fuzz_limits="-timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=256"

echo "== g++ build" >&2
cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DTARNEL_WERROR=ON -DTARNEL_BUILD_DOCS=ON \
      -DCMAKE_UNITY_BUILD=ON
cmake --build build/gcc -j "$jobs"
./scripts/ctest-brief.sh --test-dir build/gcc --output-on-failure -j "$jobs"
./scripts/abi-check.sh build/gcc/src/libtarnel.so.1 build/gcc/ortova/libortova.so.1

echo "== g++ build on the plain reference code only" >&2
cmake -S . -B build/gcc-plain -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DTARNEL_WERROR=ON -DTARNEL_FORCE_PLAIN=ON \
      -DTARNEL_BUILD_BENCHMARKS=OFF -DTARNEL_BUILD_TOOLS=OFF -DTARNEL_BUILD_EXAMPLES=OFF \
      -DCMAKE_UNITY_BUILD=ON
cmake --build build/gcc-plain -j "$jobs"
./scripts/ctest-brief.sh --test-dir build/gcc-plain --output-on-failure -j "$jobs" -E '^abi\.install'

# TARNEL_EMULATED=0 leaves these out (a quicker run by hand; CI runs them).
if [[ "${TARNEL_EMULATED:-1}" != 0 ]]; then
  echo "== arm64 and armhf builds, and x86 at the AVX2 and SSE2 levels, under qemu-user" >&2
  TARNEL_JOBS=$jobs ./scripts/cross-test.sh arm64
  TARNEL_JOBS=$jobs ./scripts/cross-test.sh armhf
  TARNEL_JOBS=$jobs ./scripts/cross-test.sh x86 haswell
  TARNEL_JOBS=$jobs ./scripts/cross-test.sh x86 westmere
  echo "== the same frames, the same results on every platform" >&2
  ./scripts/compare-platforms.sh native=build/gcc haswell=build/x86-qemu@haswell \
    westmere=build/x86-qemu@westmere arm64=build/arm64 armhf=build/armhf
fi

echo "== clang build with AddressSanitizer and UndefinedBehaviorSanitizer" >&2
TARNEL_JOBS=$jobs ./scripts/asan-build.sh
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ./scripts/ctest-brief.sh --test-dir build/clang-asan --output-on-failure -j "$jobs" -E '^abi\.install'

echo "== clang build with ThreadSanitizer: many contexts on many threads" >&2
cmake -S . -B build/clang-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DTARNEL_WERROR=ON \
      -DTARNEL_SANITIZE=thread -DTARNEL_BUILD_BENCHMARKS=OFF -DTARNEL_BUILD_TOOLS=OFF \
      -DTARNEL_BUILD_EXAMPLES=OFF -DCMAKE_UNITY_BUILD=ON
cmake --build build/clang-tsan -j "$jobs" --target tarnel_thread_tests
TSAN_OPTIONS=halt_on_error=1 ./scripts/ctest-brief.sh --test-dir build/clang-tsan --output-on-failure -R '^threads\.'

echo "== valgrind memcheck over the g++ build's tests (the program's under the sanitizers)" >&2
TARNEL_JOBS=$jobs TARNEL_MEMCHECK_PROGRAM=0 ./scripts/valgrind.sh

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

echo "== Debian packages: build twice and compare, lintian, install, use, purge" >&2
./scripts/package-check.sh
# The chroot stages need root and the Debian mirror; TARNEL_CHROOTS=0 leaves them out.
if [[ ${TARNEL_CHROOTS:-1} != 0 ]]; then
  echo "== Debian packages cross-built for arm64 in a clean chroot" >&2
  ./scripts/package-check.sh --host-arch arm64
  echo "== Debian 13: the packages and the whole suite in a clean chroot, lintian, autopkgtest" >&2
  ./scripts/distro-check.sh trixie
fi
echo "all tests passed" >&2
