# SPDX-License-Identifier: MIT
# The man page kept in tools/tarnel.1 (installed by cross builds, where the
# program cannot run) is byte for byte the one the program writes.
#   -DPROGRAM -DCOPY -DWORK_DIR

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND "${PROGRAM}" --write-man-page "${WORK_DIR}/tarnel.1"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tarnel --write-man-page failed (${rc}): ${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/tarnel.1" "${COPY}"
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  execute_process(COMMAND diff -u "${COPY}" "${WORK_DIR}/tarnel.1" OUTPUT_VARIABLE diff)
  message(FATAL_ERROR "${COPY} is not the page the program writes; renew it with "
          "scripts/update-man-page.sh\n${diff}")
endif()
message(STATUS "tools/tarnel.1 is the page the program writes")
