#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Mutation run: puts each fault of scripts/mutants.list, one at a time, into a
# scratch copy of the sources (build/mutants/src, never the checkout itself),
# rebuilds there incrementally what the mutant's layer tests with, and runs
# that layer's plain tests (no sanitizers).  A mutant is killed when the build
# or a test fails.  Prints killed, survived or equivalent per mutant, then a
# table per layer: the kill rate over the non-equivalent mutants.
#
# The list is in layers (libraries, app, program, python, evaluation, ...):
# a "layer:" block names one and says how to build and test it; the mutants
# after it belong to it.  Adding a layer is adding such a block and its
# mutants; this script needs no change.  Run by hand, not in CI:
#
#   ./scripts/mutants.sh                     # every layer of the list
#   ./scripts/mutants.sh --layers libraries  # only these layers (comma-separated)
#   ./scripts/mutants.sh stats- fiq-         # only ids starting with these
#   ./scripts/mutants.sh --check             # only test that every pattern occurs once
#   ./scripts/mutants.sh --list-layers       # the layers and their settings
#
# TARNEL_JOBS (default 4) sets the build and test parallelism.  A pattern that
# does not occur exactly once in its file is an error, reported as such; the
# run then ends with status 2.  Status 1 when a mutant survived.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
list="$root/scripts/mutants.list"
scratch="$root/build/mutants"
src="$scratch/src"
bld="$scratch/build"
jobs="${TARNEL_JOBS:-4}"
python=/usr/bin/python3

# The list's one reader.  Blocks are separated by blank lines, one
# "key: value" a line.  A block with "layer:" (and no "id:") starts a layer:
#   layer:     its name
#   configure: CMake options the layer needs in the scratch build
#   build:     the targets its tests need (@fuzz-replays: every fuzz corpus
#              replay of fuzz/targets.cmake)
#   tests:     ctest -R pattern of its plain tests
#   skip:      ctest -E pattern of tests left out (optional)
# Other blocks are mutants of the layer above them (see the list's header).
#   listtool layers        name, configure, build, tests, skip; separated by
#                          0x1f, as fields may be empty
#   listtool entries       id, file, layer and equivalence reason per mutant
#   listtool apply ID      writes that mutant into the scratch copy
#   listtool check         tests every pattern against the checkout
# A pattern that does not occur exactly once: status 3.
listtool() {
  "$python" - "$list" "$src" "$root" "$@" <<'PYTHON'
import re, sys
path, src, root, mode = sys.argv[1:5]
layers, entries, ids = [], [], set()
for block in open(path, encoding="utf-8").read().split("\n\n"):
    fields = {}
    for line in block.splitlines():
        if line.startswith("#") or not line.strip():
            continue
        key, sep, value = line.partition(": ")
        if not sep and line.endswith(":"):
            key, sep, value = line[:-1], ":", ""
        if not sep:
            sys.exit(f"{path}: not a 'key: value' line: {line}")
        fields[key] = value.replace("\\n", "\n")
    if not fields:
        continue
    if "layer" in fields and "id" not in fields:
        for key in ("build", "tests"):
            if key not in fields:
                sys.exit(f"{path}: layer {fields['layer']} without {key}")
        if any(l["layer"] == fields["layer"] for l in layers):
            sys.exit(f"{path}: layer {fields['layer']} twice")
        layers.append(fields)
        continue
    for key in ("id", "file", "from", "to"):
        if key not in fields:
            sys.exit(f"{path}: a mutant without {key}: {fields}")
    if not layers:
        sys.exit(f"{path}: mutant {fields['id']} before any layer: block")
    if fields["id"] in ids:
        sys.exit(f"{path}: id {fields['id']} twice")
    ids.add(fields["id"])
    fields["layer"] = layers[-1]["layer"]
    entries.append(fields)


def occurrences(base, e):
    try:
        return open(f"{base}/{e['file']}", encoding="utf-8").read().count(e["from"])
    except FileNotFoundError:
        return 0


def fuzz_replays():
    text = open(f"{root}/fuzz/targets.cmake", encoding="utf-8").read()
    names = re.search(r"set\(TARNEL_FUZZ_TARGETS ([^)]*)\)", text).group(1).split()
    return " ".join(f"{name}_replay" for name in names)


if mode == "layers":
    for l in layers:
        build = l["build"].replace("@fuzz-replays", fuzz_replays())
        print("\x1f".join([l["layer"], l.get("configure", ""), build, l["tests"],
                           l.get("skip", "")]))
elif mode == "entries":
    for e in entries:
        print(f"{e['id']}\t{e['file']}\t{e['layer']}\t{e.get('equivalent', '')}")
elif mode == "check":
    bad = [f"{e['id']}: pattern occurs {occurrences(root, e)} times in {e['file']}"
           for e in entries if occurrences(root, e) != 1]
    print("\n".join(bad) or f"{len(entries)} mutants in {len(layers)} layers, "
          "every pattern found once")
    sys.exit(3 if bad else 0)
elif mode == "apply":
    e = next((e for e in entries if e["id"] == sys.argv[5]), None)
    if e is None:
        sys.exit(f"no mutant {sys.argv[5]}")
    found = occurrences(src, e)
    if found != 1:
        print(f"pattern occurs {found} times in {e['file']}", file=sys.stderr)
        sys.exit(3)
    target = f"{src}/{e['file']}"
    text = open(target, encoding="utf-8").read()
    open(target, "w", encoding="utf-8").write(text.replace(e["from"], e["to"], 1))
PYTHON
}

