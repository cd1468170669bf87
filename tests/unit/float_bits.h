// SPDX-License-Identifier: MIT
// Float comparison by bit pattern, for results whose every bit is fixed.
#pragma once

#include <cstdint>
#include <cstring>

namespace tarnel::test {

inline uint32_t Bits(float v) {
  uint32_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

inline float FromBits(uint32_t b) {
  float v = 0.0f;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

}  // namespace tarnel::test
