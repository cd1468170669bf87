# SPDX-License-Identifier: MIT
# 32-bit ARMv7 with hardware floating point (Debian armhf) with
# g++-arm-linux-gnueabihf; tests under qemu-arm-static.  First:
# scripts/make-sysroot.sh armhf.
#   cmake -S . -B build/armhf -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TARNEL_TRIPLET arm-linux-gnueabihf)
set(TARNEL_DEBIAN_ARCH armhf)
set(TARNEL_QEMU qemu-arm-static)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake")
