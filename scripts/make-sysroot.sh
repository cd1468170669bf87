#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Unpacks a target root for cross building and for running the tests under
# qemu-user: build/sysroot/ARCH (ARCH is a Debian architecture: arm64 or
# armhf), made by mmdebstrap's extract variant from the Debian mirror this
# machine is configured with.  Nothing is installed on the host: the
# packages are only unpacked into the folder, no maintainer script runs.
# Does nothing when the folder is complete for this package list; remove it
# to make it again.
#
# usage: scripts/make-sysroot.sh ARCH [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:?usage: $0 arm64|armhf [folder]}
case "$arch" in
  arm64 | armhf) ;;
  *) echo "$0: unknown architecture $arch (arm64 or armhf)" >&2; exit 2 ;;
esac
root=${2:-build/sysroot/$arch}

# What building and testing need on the target: the C and C++ runtimes and
# headers, the tool's libraries, GoogleTest and Google Benchmark, and the
# interpreter with NumPy, pybind11 and pytest for the Python package.
packages=(libc6-dev libstdc++-12-dev libgcc-12-dev
          zlib1g-dev libpng-dev libcairo2-dev libfontconfig-dev fonts-dejavu-core
          libcli11-dev nlohmann-json3-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          python3 libpython3-dev python3-numpy pybind11-dev python3-pytest
          python3-matplotlib python3-pandas python3-dask python3-distributed)
stamp="$root/.tarnel-sysroot"
want=$(printf '%s\n' "$arch" "${packages[@]}")
if [[ -f "$stamp" && "$(cat "$stamp")" == "$want" ]]; then
  exit 0
fi

# The host's own Debian sources, in whichever form the machine has them.
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [[ -f "$f" ]] && grep -q '^[^#]*debian' "$f" && sources+=("$f")
done
if ((${#sources[@]} == 0)); then
  echo "$0: no Debian sources found under /etc/apt" >&2
  exit 1
fi

rm -rf "$root"
mkdir -p "$(dirname "$root")"
include=$(IFS=,; echo "${packages[*]}")
echo "unpacking a $arch root into $root" >&2
# The host's release: the cross compilers and the root's libraries agree.
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
mmdebstrap --variant=extract --architectures="$arch" --include="$include" \
           --skip=check/empty --quiet "$suite" "$root" "${sources[@]}"
# Links the packages would have made in their maintainer scripts, and
# absolute links turned relative so that they resolve inside the folder.
find "$root" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root$target")" "$link"
done
# No device nodes or scratch folders: qemu-user's -L would take the root's
# /dev, /tmp or /proc in place of the machine's.
rm -rf "${root:?}/dev" "$root/proc" "$root/sys" "$root/run" "$root/tmp" "$root/var/tmp"
# NumPy's BLAS and LAPACK, chosen by update-alternatives on an installed system.
case "$arch" in arm64) triplet=aarch64-linux-gnu ;; armhf) triplet=arm-linux-gnueabihf ;; esac
for lib in blas/libblas.so.3 lapack/liblapack.so.3; do
  ln -sfn "$lib" "$root/usr/lib/$triplet/$(basename "$lib")"
done
# The byte code that installing would have compiled, by this machine's
# interpreter of the same release: the same for every processor, and the
# emulated interpreter starts in a fifth of the time with it.
/usr/bin/python3 -m compileall -q -j 0 "$root"/usr/lib/python3* >/dev/null
printf '%s\n' "$want" >"$stamp"
