#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the project for another processor and runs its whole suite under
# qemu-user:
#   scripts/cross-test.sh arm64|armhf      cross build in build/<arch>, the
#                                           root from scripts/make-sysroot.sh
#   scripts/cross-test.sh x86 haswell|westmere
#                                           this machine's build in build/x86-qemu,
#                                           its tests on that processor model
# TARNEL_JOBS sets the parallel jobs (default: the processors).  The
# benchmarks of an ARM build run once, very briefly, as a smoke test.  These
# builds carry no debug information and compile the application, the program
# and the tests a batch of files at a time (the same code, built sooner).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TARNEL_JOBS:-$(nproc)}
target=${1:?usage: $0 arm64|armhf|x86 [haswell|westmere]}
no_debug=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
          -DCMAKE_UNITY_BUILD=ON)

case "$target" in
  arm64 | armhf)
    toolchain=$PWD/cmake/toolchains/aarch64-linux-gnu.cmake
    [[ "$target" == armhf ]] && toolchain=$PWD/cmake/toolchains/arm-linux-gnueabihf.cmake
    ./scripts/make-sysroot.sh "$target"
    build=build/$target
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${no_debug[@]}" \
          -DTARNEL_WERROR=ON -DCMAKE_TOOLCHAIN_FILE="$toolchain" >/dev/null
    cmake --build "$build" -j "$jobs"
    ctest --test-dir "$build" --output-on-failure -j "$jobs"
    # Every benchmark once, on its smallest case: that it runs, not how fast.
    for bench in "$build"/bench/*_bench "$build"/ortova/*_bench; do
      [[ -x "$bench" ]] || continue
      "$build/emulated/run" "$bench" --benchmark_min_time=0 --benchmark_repetitions=1 \
        --benchmark_filter="${TARNEL_BENCH_FILTER:-.}" >/dev/null
      echo "benchmark smoke run: $(basename "$bench") ran" >&2
    done
    ;;
  x86)
    cpu=${2:?usage: $0 x86 haswell|westmere}
    build=build/x86-qemu
    if [[ ! -f "$build/build.ninja" ]]; then
      cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${no_debug[@]}" \
            -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DTARNEL_WERROR=ON \
            -DTARNEL_BUILD_BENCHMARKS=OFF -DTARNEL_BUILD_EXAMPLES=OFF \
            -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/qemu-x86-cpu.sh" >/dev/null
    fi
    # The build's test discovery runs under the emulator too.
    TARNEL_QEMU_CPU=$cpu cmake --build "$build" -j "$jobs"
    TARNEL_QEMU_CPU=$cpu ctest --test-dir "$build" --output-on-failure -j "$jobs" -E '^abi\.baseline$'
    ;;
  *) echo "$0: unknown target $target" >&2; exit 2 ;;
esac
