# SPDX-License-Identifier: MIT
# The batch command's JSON, JSONL and CSV output on a fixed synthetic set,
# compared byte for byte with the files in golden/.  The set is made anew
# from its seed; only the step times (--timing) differ from run to run and
# are masked.  With -DUPDATE=ON the script writes the golden files instead.
#   -DTOOL -DWORK_DIR -DGOLDEN_DIR [-DUPDATE=ON]

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Runs the program in WORK_DIR (so that every path it prints is relative);
# exit status 0 or 1 (a failed row) is expected.
function(tool)
  execute_process(COMMAND "${TOOL}" ${ARGV} WORKING_DIRECTORY "${WORK_DIR}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc MATCHES "^[01]$")
    message(FATAL_ERROR "failed (${rc}): tarnel ${ARGV}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

tool(synth --dataset set --pairs 6 --seed 7 --jobs 1 --to png)
# A probe without a reference: a failed row of the folder.
file(MAKE_DIRECTORY "${WORK_DIR}/set/extra")
file(COPY_FILE "${WORK_DIR}/set/live/0001-probe.png" "${WORK_DIR}/set/extra/lonely-probe.png")
# A manifest with labels of its own, a comment and a missing file.
file(WRITE "${WORK_DIR}/pairs.csv"
     "reference,probe,label\n"
     "# the first live pair, then a fake one under another label\n"
     "set/live/0002-reference.png,set/live/0002-probe.png,live\n"
     "set/fake/latex/0006-reference.png,set/fake/latex/0006-probe.png,fake:latex\n"
     "set/live/missing-reference.png,set/live/0003-probe.png,live\n")

set(outputs "")
macro(capture name)
  tool(${ARGN})
  file(WRITE "${WORK_DIR}/${name}" "${out}")
  list(APPEND outputs "${name}")
endmacro()
capture(folder.json batch set -q --format json --summary folder-summary.json)
list(APPEND outputs folder-summary.json)
capture(folder.csv batch set -q --format csv -j 2)
capture(manifest.jsonl batch pairs.csv -q --format jsonl --timing --set 2)
capture(manifest.csv batch pairs.csv -q --format csv --min-fiq 120)
capture(manifest.json batch pairs.csv -q --format json --exclude-flagged --summary -)

# Step times vary by run: every time_<step>_ms value becomes 0.
file(READ "${WORK_DIR}/manifest.jsonl" text)
string(REGEX REPLACE "(\"time_[a-z0-9_]+_ms\"):[-+.eE0-9]+" "\\1:0" text "${text}")
file(WRITE "${WORK_DIR}/manifest.jsonl" "${text}")

set(differ "")
foreach(name IN LISTS outputs)
  if(UPDATE)
    file(COPY_FILE "${WORK_DIR}/${name}" "${GOLDEN_DIR}/${name}")
    continue()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK_DIR}/${name}"
                          "${GOLDEN_DIR}/${name}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND differ "${name}")
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "differ from golden/ (outputs in ${WORK_DIR}): ${differ}")
endif()
