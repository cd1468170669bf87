# SPDX-License-Identifier: MIT
# Compile settings shared by every target of the project.
#
# Floating point must follow IEEE single precision step by step: no
# contraction of a*b+c into fused multiply-adds (GCC contracts by default in
# C++), no fast-math, and no -march=native in the shipped build.

# Build-flag targets, each named for what it carries; every target of the
# project links one warning level, which brings the float settings along.
add_library(tarnel_exact_float INTERFACE)
target_compile_options(tarnel_exact_float INTERFACE -ffp-contract=off -fno-fast-math)

# -Werror where TARNEL_WERROR asks for it (the CI build), nothing otherwise.
add_library(tarnel_warnings_as_errors INTERFACE)
if(TARNEL_WERROR)
  target_compile_options(tarnel_warnings_as_errors INTERFACE -Werror)
endif()

# Tests, benchmarks and fuzzers.
add_library(tarnel_common_warnings INTERFACE)
target_link_libraries(tarnel_common_warnings INTERFACE tarnel_exact_float tarnel_warnings_as_errors)
target_compile_options(tarnel_common_warnings INTERFACE -Wall -Wextra)

# Library and tool code.
add_library(tarnel_strict_warnings INTERFACE)
target_link_libraries(tarnel_strict_warnings INTERFACE tarnel_exact_float tarnel_warnings_as_errors)
target_compile_options(tarnel_strict_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wdouble-promotion -Wcast-qual -Wformat=2 -Wundef>
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual>)

# Every fast path replaced by its plain reference, to run the tests on them.
option(TARNEL_FORCE_PLAIN "Build the library with its plain reference code only" OFF)
# The highest x86 level the dispatchers take: avx512 (all the processor has),
# avx2 or sse2, to time and test a lower level's kernels natively on a
# processor with more.  libortova keeps its own dispatch.
set(TARNEL_X86_LEVEL "avx512" CACHE STRING "Highest x86 kernel level: avx512, avx2 or sse2")
set_property(CACHE TARNEL_X86_LEVEL PROPERTY STRINGS avx512 avx2 sse2)
if(TARNEL_X86_LEVEL STREQUAL "avx2")
  set(TARNEL_X86_LEVEL_DEFINITION TARNEL_X86_LEVEL_AVX2)
elseif(TARNEL_X86_LEVEL STREQUAL "sse2")
  set(TARNEL_X86_LEVEL_DEFINITION TARNEL_X86_LEVEL_SSE2)
elseif(NOT TARNEL_X86_LEVEL STREQUAL "avx512")
  message(FATAL_ERROR "TARNEL_X86_LEVEL must be avx512, avx2 or sse2, not ${TARNEL_X86_LEVEL}")
endif()
# libortova has a switch of its own, ORTOVA_FORCE_PLAIN; unless it is given,
# it follows this one.
if(NOT DEFINED ORTOVA_FORCE_PLAIN)
  set(ORTOVA_FORCE_PLAIN ${TARNEL_FORCE_PLAIN})
endif()

# Library code: the strict warnings, no exceptions or RTTI, inline
# functions hidden, so nothing of the C++ runtime leaks through the boundary.
add_library(tarnel_library_code INTERFACE)
target_link_libraries(tarnel_library_code INTERFACE tarnel_strict_warnings)
target_compile_options(tarnel_library_code INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fvisibility-inlines-hidden>)
# With the fuzzers, the libraries' own branches guide them, not only the
# fuzz targets'.  Outside a fuzzer the sanitizer runtime answers the
# coverage hooks, so the sanitizers must be on.
if(TARNEL_BUILD_FUZZERS AND TARNEL_SANITIZE)
  target_compile_options(tarnel_library_code INTERFACE -fsanitize=fuzzer-no-link)
endif()

set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# Every program and library the project links: relocations read-only after
# loading, every symbol bound at load time (full RELRO with BIND_NOW).
add_link_options("LINKER:-z,relro" "LINKER:-z,now")

# Shared libraries are linked with no undefined symbols left, except in
# sanitizer builds: clang leaves the sanitizer runtime to the executable.
set(TARNEL_NO_UNDEFINED "LINKER:--no-undefined")
if(TARNEL_SANITIZE)
  set(TARNEL_NO_UNDEFINED "")
endif()

if(TARNEL_SANITIZE)
  add_compile_options(-fsanitize=${TARNEL_SANITIZE} -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${TARNEL_SANITIZE})
endif()

# 32-bit processors: 64-bit file offsets, as on 64-bit ones, so that the
# tool's stat and lseek work on files past 2 GiB, and every file of the
# Python module agrees with Python's own headers, which set them.  No type
# of the libraries' interfaces depends on it.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_definitions(_FILE_OFFSET_BITS=64)
endif()
