# SPDX-License-Identifier: MIT
# Installs the build tree into a scratch prefix, runs the installed program
# (it finds the libraries from its own place) and formats its installed man
# page: groff gives no warning, and at 80 columns no line is longer.
#   -DBUILD_DIR -DWORK_DIR [-DRUNNER=emulator script]

file(REMOVE_RECURSE "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/tests/run_checked.cmake")

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix")
set(program "${WORK_DIR}/prefix/bin/tarnel")
file(GLOB_RECURSE page "${WORK_DIR}/prefix/*/tarnel.1")
if(NOT EXISTS "${program}" OR NOT page)
  message(FATAL_ERROR "not installed: bin/tarnel or man1/tarnel.1")
endif()
run(${RUNNER} "${program}" --version)
if(NOT out MATCHES "libtarnel [0-9]")
  message(FATAL_ERROR "the installed program printed: ${out}")
endif()
# A picture loads the drawing module from its installed place.
run(${RUNNER} "${program}" synth --kind live --seed 1 -o "${WORK_DIR}/pair")
run(${RUNNER} "${program}" render "${WORK_DIR}/pair-probe.raw" -o "${WORK_DIR}/pair.png")
file(READ "${WORK_DIR}/pair.png" signature LIMIT 4 HEX)
if(NOT signature STREQUAL "89504e47")
  message(FATAL_ERROR "the installed program's picture is no PNG: ${signature}")
endif()

find_program(GROFF groff)
find_program(MAN man)
if(NOT GROFF OR NOT MAN)
  message(STATUS "groff or man not found, skipped")
  return()
endif()
run("${GROFF}" -ww -man -Tutf8 "${page}")
if(NOT err STREQUAL "")
  message(FATAL_ERROR "groff warns about the man page:\n${err}")
endif()
set(ENV{MANWIDTH} 80)
execute_process(COMMAND "${MAN}" -E ascii -l "${page}" RESULT_VARIABLE rc
                OUTPUT_FILE "${WORK_DIR}/tarnel.txt" ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "man -l failed (${rc}): ${err}")
endif()
file(STRINGS "${WORK_DIR}/tarnel.txt" long_lines LENGTH_MINIMUM 81)
file(STRINGS "${WORK_DIR}/tarnel.txt" all_lines)
list(LENGTH all_lines line_count)
if(long_lines OR line_count LESS 200)
  message(FATAL_ERROR "the man page at 80 columns (${line_count} lines) has longer lines:\n"
          "${long_lines}")
endif()
message(STATUS "installed program runs; its man page formats cleanly in 80 columns")
