// SPDX-License-Identifier: MIT
// Exact signed integers of 128 bits in 64-bit halves, for the cross products
// of grid coordinates (up to 2^67): the same results on 32-bit and 64-bit
// processors, without a compiler's 128-bit type.
#pragma once

#include <cmath>
#include <cstdint>

namespace ortova {

// Two's complement: the value is hi * 2^64 + lo, hi signed.
struct Wide {
  int64_t hi = 0;
  uint64_t lo = 0;
};

// The full product of two 64-bit integers.
inline Wide WideProduct(int64_t a, int64_t b) {
  const bool negative = (a < 0) != (b < 0);
  // Magnitudes as unsigned, INT64_MIN included.
  const uint64_t ua = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  const uint64_t ub = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
  const uint64_t a0 = ua & 0xffffffffu, a1 = ua >> 32;
  const uint64_t b0 = ub & 0xffffffffu, b1 = ub >> 32;
  const uint64_t low = a0 * b0;
  const uint64_t mid1 = a1 * b0;
  const uint64_t mid2 = a0 * b1;
  const uint64_t high = a1 * b1;
  // The middle column with the carries out of the low one.
  const uint64_t middle = (low >> 32) + (mid1 & 0xffffffffu) + (mid2 & 0xffffffffu);
  uint64_t lo = (low & 0xffffffffu) | (middle << 32);
  uint64_t hi = high + (mid1 >> 32) + (mid2 >> 32) + (middle >> 32);
  if (negative) {
    // Two's complement of hi:lo.
    lo = ~lo + 1;
    hi = ~hi + (lo == 0 ? 1 : 0);
  }
  return Wide{static_cast<int64_t>(hi), lo};
}

inline Wide WideDifference(Wide a, Wide b) {
  const uint64_t lo = a.lo - b.lo;
  const uint64_t borrow = a.lo < b.lo ? 1 : 0;
  const uint64_t hi = static_cast<uint64_t>(a.hi) - static_cast<uint64_t>(b.hi) - borrow;
  return Wide{static_cast<int64_t>(hi), lo};
}

// -1, 0 or 1.
inline int WideSign(Wide a) {
  if (a.hi < 0) return -1;
  return (a.hi > 0 || a.lo != 0) ? 1 : 0;
}

// The nearest double, ties to even, as converting a 128-bit integer does.
inline double WideToDouble(Wide a) {
  const bool negative = a.hi < 0;
  uint64_t hi = static_cast<uint64_t>(a.hi);
  uint64_t lo = a.lo;
  if (negative) {
    lo = ~lo + 1;
    hi = ~hi + (lo == 0 ? 1 : 0);
  }
  double magnitude = 0.0;
  if (hi == 0) {
    magnitude = static_cast<double>(lo);  // one rounding, of 64 bits
  } else {
    // The top 64 bits, every bit shifted out kept as one sticky bit: the
    // rounding to 53 bits then sees the same above, below or at half.
    int shift = 64;
    while ((hi >> (shift - 1)) == 0) --shift;  // hi has `shift` significant bits
    const uint64_t top = (hi << (64 - shift)) | (shift == 64 ? 0 : lo >> shift);
    const uint64_t lost = shift == 64 ? lo : lo << (64 - shift);
    magnitude = std::ldexp(static_cast<double>(top | (lost != 0 ? 1 : 0)), shift);
  }
  return negative ? -magnitude : magnitude;
}

}  // namespace ortova