selected=""
prefixes=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --check) listtool check; exit ;;
    --list-layers) listtool layers | tr '\037' '\t'; exit ;;
    --layers) selected=${2:?--layers needs a comma-separated list}; shift 2 ;;
    --layers=*) selected=${1#--layers=}; shift ;;
    *) prefixes+=("$1"); shift ;;
  esac
done

# The layers to run, with their settings.
declare -A configure_of build_of tests_of skip_of
layers=()
while IFS=$'\x1f' read -r name configure build tests skip; do
  if [[ -n $selected && ",$selected," != *",$name,"* ]]; then continue; fi
  layers+=("$name")
  configure_of[$name]=$configure
  build_of[$name]=$build
  tests_of[$name]=$tests
  skip_of[$name]=$skip
done < <(listtool layers)
if [[ ${#layers[@]} -eq 0 ]]; then
  echo "no layer of the list is named in --layers $selected" >&2
  exit 2
fi
mapfile -t entries < <(listtool entries)

# The scratch copy follows the checkout's files, tracked and untracked but
# not ignored, edits included.  Only files whose bytes differ are copied, and
# they get a fresh time, so that the incremental build sees every change.
mkdir -p "$src" "$bld"
git ls-files -z --cached --others --exclude-standard | "$python" -c '
import filecmp, os, shutil, sys
src = sys.argv[1]
wanted = {p for p in sys.stdin.read().split("\0") if p and os.path.isfile(p)}
for p in wanted:
    copy = os.path.join(src, p)
    if not os.path.exists(copy) or not filecmp.cmp(p, copy, shallow=False):
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copyfile(p, copy)
        shutil.copymode(p, copy)
for folder, _, files in os.walk(src):
    for name in files:
        copy = os.path.join(folder, name)
        if os.path.relpath(copy, src) not in wanted:
            os.remove(copy)
' "$src"
# Nothing beyond the libraries unless a layer asks for it.
options=(-DTARNEL_BUILD_BENCHMARKS=OFF -DTARNEL_BUILD_EXAMPLES=OFF -DTARNEL_BUILD_TOOLS=OFF
         -DTARNEL_BUILD_PYTHON=OFF)
for name in "${layers[@]}"; do
  read -r -a more <<< "${configure_of[$name]}"
  options+=("${more[@]}")
done
cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
      "${options[@]}" > "$scratch/configure.log"

build_and_test() {
  local name=$1
  local -a targets
  read -r -a targets <<< "${build_of[$name]}"
  if [[ ${#targets[@]} -gt 0 ]]; then
    ninja -C "$bld" -j "$jobs" "${targets[@]}" > "$scratch/build.log" 2>&1 || return 1
  else
    : > "$scratch/build.log"
  fi
  ctest --test-dir "$bld" -j "$jobs" -R "${tests_of[$name]}" \
        ${skip_of[$name]:+-E "${skip_of[$name]}"} --timeout 120 --no-tests=error \
        > "$scratch/test.log" 2>&1 || return 1
}

for name in "${layers[@]}"; do
  echo "== unmutated sources, layer $name"
  if ! build_and_test "$name"; then
    echo "the unmutated sources do not pass layer $name;" \
         "see $scratch/build.log and $scratch/test.log" >&2
    exit 2
  fi
  grep -E 'tests passed' "$scratch/test.log" || true
done

declare -A killed survived equivalent errors
for name in "${layers[@]}"; do
  killed[$name]=0 survived[$name]=0 equivalent[$name]=0 errors[$name]=0
done
survivors=()
for entry in "${entries[@]}"; do
  IFS=$'\t' read -r id file layer reason <<< "$entry"
  [[ -n ${tests_of[$layer]+set} ]] || continue
  if [[ ${#prefixes[@]} -gt 0 ]]; then
    match=0
    for prefix in "${prefixes[@]}"; do [[ $id == "$prefix"* ]] && match=1; done
    [[ $match == 1 ]] || continue
  fi
  if [[ -n $reason ]]; then
    printf '%-40s equivalent (%s)\n' "$id" "$reason"
    equivalent[$layer]=$((equivalent[$layer] + 1))
    continue
  fi
  if ! listtool apply "$id" 2> "$scratch/apply.log"; then
    printf '%-40s ERROR: %s\n' "$id" "$(cat "$scratch/apply.log")"
    errors[$layer]=$((errors[$layer] + 1))
    continue
  fi
  if build_and_test "$layer"; then
    printf '%-40s SURVIVED\n' "$id"
    survived[$layer]=$((survived[$layer] + 1))
    survivors+=("$id")
  else
    why=test
    grep -q '^FAILED:' "$scratch/build.log" && why=build
    printf '%-40s killed (%s)\n' "$id" "$why"
    killed[$layer]=$((killed[$layer] + 1))
  fi
  # Back to the checkout's text; the next build recompiles it.
  cp "$root/$file" "$src/$file"
done

echo "== per layer: killed of the non-equivalent mutants"
printf '%-12s %7s %9s %6s %11s %7s\n' layer killed survived rate equivalent errors
failed=0 broken=0
for name in "${layers[@]}"; do
  total=$((killed[$name] + survived[$name]))
  rate=-
  [[ $total -gt 0 ]] && rate="$((100 * killed[$name] / total)) %"
  printf '%-12s %7d %9d %6s %11d %7d\n' "$name" "${killed[$name]}" "${survived[$name]}" \
         "$rate" "${equivalent[$name]}" "${errors[$name]}"
  [[ ${survived[$name]} -eq 0 ]] || failed=1
  [[ ${errors[$name]} -eq 0 ]] || broken=1
done
[[ ${#survivors[@]} -eq 0 ]] || echo "survived: ${survivors[*]}"
[[ $broken -eq 0 ]] || exit 2
[[ $failed -eq 0 ]] || exit 1
