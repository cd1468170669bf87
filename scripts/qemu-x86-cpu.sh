#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a program of this machine under qemu-x86_64-static on the processor
# model TARNEL_QEMU_CPU (haswell: AVX2; westmere: SSE2 and SSE4, no AVX), so
# that the library's dispatch picks that level's kernels.  The emulator of
# an x86 build whose tests run on another processor model:
#   -DCMAKE_CROSSCOMPILING_EMULATOR=<source>/scripts/qemu-x86-cpu.sh
case "${TARNEL_QEMU_CPU:-}" in
  # Haswell less the features qemu's TCG lacks, which it would warn about on
  # standard error at every start.
  haswell) cpu=Haswell,-pcid,-x2apic,-tsc-deadline,-hle,-rtm,-invpcid ;;
  westmere) cpu=Westmere ;;
  *) echo "$0: set TARNEL_QEMU_CPU to haswell or westmere" >&2; exit 2 ;;
esac
exec qemu-x86_64-static -cpu "$cpu" "$@"
