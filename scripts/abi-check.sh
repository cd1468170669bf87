#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compares the published ABI of both shared libraries with the baseline kept
# in abi/ARCH/ for their architecture (amd64, arm64: read from the ELF
# header; libabigail's abidw and abidiff): every exported function, its
# symbol version, and every type its public header defines, field by field
# (AntiFakeContext's layout included).  Types private to a library (such as
# libortova's handle behind its opaque pointer) are left out.  Any change,
# an added function too, fails until the baseline is updated in the same
# change.  The libraries must carry debug information (RelWithDebInfo), or
# it is given in a folder of separate debug files (a -dbgsym package's
# usr/lib/debug, as the cross build's check does).
#
#   scripts/abi-check.sh [--debug-info-dir DIR] [LIBTARNEL LIBORTOVA]
#                                   compare (default: build/gcc)
#   scripts/abi-check.sh --update [--debug-info-dir DIR] [LIBTARNEL LIBORTOVA]
#                                   rewrite abi/ARCH/*.abi from them
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

update=0
debug_dir=""
while (($#)); do
  case $1 in
    --update) update=1; shift ;;
    --debug-info-dir) debug_dir=${2:?--debug-info-dir needs a folder}; shift 2 ;;
    *) break ;;
  esac
done
if (($# != 0 && $# != 2)); then
  echo "usage: $0 [--update] [--debug-info-dir DIR] [LIBTARNEL LIBORTOVA]" >&2
  exit 2
fi
libraries=("${1:-$root/build/gcc/src/libtarnel.so.1}" "${2:-$root/build/gcc/ortova/libortova.so.1}")
headers=("$root/include" "$root/ortova/include")
names=(libtarnel libortova)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The baseline's architecture, from the ELF header (Debian's names).
machine=$(readelf -h "${libraries[0]}" | sed -n 's/^ *Machine: *//p')
case $machine in
  *X86-64*) arch=amd64 ;;
  AArch64) arch=arm64 ;;
  *) echo "abi-check: no baseline for machine '$machine'" >&2; exit 2 ;;
esac
if ((update)); then mkdir -p "$root/abi/$arch"; fi
debug_options=()
[[ -n $debug_dir ]] && debug_options=(--debug-info-dir "$debug_dir")

failed=0
for i in 0 1; do
  library=${libraries[$i]}
  name=${names[$i]}
  if [[ -z $debug_dir ]] && ! readelf -S --wide "$library" | grep -q '\.debug_info'; then
    echo "abi-check: $library has no debug information; build it with -g (RelWithDebInfo)" >&2
    exit 2
  fi
  # No locations, sources named from the checkout: the baseline is the same from any checkout.
  abidw --headers-dir "${headers[$i]}" --drop-private-types --no-show-locs --no-corpus-path \
        --no-comp-dir-path "${debug_options[@]}" --out-file "$scratch/$name.abi" "$library"
  sed -i "s|path='$root/|path='|" "$scratch/$name.abi"
  baseline="$root/abi/$arch/$name.abi"
  if ((update)); then
    cp "$scratch/$name.abi" "$baseline"
    echo "abi-check: wrote $baseline from $library" >&2
  elif abidiff --no-show-locs "$baseline" "$scratch/$name.abi" >"$scratch/$name.diff"; then
    echo "abi-check: $name matches abi/$arch/$name.abi" >&2
  else
    echo "abi-check: $name differs from abi/$arch/$name.abi (abidiff status $?):" >&2
    cat "$scratch/$name.diff" >&2
    echo "abi-check: if the change is meant, run scripts/abi-check.sh --update and commit abi/$arch/" >&2
    failed=1
  fi
done
exit "$failed"
