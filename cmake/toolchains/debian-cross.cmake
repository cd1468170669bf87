# SPDX-License-Identifier: MIT
# What both ARM toolchain files share: Debian's cross compilers for
# TARNEL_TRIPLET, the target's libraries from the root that
# scripts/make-sysroot.sh TARNEL_DEBIAN_ARCH unpacks (by default
# build/sysroot/<arch> of this source tree; TARNEL_SYSROOT names another),
# and qemu-user with that root as the emulator of every test.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TARNEL_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TARNEL_TRIPLET}-g++)

if(NOT TARNEL_SYSROOT)
  if(DEFINED ENV{TARNEL_SYSROOT})
    set(TARNEL_SYSROOT "$ENV{TARNEL_SYSROOT}")
  else()
    set(TARNEL_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../../build/sysroot/${TARNEL_DEBIAN_ARCH}")
  endif()
endif()
get_filename_component(TARNEL_SYSROOT "${TARNEL_SYSROOT}" ABSOLUTE)
if(NOT EXISTS "${TARNEL_SYSROOT}/.tarnel-sysroot")
  message(FATAL_ERROR "no ${TARNEL_DEBIAN_ARCH} root at ${TARNEL_SYSROOT}: "
                      "make it with scripts/make-sysroot.sh ${TARNEL_DEBIAN_ARCH}")
endif()
# try_compile projects read this file again: they get the same root.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARNEL_SYSROOT)

set(CMAKE_SYSROOT "${TARNEL_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config (cairo, fontconfig) reads the target's .pc files only.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${TARNEL_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
    "${TARNEL_SYSROOT}/usr/lib/${TARNEL_TRIPLET}/pkgconfig:${TARNEL_SYSROOT}/usr/share/pkgconfig")

# qemu-user finds the target's loader and libraries in the root.
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNEL_QEMU} -L ${TARNEL_SYSROOT})
# The target's interpreter for the Python package, run under the emulator
# (cmake/TarnelEmulator.cmake), with its standard library from the root.
set(TARNEL_TARGET_PYTHON "${TARNEL_SYSROOT}/usr/bin/python3")
set(TARNEL_TARGET_PYTHON_HOME "${TARNEL_SYSROOT}/usr")
# FindPython looks for the headers the interpreter names under the root
# once more; they are there already.
file(GLOB tarnel_python_headers "${TARNEL_SYSROOT}/usr/include/python3.*/Python.h")
if(tarnel_python_headers)
  list(GET tarnel_python_headers 0 tarnel_python_header)
  get_filename_component(Python3_INCLUDE_DIR "${tarnel_python_header}" DIRECTORY)
endif()
