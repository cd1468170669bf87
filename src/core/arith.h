// SPDX-License-Identifier: MIT
// Integer and float helpers shared by every module.  The float helpers are
// the only places that turn floats into integers or take square roots, so
// that every export rounds and guards the same way.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "tarnel.h"

namespace tarnel::core {

// Rounds toward zero to an even value: 7 -> 6, -3 -> -2, -1 -> 0.
constexpr int32_t EvenTowardZero(int32_t v) noexcept { return TARNEL_EVEN(v); }

// Truncates toward zero.  Returns false, leaving *out alone, for NaN and for
// values outside the int32 range, where a plain conversion is undefined.
inline bool TryTruncToInt32(float v, int32_t* out) noexcept {
  // 2^31 is exact in single precision; every float below it truncates into
  // range, and -2^31 itself is representable.
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// The same for a double, for roots that are truncated without first being
// rounded to single precision.
inline bool TryTruncToInt32(double v, int32_t* out) noexcept {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Truncates toward zero, saturating at the int32 limits; NaN gives 0.
inline int32_t TruncToInt32Saturated(float v) noexcept {
  int32_t out = 0;
  if (TryTruncToInt32(v, &out)) return out;
  if (std::isnan(v)) return 0;
  return v > 0.0f ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
}

// Clamps a 64-bit value into the int32 range.
constexpr int32_t SaturateToInt32(int64_t v) noexcept {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Square root of a single-precision value taken in double precision and
// rounded back to single.
inline float SqrtViaDouble(float v) noexcept {
  return static_cast<float>(std::sqrt(static_cast<double>(v)));
}

}  // namespace tarnel::core
