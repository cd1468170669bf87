// SPDX-License-Identifier: MIT
#include "fiq/window_spread.h"

#include "core/arith.h"

namespace tarnel::fiq {

std::array<Window, 4> TargetWindows(int32_t targetWidth, int32_t targetHeight) noexcept {
  // Three quarters are three truncated quarters: 3 * (250 / 4) = 186, not 187.
  const int32_t quarterW = targetWidth / 4;
  const int32_t halfW = targetWidth / 2;
  const int32_t quarterH = targetHeight / 4;
  const int32_t halfH = targetHeight / 2;
  return {{
      {quarterW - 20, halfH - 10, 40, 20},
      {3 * quarterW - 20, halfH - 10, 40, 20},
      {halfW - 10, quarterH - 20, 20, 40},
      {halfW - 10, 3 * quarterH - 20, 20, 40},
  }};
}

void ComputeWindowSpread(const uint8_t* samples, float* deviation) noexcept {
  // The sums stay below 2^24, so integer sums equal single-precision ones.
  int32_t sum = 0;
  for (int i = 0; i < kWindowSamples; ++i) sum += samples[i];
  const int32_t mean = sum / kWindowSamples;
  int32_t squares = 0;
  for (int i = 0; i < kWindowSamples; ++i) {
    const int32_t d = samples[i] - mean;
    squares += d * d;
  }
  *deviation = core::SqrtViaDouble(static_cast<float>(squares) / 799.0f);
}

}  // namespace tarnel::fiq
