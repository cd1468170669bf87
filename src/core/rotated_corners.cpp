// SPDX-License-Identifier: MIT
#include "core/rotated_corners.h"

#include <cmath>

#include "core/arith.h"

namespace tarnel::core {
namespace {

// origin + trunc(offset): the offset saturates (NaN counts as 0) and so does
// the sum, so no input leads to undefined behaviour.
int32_t Place(int32_t origin, float offset) noexcept {
  return SaturateToInt32(static_cast<int64_t>(origin) + TruncToInt32Saturated(offset));
}

}  // namespace

Corners RotatedCorners(int32_t originX, int32_t originY, int32_t rectWidth, int32_t rectHeight,
                       float angleDegrees) noexcept {
  constexpr float kPi = 3.14159274f;  // 0x40490FDB
  // Each step is a separate single-precision operation; the order matters.
  const float phi = (-angleDegrees * kPi) / 180.0f;
  const float s = static_cast<float>(std::sin(static_cast<double>(phi)));
  const float c = static_cast<float>(std::cos(static_cast<double>(phi)));
  const float w = static_cast<float>(rectWidth);
  const float h = static_cast<float>(rectHeight);

  const float wc = w * c;
  const float ws = w * s;
  const float hs = h * s;
  const float hc = h * c;

  Corners k{};
  k.x[0] = originX;
  k.y[0] = originY;
  k.x[1] = Place(originX, wc);
  k.y[1] = Place(originY, -ws);
  k.x[2] = Place(originX, hs);
  k.y[2] = Place(originY, hc);
  k.x[3] = Place(originX, wc + hs);
  k.y[3] = Place(originY, hc - ws);
  return k;
}

}  // namespace tarnel::core
