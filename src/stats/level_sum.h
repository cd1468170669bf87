// SPDX-License-Identifier: MIT
// The sum of a plane's levels, and its mean: what AverageLevel reads from
// the plane's histogram, without counting it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cpu_features.h"

namespace tarnel::stats {

// Sum of samples[0 .. n - 1]: the fastest kernel the processor runs.
uint64_t SumLevels(const uint8_t* samples, size_t n) noexcept;

// The reference loop.
uint64_t SumLevelsPlain(const uint8_t* samples, size_t n) noexcept;

// AverageLevel of the histogram of samples[0 .. n - 1], to the bit: the exact
// sum over the exact count, each rounded once to single.  NaN for n == 0.
float MeanLevel(const uint8_t* samples, size_t n) noexcept;

#if defined(TARNEL_X86_KERNELS)
// The same sum 16 (SSE2), 32 (AVX2) or 64 (AVX-512, the tail through a
// masked load) samples at a time by psadbw; the AVX2 kernel only after
// core::HasAvx2() said yes, the AVX-512 one only after core::HasAvx512().
uint64_t SumLevelsSse2(const uint8_t* samples, size_t n) noexcept;
uint64_t SumLevelsAvx2(const uint8_t* samples, size_t n) noexcept;
uint64_t SumLevelsAvx512(const uint8_t* samples, size_t n) noexcept;
#endif

#if defined(TARNEL_ARM_KERNELS)
// The same sum 32 samples a step by pairwise additions; only after
// core::HasNeon() said yes.
uint64_t SumLevelsNeon(const uint8_t* samples, size_t n) noexcept;
#endif

}  // namespace tarnel::stats
