# SPDX-License-Identifier: MIT
# Installs the build tree into a scratch folder (DESTDIR, under the build's
# own prefix and install folders, whatever its libdir) and moves the
# installed tree, then builds and runs small consumers against it: one with
# find_package(tarnel), one with pkg-config tarnel ortova (it calls both) and
# one with pkg-config ortova.  Relocatable .pc files must follow the move; plain
# ones (prefix=/usr, as packaged) must name the build's prefix, and are
# read through PKG_CONFIG_SYSROOT_DIR.
#   -DBUILD_DIR -DWORK_DIR -DGENERATOR -DC_COMPILER -DCMAKE_CONSUMER=dir
#   -DTARNEL_CONSUMER=file.c -DORTOVA_CONSUMER=file.c
#   -DINSTALL_PREFIX -DLIBDIR -DINCLUDEDIR (the build's CMAKE_INSTALL_*)
#   [-DTOOLCHAIN=file -DRUNNER=emulator script] (a cross build's)

file(REMOVE_RECURSE "${WORK_DIR}")

include("${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake")

# An absolute install folder would not move with the tree.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "the install test needs a relative ${dir}, not ${${dir}}")
  endif()
endforeach()

set(ENV{DESTDIR} "${WORK_DIR}/staged")
run(${CMAKE_COMMAND} --install "${BUILD_DIR}")
unset(ENV{DESTDIR})
file(RENAME "${WORK_DIR}/staged" "${WORK_DIR}/moved")
set(prefix "${WORK_DIR}/moved${INSTALL_PREFIX}")
set(libdir "${prefix}/${LIBDIR}")
set(pcdir "${libdir}/pkgconfig")

foreach(file "${INCLUDEDIR}/tarnel.h" "${INCLUDEDIR}/ortova.h"
        "${LIBDIR}/libtarnel.so" "${LIBDIR}/libtarnel.so.1" "${LIBDIR}/libortova.so"
        "${LIBDIR}/libortova.so.1" "${LIBDIR}/cmake/tarnel/tarnelConfig.cmake"
        "${LIBDIR}/cmake/tarnel/tarnelConfigVersion.cmake" "${LIBDIR}/pkgconfig/tarnel.pc"
        "${LIBDIR}/pkgconfig/ortova.pc")
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file} (under ${prefix})")
  endif()
endforeach()

# find_package; a cross build's consumer finds the tree beside the target's root.
set(toolchain "")
if(TOOLCHAIN)
  set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" "-DCMAKE_FIND_ROOT_PATH=${prefix}")
endif()
run(${CMAKE_COMMAND} -S "${CMAKE_CONSUMER}" -B "${WORK_DIR}/cmake-build" -G "${GENERATOR}"
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER} ${toolchain})
run(${CMAKE_COMMAND} --build "${WORK_DIR}/cmake-build")
run(${RUNNER} "${WORK_DIR}/cmake-build/consumer")

# pkg-config, for each library; the tarnel consumer sets up a handle of
# ortova too, as callers of ComputeMainFIQEx do, so it asks for both (tarnel.h
# does not include ortova.h: tarnel.pc names ortova in Requires.private only).
set(ENV{PKG_CONFIG_PATH} "${pcdir}")
set(ENV{PKG_CONFIG_LIBDIR} "${pcdir}")
file(STRINGS "${pcdir}/tarnel.pc" tarnel_pc_prefix REGEX "^prefix=")
if(NOT tarnel_pc_prefix MATCHES "pcfiledir")
  foreach(package tarnel ortova)
    file(STRINGS "${pcdir}/${package}.pc" pc_prefix REGEX "^prefix=")
    if(NOT pc_prefix STREQUAL "prefix=${INSTALL_PREFIX}")
      message(FATAL_ERROR "${package}.pc says ${pc_prefix}, not prefix=${INSTALL_PREFIX}")
    endif()
  endforeach()
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${WORK_DIR}/moved")
endif()
foreach(package tarnel ortova)
  string(TOUPPER "${package}" upper)
  set(modules ${package})
  if(package STREQUAL "tarnel")
    file(STRINGS "${pcdir}/tarnel.pc" requires REGEX "^Requires")
    if(NOT requires STREQUAL "Requires.private: ortova")
      message(FATAL_ERROR "tarnel.pc should say Requires.private: ortova, not: ${requires}")
    endif()
    list(APPEND modules ortova)
  endif()
  execute_process(COMMAND pkg-config --cflags --libs ${modules} OUTPUT_VARIABLE flags
                  RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not find ${package}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(dirs "")
  foreach(flag IN LISTS flags)
    if(flag MATCHES "^-[IL](.+)")
      file(REAL_PATH "${CMAKE_MATCH_1}" dir)
      list(APPEND dirs "${dir}")
    endif()
  endforeach()
  file(REAL_PATH "${prefix}/${INCLUDEDIR}" want_include)
  file(REAL_PATH "${libdir}" want_lib)
  list(FIND dirs "${want_include}" include_at)
  list(FIND dirs "${want_lib}" lib_at)
  if(include_at EQUAL -1 OR lib_at EQUAL -1)
    message(FATAL_ERROR "pkg-config flags of ${package} do not follow the moved tree: ${flags}")
  endif()
  run(${C_COMPILER} -std=c11 "${${upper}_CONSUMER}" ${flags} "-Wl,-rpath,${libdir}"
      -o "${WORK_DIR}/${package}-consumer")
  run(${RUNNER} "${WORK_DIR}/${package}-consumer")
endforeach()
message(STATUS "installed tree consumed with find_package and pkg-config after a move")
