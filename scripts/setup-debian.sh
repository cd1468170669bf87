#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that a job needs, when missing.  Safe to run
# again; does nothing when everything is present.  Run it as root (it uses
# sudo only when run as another user).
#
#   ./scripts/setup-debian.sh [JOB ...]     JOB: demo, docs, bench, test (the default)
#
#   demo   build the libraries, the program and the Python package, and write
#          the evaluation report (./scripts/demo.sh)
#   docs   demo's, and Sphinx with MyST and Chromium to build and check the manual
#   bench  demo's, and Google Benchmark and OpenCV, the peers the export
#          benchmark measures the library against (./scripts/bench.sh)
#   test   everything ./scripts/test.sh runs: the above, clang and its
#          sanitizer runtime, valgrind, GoogleTest, pytest, pandas and Dask,
#          and debhelper, dh-python and lintian to build and check the Debian
#          packages, abigail-tools to compare the ABI with its baseline, the
#          cross compilers, qemu-user and mmdebstrap to build for arm64 and
#          armhf and run those builds' tests, and the x86 build's on other
#          processor models (scripts/cross-test.sh), and to make the clean chroots
#          of other Debian releases and of the packages' cross build
#          (scripts/distro-check.sh, scripts/package-check.sh --host-arch)
#
# TARNEL_BENCH=0 leaves OpenCV out of test (the benchmark then runs without
# its peers).
set -euo pipefail

build=(cmake ninja-build g++ pkg-config binutils
       libcli11-dev nlohmann-json3-dev libpng-dev libcairo2-dev libfontconfig-dev fonts-dejavu-core
       python3 python3-dev python3-pybind11 python3-numpy python3-matplotlib)
docs=(python3-sphinx python3-myst-parser chromium)
bench=(libbenchmark-dev)
opencv=(libopencv-dev)
test=(clang libclang-rt-14-dev valgrind libgtest-dev libgmock-dev libbenchmark-dev
      python3-pytest python3-pandas python3-dask python3-distributed poppler-utils
      debhelper dh-python dpkg-dev lintian abigail-tools
      g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static mmdebstrap)

packages=("${build[@]}")
for job in "${@:-test}"; do
  case "$job" in
    demo) ;;
    docs) packages+=("${docs[@]}") ;;
    bench) packages+=("${bench[@]}" "${opencv[@]}") ;;
    test)
      packages+=("${docs[@]}" "${test[@]}")
      if [[ "${TARNEL_BENCH:-1}" != 0 ]]; then packages+=("${opencv[@]}"); fi
      ;;
    *) echo "setup-debian.sh: unknown job '$job' (demo, docs, bench or test)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  echo "installing ${#missing[@]} packages: ${missing[*]}" >&2
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
