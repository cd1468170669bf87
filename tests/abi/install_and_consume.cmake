# Installs the build tree into a scratch prefix, then builds and runs a small
# consumer against it twice: with find_package(tarnel) and with pkg-config.

file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGV}\n${out}\n${err}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

foreach(expected include/tarnel.h lib/libtarnel.so lib/pkgconfig/tarnel.pc
        lib/cmake/tarnel/tarnelConfig.cmake lib/cmake/tarnel/tarnelConfigVersion.cmake)
  if(NOT EXISTS "${prefix}/${expected}")
    # GNUInstallDirs may pick lib64 or a multiarch directory.
    file(GLOB alt "${prefix}/lib*/${expected}" "${prefix}/lib/*/${expected}")
    string(REGEX REPLACE "^lib/" "" tail "${expected}")
    file(GLOB_RECURSE alt "${prefix}/*/${tail}")
    if(NOT alt)
      message(FATAL_ERROR "not installed: ${expected}")
    endif()
  endif()
endforeach()
file(GLOB_RECURSE sonames "${prefix}/*/libtarnel.so.1")
if(NOT sonames)
  message(FATAL_ERROR "SONAME link libtarnel.so.1 not installed")
endif()
list(GET sonames 0 soname)
get_filename_component(libdir "${soname}" DIRECTORY)

# find_package
run(${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/cmake-build" -G "${GENERATOR}"
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER})
run(${CMAKE_COMMAND} --build "${WORK_DIR}/cmake-build")
run("${WORK_DIR}/cmake-build/consumer")

# pkg-config
set(ENV{PKG_CONFIG_PATH} "${libdir}/pkgconfig")
execute_process(COMMAND pkg-config --cflags --libs tarnel OUTPUT_VARIABLE flags
                RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not find tarnel")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${C_COMPILER} -std=c11 "${SOURCE_DIR}/consumer.c" ${flags} "-Wl,-rpath,${libdir}"
    -o "${WORK_DIR}/pkgconfig-consumer")
run("${WORK_DIR}/pkgconfig-consumer")
message(STATUS "installed tree consumed with find_package and pkg-config")
