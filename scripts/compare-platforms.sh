#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The same frames give the same results on every platform: each build's
# tarnel writes the same synthetic set (fixed seed) and measures the first
# build's set with batch --format json; the sets and the measurements must
# be byte for byte the same.  A PLATFORM is NAME=BUILD_DIR, or
# NAME=BUILD_DIR@CPU for an x86 build under scripts/qemu-x86-cpu.sh; builds
# with an emulator run their program through <build>/emulated/run.
#   scripts/compare-platforms.sh native=build/gcc haswell=build/x86-qemu@haswell \
#                                arm64=build/arm64 armhf=build/armhf
set -euo pipefail
cd "$(dirname "$0")/.."
(($# >= 2)) || { echo "usage: $0 NAME=BUILD[@CPU] NAME=BUILD[@CPU]..." >&2; exit 2; }

pairs=${TARNEL_COMPARE_PAIRS:-12}
work=build/compare-platforms
rm -rf "$work"
mkdir -p "$work"

first=""
failed=0
for platform in "$@"; do
  name=${platform%%=*}
  build=${platform#*=}
  cpu=""
  if [[ "$build" == *@* ]]; then
    cpu=${build#*@}
    build=${build%@*}
  fi
  tool=$(realpath "$build/tools/tarnel")
  run=()
  [[ -x "$build/emulated/run" ]] && run=("$(realpath "$build/emulated/run")")
  # Live and fake pairs, every species, one writer: the set is the same
  # whatever the number of processors.
  (cd "$work" && TARNEL_QEMU_CPU=$cpu "${run[@]}" "$tool" synth --dataset "set-$name" \
     --pairs "$pairs" --seed 25 --jobs 1 >/dev/null)
  [[ -n "$first" ]] || first=$name
  # Every build measures the first build's set, so the rows name the same files.
  (cd "$work" && TARNEL_QEMU_CPU=$cpu "${run[@]}" "$tool" batch "set-$first" --format json \
     --quiet >"$name.raw.json")
  # Times, should any be reported, differ from run to run: masked.
  /usr/bin/python3 - "$work/$name.raw.json" >"$work/$name.json" <<'MASK'
import json, re, sys
def mask(value):
    if isinstance(value, dict):
        return {k: "<time>" if re.search(r"^time_|_ms$|elapsed|seconds", k) else mask(v)
                for k, v in value.items()}
    if isinstance(value, list):
        return [mask(v) for v in value]
    return value
print(json.dumps(mask(json.load(open(sys.argv[1]))), indent=1, sort_keys=True))
MASK
  if ! diff -r "$work/set-$first" "$work/set-$name" >/dev/null; then
    echo "compare: the set $name wrote differs from $first's" >&2
    failed=1
  fi
  if ! cmp -s "$work/$first.json" "$work/$name.json"; then
    echo "compare: $name measures differently from $first:" >&2
    diff "$work/$first.json" "$work/$name.json" | head -n 20 >&2 || true
    failed=1
  fi
done
rows=$(/usr/bin/python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(len(d["rows"]) if isinstance(d, dict) and "rows" in d else len(d))' "$work/$first.json")
if ((failed)); then
  echo "compare: the platforms disagree" >&2
  exit 1
fi
echo "compare: $# platforms, $rows measured pairs, sets and JSON identical: ${*%%=*}" >&2
