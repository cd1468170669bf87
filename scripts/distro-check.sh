#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages from the source package (scripts/source-package.sh)
# in a clean chroot of a Debian release, made by mmdebstrap from this
# machine's mirror: that release's compiler, CMake, Python, NumPy, CLI11,
# libpng and cairo, and its lintian; the host's own packages are left alone.
#
#   scripts/distro-check.sh RELEASE                 bookworm, trixie, sid...
#   scripts/distro-check.sh RELEASE --host-arch ARCH
#
# Native: dpkg-buildpackage runs the whole test suite (the ctest suite as the
# packaging runs it, no valgrind or fuzzing), then lintian, then the
# autopkgtest (debian/tests/control) on the built packages.  With
# --host-arch, the chroot gets ARCH as a foreign architecture and the
# packages are cross-built for it (profiles cross and nocheck), checked by
# lintian, and every ELF file in them must be for ARCH.
#
# Everything stays in build/distro/RELEASE[-ARCH]/: the chroot (removed at
# the end), the packages, lintian's output and the logs.  Needs root
# (mmdebstrap --mode=root).  TARNEL_MIRROR names another mirror; the date of
# the release's index is printed (an expired index is accepted: an
# unstable mirror that is not refreshed still builds).
set -euo pipefail
trap 'echo "distro-check: failed at line $LINENO: $BASH_COMMAND" >&2' ERR
root=$(cd "$(dirname "$0")/.." && pwd)

# Unmounts whatever is still mounted under folder $1 (deepest first), then removes it.
unmount_under() {
  local mounts
  mounts=$(awk -v dir="$1/" 'index($2, dir) == 1 { print $2 }' /proc/mounts | sort -r)
  [[ -z $mounts ]] || printf '%s\n' "$mounts" | xargs -r -n 1 umount -l
  rm -rf "$1"
}

