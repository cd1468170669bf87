#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages from debian/ (dpkg-buildpackage, tests left out:
# the other stages ran them), checks them with lintian, builds them a second
# time in another folder, at another time, in another time zone and locale
# with another umask and compares the two sets byte for byte (reproducible
# builds), installs them, builds a C consumer with pkg-config and one with
# find_package(tarnel), runs the installed program and Python package, then
# purges them and checks that nothing they installed is left.  Installs and
# purges as root (through sudo when run as another user); refuses to touch
# packages of these names that were installed before.
#
#   scripts/package-check.sh                   the above, for this machine
#   scripts/package-check.sh --host-arch ARCH  cross-builds every package for
#       ARCH in a clean chroot (scripts/distro-check.sh, Debian 13 unless
#       TARNEL_CROSS_RELEASE names another), with lintian, checks that every
#       ELF file is for ARCH and compares the libraries with abi/ARCH/
#
# Everything it writes stays in build/package/: a copy of the source tree
# (dpkg-buildpackage writes into the tree and its parent folder), the .deb
# files (the -dbgsym packages' too), .changes and .buildinfo, lintian's
# output and the consumers.
set -euo pipefail
trap 'echo "package-check: failed at line $LINENO: $BASH_COMMAND" >&2' ERR
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
./scripts/setup-debian.sh

if [[ ${1:-} == --host-arch ]]; then
  host_arch=${2:?--host-arch needs an architecture}
  release=${TARNEL_CROSS_RELEASE:-trixie}
  ./scripts/distro-check.sh "$release" --host-arch "$host_arch"
  debs=$root/build/distro/$release-$host_arch/debs
  unpacked=$root/build/distro/$release-$host_arch/abi
  rm -rf "$unpacked"
  for p in libtarnel1 libortova1; do
    dpkg-deb -x "$(ls "$debs/${p}_"*"_$host_arch.deb")" "$unpacked"
    dpkg-deb -x "$(ls "$debs/${p}-dbgsym_"*"_$host_arch.deb")" "$unpacked"
  done
  multiarch=$(dpkg-architecture -a "$host_arch" -q DEB_HOST_MULTIARCH 2>/dev/null)
  ./scripts/abi-check.sh ${TARNEL_ABI_UPDATE:+--update} --debug-info-dir "$unpacked/usr/lib/debug" \
    "$unpacked/usr/lib/$multiarch/libtarnel.so.1" "$unpacked/usr/lib/$multiarch/libortova.so.1"
  rm -rf "$unpacked"
  exit 0
fi

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
upstream=${version%-*}
source_name=$(dpkg-parsechangelog -l debian/changelog -S Source)
out=$root/build/package
tree=$out/$source_name-$upstream
packages=(libtarnel1 libortova1 libtarnel-dev libortova-dev tarnel-tools python3-tarnel)
arch=$(dpkg --print-architecture)
start=$SECONDS

# Whether dpkg has any trace of a package (installed, unpacked, config files).
present() {
  local status
  status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) || return 1
  [[ -n $status && $status != *" not-installed" ]]
}
for p in "${packages[@]}"; do
  if present "$p"; then
    echo "package-check: $p is already installed here; remove it first (not touching it)" >&2
    exit 1
  fi
done

echo "== building the Debian packages in $out" >&2
rm -rf "$out"
mkdir -p "$tree"
# The files of the checkout (tracked, and new ones not ignored), without build products.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
      if [[ -e $file || -L $file ]]; then printf '%s\0' "$file"; fi
    done | tar -C "$root" --null -T - -cf - | tar -C "$tree" -xf -
else
  tar -C "$root" --exclude=./build --exclude=./.git -cf - . | tar -C "$tree" -xf -
fi
# The source of the second build (see below), copied before the first one
# and under another umask: its files are readable by their owner only.
second=$out/second-build-in-a-folder-of-another-length
(umask 0077 && mkdir -p "$second/$(basename "$tree")" &&
  tar -C "$tree" -cf - . | tar -C "$second/$(basename "$tree")" --no-same-permissions -xf -)
jobs=${TARNEL_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}
# dpkg-buildpackage in folder $1 (its output next to it), log $2; the
# environment given before the call counts.  Both builds compile in batches
# (debian/rules, TARNEL_UNITY_BUILD): what is compared is the same either way.
build() {
  (cd "$1" &&
    DEB_BUILD_OPTIONS="nocheck parallel=$jobs" TARNEL_UNITY_BUILD=ON dpkg-buildpackage -us -uc -b -Pnocheck \
      >"$2" 2>&1) || { tail -n 80 "$2" >&2; echo "package-check: the build failed (log: $2)" >&2; exit 1; }
}
build "$tree" "$out/build.log"
changes=$out/${source_name}_${version}_${arch}.changes
debs=()
for p in "${packages[@]}"; do
  deb=$out/${p}_${version}_${arch}.deb
  [[ -f $deb ]] || { echo "package-check: $p was not built" >&2; exit 1; }
  debs+=("$deb")
done
echo "built in $((SECONDS - start)) s: $(cd "$out" && ls ./*.deb | tr '\n' ' ')" >&2

