// SPDX-License-Identifier: MIT
// Rectified-window quality: four small windows of a rectified finger image,
// each scored by the spread of its grey levels.
#pragma once

#include <array>
#include <cstdint>

#include "tarnel.h"

namespace tarnel::fiq {

inline constexpr int kWindowSamples = TARNEL_WINDOW_SAMPLES;

// A window in target coordinates: its first column and row and its size.
struct Window {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// The left, right, upper and lower windows of a targetWidth x targetHeight
// image, placed on its truncated quarters and halves.  Each holds 800 pixels.
std::array<Window, TARNEL_WINDOW_COUNT> TargetWindows(int32_t targetWidth,
                                                      int32_t targetHeight) noexcept;

// Standard deviation (divisor 799) of 800 samples about their truncated mean,
// in single precision.  0 ... about 127.6.
void ComputeWindowSpread(const uint8_t* samples, float* deviation) noexcept;

}  // namespace tarnel::fiq
