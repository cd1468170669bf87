// SPDX-License-Identifier: MIT
#include "stats/level_sum.h"

namespace tarnel::stats {

// The SSE2 and AVX2 kernels also call this for the samples left after their last full vector.
uint64_t SumLevelsPlain(const uint8_t* samples, size_t n) noexcept {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += samples[i];
  return sum;
}

uint64_t SumLevels(const uint8_t* samples, size_t n) noexcept {
  return TARNEL_DISPATCH_AVX512(SumLevels, samples, n);
}

float MeanLevel(const uint8_t* samples, size_t n) noexcept {
  // AverageLevel's arithmetic: both sums are exact integers below 2^63.
  const auto levelSum = static_cast<int64_t>(SumLevels(samples, n));
  const auto total = static_cast<int64_t>(n);
  // Dividing as integers would drop the fraction: samples 10 and 21 must give 31 / 2 = 15.5.
  return static_cast<float>(levelSum) / static_cast<float>(total);
}

}  // namespace tarnel::stats
