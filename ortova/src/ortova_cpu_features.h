// SPDX-License-Identifier: MIT
// Which vector kernels (x86, ARM) this build of libortova has, and which of
// them the running processor runs.  libortova is a component a device may replace,
// so it reads only its own switch, ORTOVA_FORCE_PLAIN, never its host's.
//
// A kernel with vector variants keeps its plain reference (NamePlain) and
// its dispatcher (Name) in name.cpp and its AVX2 variant (NameAvx2, and
// NameAvx512 where one exists) in name_x86.cpp, inside one `#if
// defined(ORTOVA_X86_KERNELS)`, and so are their declarations: a build
// without them has no such names.  The dispatcher alone chooses, on every
// call: the AVX-512 variant where the AVX2 one suits and HasAvx512() says
// yes, the AVX2 variant where Avx2Suits() says yes, the plain code
// otherwise.  Tests call each variant by its name.
//
// The AVX2 part of a file lies between ORTOVA_AVX2_BEGIN and ORTOVA_AVX2_END,
// which compile every function between them for AVX2; an AVX-512 part
// between ORTOVA_AVX512_BEGIN and ORTOVA_AVX512_END, to run only after
// HasAvx512() said yes.  The compilers clear the upper register halves
// (vzeroupper) after such a function's vector work, before it returns or
// calls code built for the baseline; kernels leave that to them.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ORTOVA_FORCE_PLAIN)
#  define ORTOVA_X86_KERNELS 1
#  if defined(__clang__)
#    define ORTOVA_AVX2_BEGIN \
      _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#    define ORTOVA_AVX2_END _Pragma("clang attribute pop")
// clang-format off
#    define ORTOVA_AVX512_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx512f,avx512bw,avx512vl,avx512vbmi,avx512vnni\"))), apply_to = function)")
// clang-format on
#    define ORTOVA_AVX512_END _Pragma("clang attribute pop")
#  else
#    define ORTOVA_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#    define ORTOVA_AVX2_END _Pragma("GCC pop_options")
// clang-format off
#    define ORTOVA_AVX512_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f,avx512bw,avx512vl,avx512vbmi,avx512vnni\")")
// clang-format on
#    define ORTOVA_AVX512_END _Pragma("GCC pop_options")
#  endif
// The small vector helpers are inlined whatever the optimiser's estimate.
#  define ORTOVA_ALWAYS_INLINE [[gnu::always_inline]] inline
#endif

// ARM has the same shape: name_arm.cpp holds NameNeon inside one `#if
// defined(ORTOVA_ARM_KERNELS)`, run where HasNeon() says yes.  AArch64
// always has NEON; on 32-bit ARM (armhf) the kernels lie between
// ORTOVA_NEON_BEGIN and ORTOVA_NEON_END, which compile them for NEON while
// the rest stays baseline code, and HasNeon() asks the kernel's hardware
// capabilities on every call.
#if (defined(__aarch64__) || defined(__arm__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(ORTOVA_FORCE_PLAIN) && (defined(__aarch64__) || !defined(__clang__) || defined(__ARM_NEON))
#  define ORTOVA_ARM_KERNELS 1
#  if defined(__aarch64__) || defined(__clang__)
#    define ORTOVA_NEON_BEGIN
#    define ORTOVA_NEON_END
#  else
#    define ORTOVA_NEON_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"fpu=neon\")")
#    define ORTOVA_NEON_END _Pragma("GCC pop_options")
#  endif
#  if defined(__arm__) && !defined(__aarch64__)
#    include <sys/auxv.h>
#  endif
#  define ORTOVA_ALWAYS_INLINE [[gnu::always_inline]] inline
#endif

namespace ortova {

// A build with ORTOVA_FORCE_PLAIN takes the plain code only (no vector
// kernel, no mapping tables), so that every test can run on it too.
#if defined(ORTOVA_FORCE_PLAIN)
inline constexpr bool kFastPaths = false;
#else
inline constexpr bool kFastPaths = true;
#endif

#if defined(ORTOVA_X86_KERNELS)
// The compiler runtime fills its CPU model once when the program loads.
inline bool HasAvx2() { return __builtin_cpu_supports("avx2"); }

// One AVX-512 level (F, BW, VL, VBMI, VNNI: Ice Lake, Zen 4 and later); the
// runtime also checks that the system saves the 512-bit registers.
inline bool HasAvx512() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vnni");
}
#endif

#if defined(ORTOVA_ARM_KERNELS)
#  if defined(__aarch64__)
inline constexpr bool HasNeon() { return true; }
#  else
// The C library keeps the hardware capabilities from the program's start;
// 1 << 12 is the kernel's HWCAP_NEON.
inline bool HasNeon() { return (getauxval(AT_HWCAP) & (1ul << 12)) != 0; }
#  endif
#endif

}  // namespace ortova
