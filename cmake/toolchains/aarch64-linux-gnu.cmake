# SPDX-License-Identifier: MIT
# 64-bit ARM (Debian arm64) with g++-aarch64-linux-gnu; tests under
# qemu-aarch64-static.  First: scripts/make-sysroot.sh arm64.
#   cmake -S . -B build/aarch64 -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TARNEL_TRIPLET aarch64-linux-gnu)
set(TARNEL_DEBIAN_ARCH arm64)
set(TARNEL_QEMU qemu-aarch64-static)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
