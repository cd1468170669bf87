// SPDX-License-Identifier: MIT
// The verdict: the lower and the middle region's blue contrast, each over the
// upper region's, tested against a threshold set.
#pragma once

#include <cstdint>

#include "tarnel.h"

namespace tarnel::antifake {

inline constexpr uint32_t kVerdictBase = 0xFFFFFFE7u;     // both tests failed
inline constexpr uint32_t kLowerTestPassed = 0x10u;       // bit 4
inline constexpr uint32_t kMiddleTestPassed = 0x08u;      // bit 3

// The verdict code for contrasts (upper, middle, lower).  A NaN quotient
// passes either test: only a comparison that holds fails it.
int32_t VerdictCode(const float (&blueContrast)[3], const ThresholdSet& thresholds) noexcept;

}  // namespace tarnel::antifake
