// SPDX-License-Identifier: MIT
#include "fiq/window_spread.h"

#include "core/arith.h"

namespace tarnel::fiq {

namespace {

// The header's layout of window k; three quarters are three truncated
// quarters: 3 * (250 / 4) = 186, not 187.
constexpr Window TargetWindow(int k, int32_t targetWidth, int32_t targetHeight) noexcept {
  return {TARNEL_WINDOW_X(k, targetWidth), TARNEL_WINDOW_Y(k, targetHeight), TARNEL_WINDOW_WIDTH(k),
          TARNEL_WINDOW_HEIGHT(k)};
}

// ComputeWindowSpread reads exactly kWindowSamples bytes whatever shape the window has, so a
// changed width or height that alters the area stops the build here instead of leaving a sample
// buffer part filled or overrun.
static_assert(TARNEL_WINDOW_WIDTH(TARNEL_WINDOW_LEFT) * TARNEL_WINDOW_HEIGHT(TARNEL_WINDOW_LEFT) ==
                  kWindowSamples &&
              TARNEL_WINDOW_WIDTH(TARNEL_WINDOW_UPPER) *
                      TARNEL_WINDOW_HEIGHT(TARNEL_WINDOW_UPPER) ==
                  kWindowSamples);

}  // namespace

std::array<Window, TARNEL_WINDOW_COUNT> TargetWindows(int32_t targetWidth,
                                                      int32_t targetHeight) noexcept {
  return {{
      TargetWindow(TARNEL_WINDOW_LEFT, targetWidth, targetHeight),
      TargetWindow(TARNEL_WINDOW_RIGHT, targetWidth, targetHeight),
      TargetWindow(TARNEL_WINDOW_UPPER, targetWidth, targetHeight),
      TargetWindow(TARNEL_WINDOW_LOWER, targetWidth, targetHeight),
  }};
}

// Half the samples at 0 and half at 255 give a sum of 102000, a mean of 127 and squares of
// 13005200, hence about 127.58.
void ComputeWindowSpread(const uint8_t* samples, float* deviation) noexcept {
  // The sums stay below 2^24, so integer sums equal single-precision ones.
  int32_t sum = 0;
  for (int i = 0; i < kWindowSamples; ++i) sum += samples[i];
  // Division drops the fraction, so the squares are taken about a point up to one level below the
  // exact mean.
  const int32_t mean = sum / kWindowSamples;
  int32_t squares = 0;
  for (int i = 0; i < kWindowSamples; ++i) {
    const int32_t d = samples[i] - mean;
    squares += d * d;
  }
  *deviation = core::SqrtViaDouble(static_cast<float>(squares) / 799.0f);
}

}  // namespace tarnel::fiq
