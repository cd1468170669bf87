# SPDX-License-Identifier: MIT
# Compile settings shared by every target of the project.
#
# Floating point must follow IEEE single precision step by step: no
# contraction of a*b+c into fused multiply-adds (GCC contracts by default in
# C++), no fast-math, and no -march=native in the shipped build.

add_library(tarnel_fp_flags INTERFACE)
target_compile_options(tarnel_fp_flags INTERFACE -ffp-contract=off -fno-fast-math)
if(TARNEL_WERROR)
  target_compile_options(tarnel_fp_flags INTERFACE -Werror)
endif()

# Tests, benchmarks and fuzzers: the float settings and the common warnings.
add_library(tarnel_test_flags INTERFACE)
target_link_libraries(tarnel_test_flags INTERFACE tarnel_fp_flags)
target_compile_options(tarnel_test_flags INTERFACE -Wall -Wextra)

# Library and tool code: a strict warning level.
add_library(tarnel_flags INTERFACE)
target_link_libraries(tarnel_flags INTERFACE tarnel_fp_flags)
target_compile_options(tarnel_flags INTERFACE
  $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wdouble-promotion -Wcast-qual -Wformat=2 -Wundef>
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual>)

# Every fast path replaced by its plain reference, to run the tests on them.
option(TARNEL_FORCE_PLAIN "Build the library with its plain reference code only" OFF)

# Library code: hidden by default, no exceptions or RTTI, so nothing of the
# C++ runtime leaks through the boundary.
add_library(tarnel_library_flags INTERFACE)
target_link_libraries(tarnel_library_flags INTERFACE tarnel_flags)
target_compile_options(tarnel_library_flags INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fvisibility-inlines-hidden>)
if(TARNEL_FORCE_PLAIN)
  target_compile_definitions(tarnel_library_flags INTERFACE TARNEL_FORCE_PLAIN)
endif()
# With the fuzzers, the libraries' own branches guide them, not only the
# fuzz targets'.  Outside a fuzzer the sanitizer runtime answers the
# coverage hooks, so the sanitizers must be on.
if(TARNEL_BUILD_FUZZERS AND TARNEL_SANITIZE)
  target_compile_options(tarnel_library_flags INTERFACE -fsanitize=fuzzer-no-link)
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
