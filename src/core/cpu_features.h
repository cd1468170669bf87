// SPDX-License-Identifier: MIT
// Which x86 kernels this build has, and which of them the running processor
// runs.
//
// Every kernel with vector variants has one shape.  name.cpp holds the
// plain reference (NamePlain) and the dispatcher (Name); name_x86.cpp holds
// the variants (NameSse2, NameAvx2, and NameAvx512 where one exists) inside
// one `#if defined(TARNEL_X86_KERNELS)`, and so are they declared: a build
// without them has no such names at all.  The dispatcher alone chooses, on
// every call, as TARNEL_DISPATCH (TARNEL_DISPATCH_AVX512) spells it: AVX-512
// where the kernel has it and HasAvx512() says yes, else AVX2 where
// HasAvx2() says yes, else SSE2 (always there on x86-64); the plain code in
// a build without x86 kernels (TARNEL_FORCE_PLAIN, or another processor).  Tests and benchmarks
// call each variant by its name.  libortova has the same shape with its own
// switches (ortova_cpu_features.h).
//
// SSE2 code is the x86-64 baseline and needs no marking.  The AVX2 part of
// a file lies between TARNEL_AVX2_BEGIN and TARNEL_AVX2_END, which compile
// every function between them for AVX2; it may only run after HasAvx2()
// said yes.  Kernels for AVX-512 lie between TARNEL_AVX512_BEGIN and
// TARNEL_AVX512_END and may only run after HasAvx512() said yes: one level,
// the foundation with byte and word operations (BW), 128/256-bit forms (VL),
// the byte-permute (VBMI) and dot-product (VNNI) instructions, as every
// processor since Ice Lake and Zen 4 has; a processor with less takes the
// AVX2 kernels.  The compilers clear the upper register halves (vzeroupper)
// after such a function's 256-bit work, before it returns or calls code
// built for the baseline; kernels leave that to them.
#pragma once

#include "core/fast_paths.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(TARNEL_FORCE_PLAIN)
#  define TARNEL_X86_KERNELS 1
#  if defined(__clang__)
#    define TARNEL_AVX2_BEGIN \
      _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#    define TARNEL_AVX2_END _Pragma("clang attribute pop")
// clang-format off
#    define TARNEL_AVX512_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx512f,avx512bw,avx512vl,avx512vbmi,avx512vnni\"))), apply_to = function)")
// clang-format on
#    define TARNEL_AVX512_END _Pragma("clang attribute pop")
#  else
#    define TARNEL_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#    define TARNEL_AVX2_END _Pragma("GCC pop_options")
// clang-format off
#    define TARNEL_AVX512_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f,avx512bw,avx512vl,avx512vbmi,avx512vnni\")")
// clang-format on
#    define TARNEL_AVX512_END _Pragma("GCC pop_options")
#  endif
#endif

// The dispatcher's choice, spelled once: name##Avx2 where HasAvx2() says
// yes, else name##Sse2; name##Plain in a build without x86 kernels.
#if defined(TARNEL_X86_KERNELS)
#  define TARNEL_DISPATCH(name, ...) \
    (::tarnel::core::HasAvx2() ? name##Avx2(__VA_ARGS__) : name##Sse2(__VA_ARGS__))
// The same for a kernel that also has name##Avx512, taken where
// HasAvx512() says yes.
#  define TARNEL_DISPATCH_AVX512(name, ...) \
    (::tarnel::core::HasAvx512() ? name##Avx512(__VA_ARGS__) : TARNEL_DISPATCH(name, __VA_ARGS__))
#else
#  define TARNEL_DISPATCH(name, ...) name##Plain(__VA_ARGS__)
#  define TARNEL_DISPATCH_AVX512(name, ...) name##Plain(__VA_ARGS__)
#endif

namespace tarnel::core {

#if defined(TARNEL_X86_KERNELS)
// The compiler runtime fills its CPU model once when the program loads: the
// library keeps no state of its own and the check is a load and a test.
inline bool HasAvx2() noexcept { return __builtin_cpu_supports("avx2"); }

// The runtime also checks that the system saves the 512-bit registers.
inline bool HasAvx512() noexcept {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vnni");
}
#endif

}  // namespace tarnel::core
