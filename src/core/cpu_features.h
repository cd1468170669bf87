// SPDX-License-Identifier: MIT
// Which vector kernels (x86, ARM) this build has, and which of them the
// running processor runs.
//
// Every kernel with vector variants has one shape.  name.cpp holds the
// plain reference (NamePlain) and the dispatcher (Name); name_x86.cpp holds
// the variants (NameSse2, NameAvx2, and NameAvx512 where one exists) inside
// one `#if defined(TARNEL_X86_KERNELS)`, and so are they declared: a build
// without them has no such names at all.  The dispatcher alone chooses, on
// every call, as TARNEL_DISPATCH (TARNEL_DISPATCH_AVX512) spells it: AVX-512
// where the kernel has it and HasAvx512() says yes, else AVX2 where
// HasAvx2() says yes, else SSE2 (always there on x86-64); the plain code in
// a build without vector kernels (TARNEL_FORCE_PLAIN, or another processor).  Tests and benchmarks
// call each variant by its name.  libortova has the same shape with its own
// switches (ortova_cpu_features.h).
//
// ARM has the same shape: name_arm.cpp holds NameNeon inside one `#if
// defined(TARNEL_ARM_KERNELS)`, and the dispatchers take it where HasNeon()
// says yes, the plain code otherwise.  AArch64 always has NEON.  The 32-bit
// build (armhf) assumes only VFP: its NEON part lies between
// TARNEL_NEON_BEGIN and TARNEL_NEON_END, which compile every function
// between them for NEON, and HasNeon() asks the kernel's hardware
// capabilities on every call.  The rest of the library, and every inline
// function a kernel file shares with it, stays baseline code.  NEON's float
// arithmetic on armhf flushes subnormals to zero: its kernels keep to
// integers and to quotients that cannot be subnormal, and divide in VFP.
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

#if (defined(__aarch64__) || defined(__arm__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(TARNEL_FORCE_PLAIN) && (defined(__aarch64__) || !defined(__clang__) || defined(__ARM_NEON))
#  define TARNEL_ARM_KERNELS 1
#  if defined(__aarch64__) || defined(__clang__)
#    define TARNEL_NEON_BEGIN
#    define TARNEL_NEON_END
#  else
#    define TARNEL_NEON_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"fpu=neon\")")
#    define TARNEL_NEON_END _Pragma("GCC pop_options")
#  endif
#  if defined(__arm__) && !defined(__aarch64__)
#    include <sys/auxv.h>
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
#elif defined(TARNEL_ARM_KERNELS)
// On ARM name##Neon where HasNeon() says yes, else name##Plain.
#  define TARNEL_DISPATCH(name, ...) \
    (::tarnel::core::HasNeon() ? name##Neon(__VA_ARGS__) : name##Plain(__VA_ARGS__))
#  define TARNEL_DISPATCH_AVX512(name, ...) TARNEL_DISPATCH(name, __VA_ARGS__)
#else
#  define TARNEL_DISPATCH(name, ...) name##Plain(__VA_ARGS__)
#  define TARNEL_DISPATCH_AVX512(name, ...) name##Plain(__VA_ARGS__)
#endif

namespace tarnel::core {

#if defined(TARNEL_X86_KERNELS)
// A build may cap the level the dispatchers take (CMake's TARNEL_X86_LEVEL:
// avx2 defines TARNEL_X86_LEVEL_AVX2, sse2 TARNEL_X86_LEVEL_SSE2), so that a
// processor with more times and tests the lower levels at native speed.
#  if defined(TARNEL_X86_LEVEL_SSE2) || defined(TARNEL_X86_LEVEL_AVX2)
inline constexpr bool kX86LevelCapped = true;
#  else
inline constexpr bool kX86LevelCapped = false;
#  endif

// The compiler runtime fills its CPU model once when the program loads: the
// library keeps no state of its own and the check is a load and a test.
inline bool HasAvx2() noexcept {
#  if defined(TARNEL_X86_LEVEL_SSE2)
  return false;
#  else
  return __builtin_cpu_supports("avx2");
#  endif
}

// The runtime also checks that the system saves the 512-bit registers.
inline bool HasAvx512() noexcept {
#  if defined(TARNEL_X86_LEVEL_SSE2) || defined(TARNEL_X86_LEVEL_AVX2)
  return false;
#  else
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vnni");
#  endif
}
#endif

#if defined(TARNEL_ARM_KERNELS)
#  if defined(__aarch64__)
inline constexpr bool HasNeon() noexcept { return true; }
#  else
// The kernel's hardware capabilities, which the C library keeps from the
// program's start: a call and a test, and no state of the library's own.
// 1 << 12 is the kernel's HWCAP_NEON.
inline bool HasNeon() noexcept { return (getauxval(AT_HWCAP) & (1ul << 12)) != 0; }
#  endif
#endif

}  // namespace tarnel::core
