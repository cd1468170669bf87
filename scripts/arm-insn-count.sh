#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Instructions per 16 samples of each NEON kernel's inner loop, against the
# plain loop's, read from the disassembly of the cross-built libraries: the
# table of docs/performance-arm.md.
#
#   scripts/arm-insn-count.sh [-v] aarch64|armhf [BUILD]
#
# BUILD is a build folder of that target holding src/libtarnel.so and
# ortova/libortova.so; without it the libraries alone are built in
# build/insn-TARGET with Debian's cross compiler (the project's toolchain
# file where there is one), in the shipped configuration (RelWithDebInfo).
# -v prints each loop it counted, the instructions of the counted path
# marked with *.
#
# A loop is the innermost one of the function that holds the kernel's marker
# instruction; its count is the instructions from its head to its back
# branch along the fall-through path (the one the compiler lays out as the
# likely one), calls counted with their callee's straight path.  No timing
# is measured: an emulator's speed says nothing about a device's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

verbose=0
if [[ ${1:-} == -v ]]; then
  verbose=1
  shift
fi
target=${1:?usage: scripts/arm-insn-count.sh [-v] aarch64|armhf [BUILD]}
case $target in
  aarch64) triple=aarch64-linux-gnu ;;
  armhf) triple=arm-linux-gnueabihf ;;
  *) echo "unknown target $target (aarch64 or armhf)" >&2; exit 2 ;;
esac
build=${2:-}

if [[ -z $build ]]; then
  build=$root/build/insn-$target
  toolchain=$root/cmake/toolchains/$triple.cmake
  if [[ -f $toolchain ]]; then
    cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
  else
    cross=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="${triple%%-*}"
           -DCMAKE_C_COMPILER="$triple-gcc" -DCMAKE_CXX_COMPILER="$triple-g++")
  fi
  cmake -S "$root" -B "$build" -G Ninja "${cross[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNEL_BUILD_TESTS=OFF -DTARNEL_BUILD_BENCHMARKS=OFF -DTARNEL_BUILD_EXAMPLES=OFF \
    -DTARNEL_BUILD_TOOLS=OFF -DTARNEL_BUILD_PYTHON=OFF >/dev/null
  cmake --build "$build" --target tarnel ortova -j "${JOBS:-6}" >/dev/null
fi

dump() { "$triple-objdump" -d --no-show-raw-insn -C "$1"; }
tarnel_dis=$(mktemp)
ortova_dis=$(mktemp)
trap 'rm -f "$tarnel_dis" "$ortova_dis"' EXIT
dump "$build/src/libtarnel.so" >"$tarnel_dis"
dump "$build/ortova/libortova.so" >"$ortova_dis"

/usr/bin/python3 - "$target" "$verbose" "$tarnel_dis" "$ortova_dis" <<'PY'
import re
import sys

target, verbose = sys.argv[1], sys.argv[2] == "1"
arm64 = target == "aarch64"

def parse(path):
    """Functions of an objdump listing: name -> [(address, mnemonic, operands)]."""
    functions, current = {}, None
    head = re.compile(r"^([0-9a-f]+) <(.*)>:$")
    line = re.compile(r"^\s+([0-9a-f]+):\s+(\S+)\s*(.*)$")
    for text in open(path):
        text = text.rstrip("\n")
        m = head.match(text)
        if m:
            current = functions.setdefault(m.group(2), [])
            continue
        m = line.match(text)
        if m and current is not None and not m.group(2).startswith("."):
            current.append((int(m.group(1), 16), m.group(2), m.group(3)))
    return functions

functions = {**parse(sys.argv[3]), **parse(sys.argv[4])}

COND = r"(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le)"
def branch(mnemonic):
    """'call', 'jump' (unconditional), 'cond', 'ret' or None."""
    m = mnemonic.split(".")[0] if not arm64 else mnemonic
    if arm64:
        if mnemonic in ("bl", "blr"): return "call"
        if mnemonic in ("b", "br"): return "jump"
        if mnemonic == "ret": return "ret"
        if mnemonic.startswith("b.") or mnemonic in ("cbz", "cbnz", "tbz", "tbnz"): return "cond"
        return None
    if m in ("bl", "blx"): return "call"
    if m == "b": return "jump"
    if m == "bx": return "ret"
    if m in ("cbz", "cbnz") or re.fullmatch("b" + COND, m): return "cond"
    return None

def target_of(operands):
    m = re.match(r"([0-9a-f]+) <", operands)
    return int(m.group(1), 16) if m else None

def callee_of(operands):
    m = re.match(r"[0-9a-f]+ <(.*?)(\+0x[0-9a-f]+)?>", operands)
    return m.group(1) if m else None

def is_return(mnemonic, operands):
    kind = branch(mnemonic)
    return kind == "ret" or (not arm64 and mnemonic.startswith("pop") and "pc" in operands)

def straight(name, depth=0):
    """Instructions from a function's entry to its first return, falling through."""
    body = functions.get(name)
    if body is None or depth > 2:
        return 0
    at = {a: k for k, (a, _, _) in enumerate(body)}
    k, count, seen = 0, 0, set()
    while k < len(body) and k not in seen:
        seen.add(k)
        a, mn, ops = body[k]
        count += 1
        kind = branch(mn)
        if is_return(mn, ops):
            break
        if kind == "call":
            count += straight(callee_of(ops), depth + 1)
        if kind == "jump":
            t = target_of(ops)
            if t not in at:
                break
            k = at[t]
            continue
        k += 1
    return count

def loops(body):
    """(head index, back-branch index) of every backward branch."""
    at = {a: k for k, (a, _, _) in enumerate(body)}
    found = []
    for k, (a, mn, ops) in enumerate(body):
        if branch(mn) in ("cond", "jump"):
            t = target_of(ops)
            if t is not None and t <= a and t in at:
                found.append((at[t], k))
    return found

