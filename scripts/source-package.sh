#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian source package from git: the upstream tarball
# libtarnel_VERSION.orig.tar.xz from a commit's tree without debian/ (git
# archive: the same commit gives the same bytes), then unpacks it, adds that
# commit's debian/ and runs dpkg-buildpackage -S (unsigned), which writes the
# .dsc, the .debian.tar.xz and the source .changes next to it.
#
#   scripts/source-package.sh [OUTDIR [COMMIT]]    default: build/source, HEAD
#
# Only committed files count: a warning says when the checkout has changes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/source}
commit=${2:-HEAD}
mkdir -p "$out"
out=$(cd "$out" && pwd)

source_name=$(git -C "$root" show "$commit:debian/changelog" | dpkg-parsechangelog -l - -S Source)
version=$(git -C "$root" show "$commit:debian/changelog" | dpkg-parsechangelog -l - -S Version)
upstream=${version%-*}
upstream=${upstream#*:}
if [[ -n $(git -C "$root" status --porcelain --untracked-files=no) && $commit == HEAD ]]; then
  echo "source-package: the checkout has uncommitted changes; they are not in the source package" >&2
fi

orig=$out/${source_name}_${upstream}.orig.tar.xz
tree=$out/$source_name-$upstream
rm -rf "$tree" "$orig" "$out/${source_name}_${version}".*  "$out/${source_name}_${version}_source".*
git -C "$root" archive --format=tar --prefix="$source_name-$upstream/" "$commit" -- . ':(exclude)debian' |
  xz -6 -T1 >"$orig"
mkdir -p "$tree"
tar -C "$out" -xf "$orig"
git -C "$root" archive --format=tar "$commit" -- debian | tar -C "$tree" -xf -
# -d: the clean target needs debhelper only, not every build-dependency.
(cd "$tree" && dpkg-buildpackage -S -us -uc -d >"$out/source-build.log" 2>&1) ||
  { cat "$out/source-build.log" >&2; echo "source-package: dpkg-buildpackage -S failed" >&2; exit 1; }
rm -rf "$tree"
echo "source-package: $(cd "$out" && ls "${source_name}_${version}.dsc" "$(basename "$orig")" \
  "${source_name}_${version}.debian.tar.xz" | tr '\n' ' ')in $out" >&2
