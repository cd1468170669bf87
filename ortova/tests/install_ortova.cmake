# Installs the build tree into a scratch prefix, moves the installed tree,
# and builds and runs the C consumer against it with pkg-config ortova.

file(REMOVE_RECURSE "${WORK_DIR}")

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGV}\n${out}\n${err}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${WORK_DIR}/staged")
# The .pc file finds its prefix from its own place.
file(RENAME "${WORK_DIR}/staged" "${WORK_DIR}/moved")
set(prefix "${WORK_DIR}/moved")

foreach(name ortova.pc libortova.so.1 libortova.so)
  file(GLOB_RECURSE found "${prefix}/*/${name}")
  if(NOT found)
    message(FATAL_ERROR "not installed: ${name}")
  endif()
endforeach()
if(NOT EXISTS "${prefix}/include/ortova.h")
  message(FATAL_ERROR "not installed: include/ortova.h")
endif()
file(GLOB_RECURSE pc "${prefix}/*/pkgconfig/ortova.pc")
list(GET pc 0 pc)
get_filename_component(pcdir "${pc}" DIRECTORY)
file(GLOB_RECURSE tarnel_pc "${pcdir}/tarnel.pc")
if(NOT tarnel_pc)
  message(FATAL_ERROR "ortova.pc is not next to tarnel.pc")
endif()
file(GLOB_RECURSE soname "${prefix}/*/libortova.so.1")
list(GET soname 0 soname)
get_filename_component(libdir "${soname}" DIRECTORY)

set(ENV{PKG_CONFIG_PATH} "${pcdir}")
execute_process(COMMAND pkg-config --cflags --libs ortova OUTPUT_VARIABLE flags
                RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not find ortova")
endif()
if(NOT flags MATCHES "moved")
  message(FATAL_ERROR "pkg-config flags do not follow the moved tree: ${flags}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${C_COMPILER} -std=c11 "${CONSUMER}" ${flags} "-Wl,-rpath,${libdir}"
    -o "${WORK_DIR}/consumer")
run("${WORK_DIR}/consumer")
message(STATUS "installed libortova consumed with pkg-config from a moved prefix")