walked = set()

def count_loop(body, head, back):
    """Instructions of one pass from head to the back branch, falling through."""
    at = {a: k for k, (a, _, _) in enumerate(body)}
    k, count, seen = head, 0, set()
    while k not in seen and head <= k <= back:
        seen.add(k)
        walked.add(body[k][0])
        a, mn, ops = body[k]
        count += 1
        if k == back:
            break
        kind = branch(mn)
        if kind == "call":
            count += straight(callee_of(ops))
        if kind == "jump":
            t = target_of(ops)
            if t not in at:
                break
            k = at[t]
            continue
        k += 1
    return count

def show(name, body, head, back, n, samples):
    if verbose:
        print(f"--- {name}: {n} instructions a pass, {samples} samples")
        for a, mn, ops in body[head:back + 1]:
            mark = "*" if a in walked else " "
            print(f"  {mark} {a:8x}  {mn} {re.sub(r' <.*', '', ops)}")

def measure(pattern, markers, samples):
    """Instructions per 16 samples of the innermost loop holding every
    marker; with the marker ALL, the sum of all innermost loops of the
    function, each taking `samples`."""
    names = [n for n in functions if re.search(pattern, n)]
    if markers == "ALL":
        total, found = 0, False
        for name in names:
            body = functions[name]
            every = loops(body)
            for head, back in every:
                if any(head <= h and b < back for h, b in every if (h, b) != (head, back)):
                    continue
                n = count_loop(body, head, back)
                show(name, body, head, back, n, samples)
                total, found = total + n, True
        return 16.0 * total / samples if found else None
    best = None
    for name in names:
        body = functions[name]
        for head, back in loops(body):
            text = [f"{mn} {ops}" for _, mn, ops in body[head:back + 1]]
            if not all(any(re.search(m, t) for t in text) for m in markers.split(" & ")):
                continue
            span = back - head
            if best is None or span < best[0]:
                best = (span, name, head, back)
    if best is None:
        return None
    _, name, head, back = best
    body = functions[name]
    n = count_loop(body, head, back)
    show(name, body, head, back, n, samples)
    return 16.0 * n / samples

# kernel, NEON loop (function, markers joined by " & ", samples a pass),
# plain loop(s)
kernels = [
    ("Level sums", "SumLevelsNeon", ("stats::SumLevelsNeon", r"uadalp|vpadal", 32),
     [("stats::SumLevelsPlain", r"ldrb", 1)]),
    ("Product sums", "ProductSumNeon", ("stats::ProductSumNeon", r"umull|vmull", 16),
     [("stats::ProductSumPlain", r"ldrb", 1)]),
    ("Lowered product sums", "LoweredProductSumNeon",
     ("stats::LoweredProductSumNeon", r"tbx|vtbx", 16),
     [("stats::LoweredProductSumPlain", r"fdiv|vdiv", 1)]),
    ("Row-pair sums", "SumRowPairsNeon",
     (r"antifake::(SumRowPairsNeon|\(anonymous namespace\)::AddSteps)", r"ld2|vld2", 32),
     [("antifake::SumRowPairsPlain", r"ldrb", 1)]),
    ("Ratio sums", "SumRatiosAboveNeon", (r"neon::SegmentPacker::Pack|SumRatiosBySegments<.*neon",
                                          r"cmhi|vcgt & fdiv|vdiv", 8),
     [("fiq::SumRatiosAbovePlain", r"fdiv|vdiv", 1)]),
    ("Bayer split (cells)", "SplitRegionNeon", ("bayer::SplitRegionNeon", r"ld2|vld2", 16),
     [("bayer::SplitRegionPlain", r"st(u)?rb", 1)]),
    ("Green-only smoothing (targets)", "SmoothGreenOnlyNeon",
     (r"bayer::(SmoothGreenOnlyNeon|\(anonymous namespace\)::SmoothRow)", r"st2|vst2", 16),
     [("bayer::SmoothGreenOnlyPlain", r"st(u)?rb", 2)]),
    ("Blue-only smoothing (cells)", "SmoothBlueOnlyNeon",
     (r"bayer::(SmoothBlueOnlyNeon|\(anonymous namespace\)::FillCellRow)", r"st2|vst2", 16),
     [("bayer::SmoothBlueOnlyPlain", r"st(u)?rb", 1)]),
    ("Table reader (pixels)", "BilinearTableNeon", ("ortova::BilinearTableNeon", r"tbl|vtbl & qxtn|qmovn", 8),
     [(r"ortova::\(anonymous namespace\)::PlainGroup<false>", r"PlainLevel", 1)]),
]
if arm64:
    kernels.append(
        ("Demosaic (pixels)", "RectifyBilinearNeon", ("ortova::RectifyBilinearNeon", r"fdiv & qxtn", 8),
         [(r"RectifyRow<ortova::sampling::Bilinear, false>", r"fdiv", 1),
          (r"FillRun<ortova::sampling::Bilinear, false>", "ALL", 1)]))

def fmt(v):
    return "?" if v is None else f"{v:.1f}"

rows = []
for label, neon_name, neon, plains in kernels:
    vector = measure(*neon)
    parts = [measure(*p) for p in plains]
    plain = None if any(p is None for p in parts) else sum(parts)
    ratio = "?" if vector is None or plain is None else f"{plain / vector:.1f}x"
    rows.append((label, f"`{neon_name}`", fmt(vector), fmt(plain), ratio))

print(f"| Kernel ({target}) | NEON function | NEON | plain | fewer |")
print("|---|---|---:|---:|---:|")
for r in rows:
    print("| " + " | ".join(r) + " |")
PY
