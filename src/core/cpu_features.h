// SPDX-License-Identifier: MIT
// Which instruction sets the running processor offers, for the kernels that
// have a wider variant.  The answer comes from the compiler runtime's CPU
// model, which it fills once when the program loads: the library keeps no
// state of its own and the check is a load and a test.
#pragma once

#include "core/fast_paths.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARNEL_HAVE_X86_KERNELS 1
// Marks a function compiled for AVX2 whatever the build's baseline; it may
// only run after HasAvx2() said yes.
#define TARNEL_AVX2 __attribute__((target("avx2")))
#else
#define TARNEL_AVX2
#endif

namespace tarnel::core {

// False in a build on the plain code only, so every caller falls back to its
// reference path.
inline bool HasAvx2() noexcept {
#if defined(TARNEL_HAVE_X86_KERNELS)
  if constexpr (!kFastPaths) return false;
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace tarnel::core
