#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds build/clang-asan: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, no recovery (any report ends the program), and
# the fuzz targets.  Optimised at -O1 (assertions kept): the sanitizers' own
# advice, and it runs the vector kernels about thirty times faster than -O0,
# which is what the fuzzers' speed depends on.  The Python package is built
# too: its tests run Debian's interpreter with the sanitizer runtime preloaded
# (python/CMakeLists.txt sets that up).  Arguments are build targets
# (default: everything).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/clang-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DTARNEL_WERROR=ON \
      -DTARNEL_SANITIZE=address,undefined -DTARNEL_BUILD_BENCHMARKS=OFF -DTARNEL_BUILD_FUZZERS=ON \
      -DPython3_EXECUTABLE=/usr/bin/python3 -DCMAKE_UNITY_BUILD=ON \
      > /dev/null
cmake --build build/clang-asan -j "${TARNEL_JOBS:-$(nproc)}" ${1:+--target "$@"}
