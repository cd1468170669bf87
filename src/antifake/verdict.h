// SPDX-License-Identifier: MIT
// The verdict: the lower and the middle region's blue contrast, each over the
// upper region's, tested against a threshold set.
#pragma once

#include <cstdint>

#include "tarnel.h"

namespace tarnel::antifake {

inline constexpr uint32_t kVerdictBase = TARNEL_VERDICT_FIXED_BITS;          // both tests failed
inline constexpr uint32_t kLowerTestPassed = TARNEL_VERDICT_LOWER_PASSED;    // bit 4
inline constexpr uint32_t kMiddleTestPassed = TARNEL_VERDICT_MIDDLE_PASSED;  // bit 3
static_assert(static_cast<int32_t>(kVerdictBase | kLowerTestPassed | kMiddleTestPassed) ==
              TARNEL_VERDICT_ACCEPTED);

// The verdict code for contrasts (upper, middle, lower).  A NaN quotient
// passes either test: only a comparison that holds fails it.
int32_t VerdictCode(const float (&blueContrast)[3], const ThresholdSet& thresholds) noexcept;

}  // namespace tarnel::antifake