# The second half: runs on the host as mmdebstrap's customize hook, with the
# chroot's root as its argument (mmdebstrap has mounted /proc, /sys, /dev).
inside() {
  local chroot_dir=$1 out=$2 host_arch=$3
  jobs=${TARNEL_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}
  run_in() { chroot "$chroot_dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }
  # The build runs as an unprivileged user, as on Debian's build machines.
  as_builder() { run_in setpriv --reuid=4242 --regid=4242 --clear-groups env HOME=/build "$@"; }
  step() { echo "== $1 ($((SECONDS - started)) s)" >&2; }
  started=$SECONDS
  date=$(sed -n 's/^Date: //p' "$chroot_dir"/var/lib/apt/lists/*_InRelease | head -n 1)
  echo "index of $(run_in sh -c '. /etc/os-release; echo "$PRETTY_NAME"'): $date" | tee "$out/index-date.txt" >&2
  mkdir -p "$chroot_dir/build"
  cp "$out"/source/*.dsc "$out"/source/*.orig.tar.* "$out"/source/*.debian.tar.* "$chroot_dir/build/"
  chown -R 4242:4242 "$chroot_dir/build"
  dsc=$(cd "$chroot_dir/build" && ls ./*.dsc)
  # The native build compiles file by file, so that the release's compiler
  # sees every source on its own (a missing include shows); a cross build
  # compiles in batches (debian/rules, TARNEL_UNITY_BUILD).
  apt_cross="" dpkg_cross="" build_options="parallel=$jobs" unity=OFF
  if [[ $host_arch != native ]]; then
    unity=ON
    apt_cross="--host-architecture=$host_arch --build-profiles=cross,nocheck"
    dpkg_cross="--host-arch=$host_arch --build-profiles=cross,nocheck"
    build_options="nocheck $build_options"
  fi
  step "build-dependencies"
  run_in sh -c "cd /build && DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q $apt_cross $dsc" \
    >"$out/build-dep.log" 2>&1 || { tail -n 40 "$out/build-dep.log" >&2; exit 1; }
  step "dpkg-buildpackage -b $dpkg_cross (DEB_BUILD_OPTIONS=$build_options)"
  as_builder sh -c "cd /build && dpkg-source -x $dsc tree >/dev/null &&
    cd tree && DEB_BUILD_OPTIONS='$build_options' TARNEL_UNITY_BUILD=$unity dpkg-buildpackage -us -uc -b $dpkg_cross" \
    >"$out/build.log" 2>&1 || { tail -n 80 "$out/build.log" >&2; echo "distro-check: the build failed (log: $out/build.log)" >&2; exit 1; }
  grep -E '^[0-9]+% tests passed|tests failed out of' "$out/build.log" >&2 || true
  mkdir -p "$out/debs"
  cp "$chroot_dir"/build/*.deb "$chroot_dir"/build/*.changes "$chroot_dir"/build/*.buildinfo "$out/debs/"
  step "lintian $(run_in dpkg-query -W -f='${Version}' lintian)"
  as_builder sh -c 'cd /build && lintian --fail-on none --show-overrides ./*.dsc ./*.changes' \
    >"$out/lintian.txt" 2>&1 || true
  grep -v -e '^N: ' -e '^O: ' "$out/lintian.txt" >&2 || true
  echo "lintian: $(grep -c '^O: ' "$out/lintian.txt" || true) overridden tags, $(grep -c '^[EWIP]: ' "$out/lintian.txt" || true) others" >&2
  if grep -q -e '^[EW]: ' -e 'error\|exception' "$out/lintian.txt"; then
    echo "distro-check: lintian reports errors or warnings" >&2
    exit 1
  fi
  if [[ $host_arch == native ]]; then
    step "autopkgtest"
    run_in sh -c 'cd /build && autopkgtest --no-built-binaries --output-dir /build/autopkgtest \
                ./tree/ ./*.deb -- null' >"$out/autopkgtest.log" 2>&1 ||
      { tail -n 60 "$out/autopkgtest.log" >&2; echo "distro-check: the autopkgtest failed" >&2; exit 1; }
    sed -n '/^@@@@@@@@@@@@@@@@@@@@ summary/,$p' "$out/autopkgtest.log" >&2
  fi
  step "done"
}

main() {
  release=${1:?usage: $0 RELEASE [--host-arch ARCH]}
  host_arch=native
  if [[ ${2:-} == --host-arch ]]; then
    host_arch=${3:?--host-arch needs an architecture}
  fi
  [[ $(id -u) -eq 0 ]] || { echo "distro-check: needs root (mmdebstrap --mode=root)" >&2; exit 2; }
  build_arch=$(dpkg --print-architecture)
  # The machine's Debian mirror: the first configured source whose suites are Debian's.
  mirror=${TARNEL_MIRROR:-$(apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' 2>/dev/null |
    grep -v -e security -e updates | head -n 1)}
  mirror=${mirror:-http://deb.debian.org/debian/}
  name=$release
  [[ $host_arch != native ]] && name=$release-$host_arch
  out=$root/build/distro/$name
  start=$SECONDS
  rm -rf "$out"
  mkdir -p "$out/tmp"
  "$root/scripts/source-package.sh" "$out/source" >&2

  includes=lintian,ca-certificates
  architectures=$build_arch
  if [[ $host_arch == native ]]; then
    includes+=,autopkgtest
  else
    architectures+=,$host_arch
    includes+=,crossbuild-essential-$host_arch,libstdc++6:$host_arch
  fi
  echo "== mmdebstrap $release ($architectures) from $mirror" >&2
  # A chroot left mounted by a failed or stopped run is taken down.
  trap 'unmount_under "$out/tmp"' EXIT
  trap 'exit 1' INT TERM
  TMPDIR=$out/tmp mmdebstrap --mode=root --variant=buildd --format=null \
    --architectures="$architectures" --include="$includes" \
    --aptopt='Acquire::Check-Valid-Until "false"' \
    --customize-hook="\"$0\" --inside \"\$1\" \"$out\" \"$host_arch\"" \
    "$release" /dev/null "$mirror" 2>&1 | tee "$out/mmdebstrap.log" | grep --line-buffered -v -e '^I: ' -e '^W: ' >&2 ||
    { grep '^[EW]: ' "$out/mmdebstrap.log" | tail -n 20 >&2; echo "distro-check: the chroot stage failed (logs in $out)" >&2; exit 1; }
  unmount_under "$out/tmp"
  trap - EXIT

  if [[ $host_arch != native ]]; then
    machine=$(case $host_arch in arm64) echo AArch64 ;; amd64) echo 'X86-64' ;; armhf) echo ARM ;;
              i386) echo '80386' ;; *) echo "$host_arch" ;; esac)
    bad=0 elves=0
    for deb in "$out"/debs/*.deb; do
      [[ $deb == *"_$host_arch.deb" || $deb == *_all.deb ]] ||
        { echo "distro-check: $(basename "$deb") is not for $host_arch" >&2; bad=1; }
      unpacked=$out/unpacked/$(basename "$deb")
      mkdir -p "$unpacked"
      dpkg-deb -x "$deb" "$unpacked"
      while IFS= read -r -d '' file; do
        [[ $(head -c 4 "$file" | od -An -tx1 | tr -d ' \n') == 7f454c46 ]] || continue
        elves=$((elves + 1))
        if ! readelf -h "$file" 2>/dev/null | grep -q "Machine:.*$machine"; then
          echo "distro-check: not $machine: ${file#"$unpacked"} in $(basename "$deb")" >&2
          bad=1
        fi
      done < <(find "$unpacked" -type f -print0)
    done
    rm -rf "$out/unpacked"
    ((bad == 0))
    echo "every one of the $elves ELF files in the packages is $machine" >&2
  fi
  echo "distro-check $name: passed in $((SECONDS - start)) s" >&2
}

# Read whole before it runs (bash reads a script as it goes, and the hook
# runs this file again while the first run waits).
{
  if [[ ${1:-} == --inside ]]; then
    inside "$2" "$3" "$4"
  else
    main "$@"
  fi
  exit
}