echo "== lintian" >&2
# Every override must say why, on a comment line just above it.
for overrides in debian/*.lintian-overrides debian/source/lintian-overrides; do
  [[ -f $overrides ]] || continue
  awk -v file="$overrides" '
    /^[[:space:]]*$/ { comment = 0; next }
    /^[[:space:]]*#/ { comment = 1; next }
    !comment { printf "package-check: %s:%d: an override without a reason: %s\n", file, NR, $0; bad = 1 }
    END { exit bad }' "$overrides" >&2
done
# lintian's own --fail-on counts shown overrides too, so its tags are read here.
if ! lintian --fail-on none --show-overrides "$changes" >"$out/lintian.txt" 2>&1 ||
   grep -q '^[EW]: ' "$out/lintian.txt"; then
  cat "$out/lintian.txt" >&2
  echo "package-check: lintian reports errors or warnings" >&2
  exit 1
fi
# Anything but overrides (and lintian's remark on running as root) is shown.
if grep -v -e '^N: ' -e '^O: ' -e 'running with root privileges' "$out/lintian.txt" | grep -q .; then
  cat "$out/lintian.txt" >&2
fi
echo "lintian: $(grep -c '^O: ' "$out/lintian.txt" || true) overridden tags (with reasons), nothing else" >&2

echo "== reproducible: a second build elsewhere, compared byte for byte" >&2
# Another folder (a longer path), time zone, locale and umask; later.
(umask 0077 && TZ=Pacific/Kiritimati LC_ALL=C LANG=C build "$second/$(basename "$tree")" "$second/build.log")
differ=0
for first in "$out"/*.deb; do
  other=$second/$(basename "$first")
  if [[ ! -f $other ]]; then
    echo "package-check: the second build made no $(basename "$first")" >&2
    differ=1
  elif ! cmp -s "$first" "$other"; then
    echo "package-check: $(basename "$first") differs between the two builds" \
         "(diffoscope $first $other)" >&2
    differ=1
  fi
done
((differ == 0)) || exit 1
echo "the two builds gave identical packages: $(cd "$out" && ls ./*.deb | wc -l) .deb files" >&2

echo "== installing, using and purging the packages" >&2
# What the packages would add: each path in them that does not exist yet.
: >"$out/new-paths.txt"
for deb in "${debs[@]}"; do
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^\.\?$' |
    while IFS= read -r path; do
      [[ -e $path || -L $path ]] || printf '%s\n' "$path"
    done >>"$out/new-paths.txt"
done
sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
purge() {
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${packages[@]}" >"$out/purge.log" 2>&1
}
trap 'purge || true' EXIT
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${debs[@]}" \
  >"$out/install.log" 2>&1 || { cat "$out/install.log" >&2; exit 1; }

consumers=$out/consumers
mkdir -p "$consumers"
multiarch=$(dpkg-architecture -q DEB_HOST_MULTIARCH)
[[ $(pkg-config --variable=prefix tarnel) == /usr ]] || { echo "package-check: tarnel.pc's prefix is not /usr" >&2; exit 1; }
# shellcheck disable=SC2046
cc -std=c11 -Wall -Werror tests/abi/consumer/consumer.c $(pkg-config --cflags --libs tarnel ortova) \
   -o "$consumers/pkg-config-consumer"
cmake -S tests/abi/consumer -B "$consumers/cmake" -G Ninja >"$consumers/cmake.log" 2>&1 &&
  cmake --build "$consumers/cmake" >>"$consumers/cmake.log" 2>&1 ||
  { cat "$consumers/cmake.log" >&2; exit 1; }
for consumer in "$consumers/pkg-config-consumer" "$consumers/cmake/consumer"; do
  # (/lib is /usr/lib on a merged-/usr system: compared by real path.)
  loaded=$(ldd "$consumer" | sed -n 's/^[[:space:]]*libtarnel\.so\.1 => \([^ ]*\) .*/\1/p')
  if [[ -z $loaded || $(realpath "$loaded") != $(realpath "/usr/lib/$multiarch/libtarnel.so.1") ]]; then
    echo "package-check: $consumer does not use the installed libtarnel: ${loaded:-none}" >&2
    exit 1
  fi
  "$consumer" >/dev/null
done
tarnel --version
(cd "$consumers" && tarnel demo --output-dir "$consumers/demo" >"$consumers/demo.log" 2>&1) ||
  { tail -n 40 "$consumers/demo.log" >&2; exit 1; }
rm -rf "$consumers/demo"
(cd / && /usr/bin/python3 -c 'import tarnel, sys; sys.stdout.write("python3-tarnel %s\n" % tarnel.__version__)')

purge || { cat "$out/purge.log" >&2; exit 1; }
trap - EXIT
for p in "${packages[@]}"; do
  if present "$p"; then
    echo "package-check: $p is not purged" >&2
    exit 1
  fi
done
left=0
while IFS= read -r path; do
  if [[ -e $path || -L $path ]]; then
    echo "package-check: left behind after purge: $path" >&2
    left=1
  fi
done <"$out/new-paths.txt"
((left == 0))
echo "packages built, lintian clean, installed, used and purged in $((SECONDS - start)) s" >&2
