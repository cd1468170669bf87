# SPDX-License-Identifier: MIT
# Compiles one translation unit that includes both public headers, in one
# language standard with one compiler, warnings as errors.
#   -DCOMPILER=path -DLANGUAGE=c|c++ -DSTANDARD=c89|...|c++20 -DSOURCE=path
#   -DINCLUDES=dir;dir -DOBJECT=path
include("${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake")

set(include_flags "")
foreach(dir IN LISTS INCLUDES)
  list(APPEND include_flags "-I${dir}")
endforeach()
set(warnings -Wall -Wextra -pedantic -Werror -Wundef)
if(LANGUAGE STREQUAL "c++")
  list(APPEND warnings -Wold-style-cast)
endif()
run("${COMPILER}" -x ${LANGUAGE} -std=${STANDARD} ${warnings} ${include_flags}
    -c "${SOURCE}" -o "${OBJECT}")
message(STATUS "${COMPILER} -std=${STANDARD}: both headers compile")
