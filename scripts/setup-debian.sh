#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and testing need, when missing.
# Safe to run again; does nothing when everything is present.  debhelper,
# dh-python and lintian build and check the Debian packages, abigail-tools
# compares the ABI with its baseline.
#
# OpenCV is used only by the export benchmark, as the peers it measures the
# library against; TARNEL_BENCH=0 leaves it out (the benchmark then runs
# without its peers).
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config binutils valgrind
          libgtest-dev libgmock-dev libbenchmark-dev
          libcli11-dev nlohmann-json3-dev libpng-dev libcairo2-dev libfontconfig-dev fonts-dejavu-core
          python3 python3-dev python3-pybind11 python3-numpy python3-pytest python3-matplotlib
          python3-pandas python3-dask python3-distributed chromium poppler-utils
          debhelper dh-python dpkg-dev lintian abigail-tools)
if [[ "${TARNEL_BENCH:-1}" != 0 ]]; then
  packages+=(libopencv-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
