#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Mutation run: puts each fault of scripts/mutants.list, one at a time, into a
# scratch copy of the sources (build/mutants/src, never the checkout itself),
# rebuilds the test programs there incrementally and runs the plain tests (no
# sanitizers): unit, allocation, end-to-end and the fuzz corpora's replays.
# A mutant is killed when the build or a test fails.  Prints killed, survived
# or equivalent per mutant and the kill rate over the non-equivalent ones.
# Run by hand, not in CI:
#
#   ./scripts/mutants.sh                 # every mutant of the list
#   ./scripts/mutants.sh stats- fiq-     # only ids starting with these
#   ./scripts/mutants.sh --check         # only test that every pattern occurs once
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

# The list's one reader.  "listtool entries": id, file and equivalence reason
# of each mutant, tab-separated; "listtool apply ID": writes that mutant into
# the scratch copy; "listtool check": tests every pattern against the
# checkout.  A pattern that does not occur exactly once: status 3.
listtool() {
  "$python" - "$list" "$src" "$root" "$@" <<'PYTHON'
import sys
path, src, root, mode = sys.argv[1:5]
entries, ids = [], set()
for block in open(path, encoding="utf-8").read().split("\n\n"):
    fields = {}
    for line in block.splitlines():
        if line.startswith("#") or not line.strip():
            continue
        key, sep, value = line.partition(": ")
        if not sep:
            sys.exit(f"{path}: not a 'key: value' line: {line}")
        fields[key] = value.replace("\\n", "\n")
    if not fields:
        continue
    for key in ("id", "file", "from", "to"):
        if key not in fields:
            sys.exit(f"{path}: a mutant without {key}: {fields}")
    if fields["id"] in ids:
        sys.exit(f"{path}: id {fields['id']} twice")
    ids.add(fields["id"])
    entries.append(fields)


def occurrences(base, e):
    try:
        return open(f"{base}/{e['file']}", encoding="utf-8").read().count(e["from"])
    except FileNotFoundError:
        return 0


if mode == "entries":
    for e in entries:
        print(f"{e['id']}\t{e['file']}\t{e.get('equivalent', '')}")
elif mode == "check":
    bad = [f"{e['id']}: pattern occurs {occurrences(root, e)} times in {e['file']}"
           for e in entries if occurrences(root, e) != 1]
    print("\n".join(bad) or f"{len(entries)} mutants, every pattern found once")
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

if [[ ${1:-} == --check ]]; then
  listtool check
  exit
fi
mapfile -t entries < <(listtool entries)

# The programs the plain tests need, and the tests.
targets=(tarnel_unit_tests tarnel_alloc_tests tarnel_e2e_tests ortova_tests
         ortova_internal_tests ortova_alloc_tests)
for name in $(sed -n 's/^set(TARNEL_FUZZ_TARGETS \(.*\))/\1/p' fuzz/targets.cmake); do
  targets+=("${name}_replay")
done
test_regex='^(ortova\.|alloc\.|e2e\.|fuzz\.|[A-Z])'
# The C consumer, the stand-in and the export checks test packaging, not results.
skip_regex='^ortova\.(c_consumer|stand_in_by_loader|exported_symbols)$'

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
cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
      -DTARNEL_BUILD_BENCHMARKS=OFF -DTARNEL_BUILD_EXAMPLES=OFF -DTARNEL_BUILD_TOOLS=OFF \
      -DTARNEL_BUILD_PYTHON=OFF > "$scratch/configure.log"

build_and_test() {
  ninja -C "$bld" -j "$jobs" "${targets[@]}" > "$scratch/build.log" 2>&1 || return 1
  ctest --test-dir "$bld" -j "$jobs" -R "$test_regex" -E "$skip_regex" --timeout 120 \
        > "$scratch/test.log" 2>&1 || return 1
}

echo "== unmutated sources"
if ! build_and_test; then
  echo "the unmutated sources do not pass; see $scratch/build.log and $scratch/test.log" >&2
  exit 2
fi
grep -E 'tests passed' "$scratch/test.log" || true

killed=0 survived=0 equivalent=0 errors=0
survivors=()
for entry in "${entries[@]}"; do
  IFS=$'\t' read -r id file reason <<< "$entry"
  if [[ $# -gt 0 ]]; then
    match=0
    for prefix in "$@"; do [[ $id == "$prefix"* ]] && match=1; done
    [[ $match == 1 ]] || continue
  fi
  if [[ -n $reason ]]; then
    printf '%-34s equivalent (%s)\n' "$id" "$reason"
    equivalent=$((equivalent + 1))
    continue
  fi
  if ! listtool apply "$id" 2> "$scratch/apply.log"; then
    printf '%-34s ERROR: %s\n' "$id" "$(cat "$scratch/apply.log")"
    errors=$((errors + 1))
    continue
  fi
  if build_and_test; then
    printf '%-34s SURVIVED\n' "$id"
    survived=$((survived + 1))
    survivors+=("$id")
  else
    why=test
    grep -q '^FAILED:' "$scratch/build.log" && why=build
    printf '%-34s killed (%s)\n' "$id" "$why"
    killed=$((killed + 1))
  fi
  # Back to the checkout's text; the next build recompiles it.
  cp "$root/$file" "$src/$file"
done

total=$((killed + survived))
echo "== $killed of $total non-equivalent mutants killed" \
     "($(( total > 0 ? 100 * killed / total : 0 )) %), $equivalent equivalent, $errors errors"
[[ ${#survivors[@]} -eq 0 ]] || echo "survived: ${survivors[*]}"
[[ $errors -eq 0 ]] || exit 2
[[ $survived -eq 0 ]] || exit 1
