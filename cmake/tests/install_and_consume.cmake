# SPDX-License-Identifier: MIT
# Installs the build tree into a scratch prefix and moves the installed tree
# (the .pc files find their prefix from their own place), then builds and
# runs small consumers against it: one with find_package(tarnel), one with
# pkg-config tarnel and one with pkg-config ortova.
#   -DBUILD_DIR -DWORK_DIR -DGENERATOR -DC_COMPILER -DCMAKE_CONSUMER=dir
#   -DTARNEL_CONSUMER=file.c -DORTOVA_CONSUMER=file.c

file(REMOVE_RECURSE "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake")

function(find_installed name out)
  file(GLOB_RECURSE found "${prefix}/*/${name}")
  if(NOT found)
    message(FATAL_ERROR "not installed: ${name}")
  endif()
  list(GET found 0 first)
  set(${out} "${first}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}/staged")
file(RENAME "${WORK_DIR}/staged" "${WORK_DIR}/moved")
set(prefix "${WORK_DIR}/moved")

foreach(header tarnel.h ortova.h)
  if(NOT EXISTS "${prefix}/include/${header}")
    message(FATAL_ERROR "not installed: include/${header}")
  endif()
endforeach()
foreach(name libtarnel.so libortova.so libortova.so.1 tarnelConfig.cmake
        tarnelConfigVersion.cmake)
  find_installed(${name} ignored)
endforeach()
find_installed(libtarnel.so.1 soname)
get_filename_component(libdir "${soname}" DIRECTORY)
find_installed(pkgconfig/tarnel.pc tarnel_pc)
get_filename_component(pcdir "${tarnel_pc}" DIRECTORY)
if(NOT EXISTS "${pcdir}/ortova.pc")
  message(FATAL_ERROR "ortova.pc is not next to tarnel.pc")
endif()

# find_package
run(${CMAKE_COMMAND} -S "${CMAKE_CONSUMER}" -B "${WORK_DIR}/cmake-build" -G "${GENERATOR}"
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER})
run(${CMAKE_COMMAND} --build "${WORK_DIR}/cmake-build")
run("${WORK_DIR}/cmake-build/consumer")

# pkg-config, for each library; the tarnel consumer sets up a handle of
# ortova too, as callers of ComputeMainFIQEx do.
set(ENV{PKG_CONFIG_PATH} "${pcdir}")
set(TARNEL_PACKAGES tarnel ortova)
set(ORTOVA_PACKAGES ortova)
foreach(package tarnel ortova)
  string(TOUPPER "${package}" upper)
  execute_process(COMMAND pkg-config --cflags --libs ${${upper}_PACKAGES} OUTPUT_VARIABLE flags
                  RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not find ${package}")
  endif()
  if(NOT flags MATCHES "moved")
    message(FATAL_ERROR "pkg-config flags of ${package} do not follow the moved tree: ${flags}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${C_COMPILER} -std=c11 "${${upper}_CONSUMER}" ${flags} "-Wl,-rpath,${libdir}"
      -o "${WORK_DIR}/${package}-consumer")
  run("${WORK_DIR}/${package}-consumer")
endforeach()
message(STATUS "installed tree consumed with find_package and pkg-config after a move")
