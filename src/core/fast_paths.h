// SPDX-License-Identifier: MIT
// The library's fast paths (SIMD kernels, tables, one-pass sums) each have a
// plain reference that gives the same bits.  Building with
// TARNEL_FORCE_PLAIN sends every call to the plain code, so that the whole
// test suite can run on the references as well as on the fast paths.
#pragma once

namespace tarnel::core {

#if defined(TARNEL_FORCE_PLAIN)
inline constexpr bool kFastPaths = false;
#else
inline constexpr bool kFastPaths = true;
#endif

}  // namespace tarnel::core
