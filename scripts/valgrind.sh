#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the test suite under valgrind's memcheck in the g++ build (build/gcc,
# configured as scripts/test.sh configures it): every test program, and the
# tarnel program that the tool tests start.  Any memcheck error, and any
# block definitely or indirectly lost, fails its test.  Tests that only run
# CMake scripts over the built files are left out, and so are the Python
# package's tests (label python): memcheck would check the interpreter.  Arguments go to ctest
# (for example -R '^e2e\.').
#
# The test programs that replace operator new to fail allocations
# (ortova_allocation_faults) keep their replacement: memcheck is told not to
# substitute its own in them (somalloc=nouserintercepts).  The manual's tests
# (label docs) run no code of the project's own beyond what the other tests
# run, and are left out too.  TARNEL_MEMCHECK_PROGRAM=0 also leaves out the
# tests that start the tarnel program (label program): two thirds of the
# time under memcheck, most of it in option checks and help texts; the
# application layer's own tests still run, and the program's runs are
# checked under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${TARNEL_JOBS:-$(nproc)}
if [[ ! -f build/gcc/CMakeCache.txt ]]; then
  cmake -S . -B build/gcc -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DTARNEL_WERROR=ON
fi
cmake --build build/gcc -j "$jobs"

skipped_labels=""
[[ ${TARNEL_MEMCHECK_PROGRAM:-1} == 0 ]] && skipped_labels="|program"

# The tests whose command is cmake itself.
scripts=$(ctest --test-dir build/gcc -N -V |
          awk '/ Test command: / { command = $4 }
               /^ *Test +#[0-9]+: / { if (command ~ /\/cmake$/) {
                 name = $3; gsub(/[][.+*?()|^$\\{}]/, "\\\\&", name)
                 printf "%s^%s$", sep, name; sep = "|" } }')

# ctest -T reads its settings from this file; the memory checker is given
# below, the rest it does not need.
printf 'SourceDirectory: %s\nBuildDirectory: %s\nSite: %s\nBuildName: memcheck\n' \
  "$PWD" "$PWD/build/gcc" "$(uname -n)" > build/gcc/DartConfiguration.tcl
./scripts/ctest-brief.sh --test-dir build/gcc -T memcheck -j "$jobs" --output-on-failure \
  ${scripts:+-E "$scripts"} -LE "^(python|docs${skipped_labels})\$" \
  --overwrite MemoryCheckCommand="$(command -v valgrind)" \
  --overwrite "MemoryCheckCommandOptions=--error-exitcode=97 --leak-check=full \
--errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect --num-callers=40 \
--trace-children=yes --soname-synonyms=somalloc=nouserintercepts -q" "$@"
