// SPDX-License-Identifier: MIT
#include <cstdint>

#include "core/arith.h"
#include "stats/histogram.h"

namespace tarnel::stats {
namespace {

// count x factor as a single-precision term.  The product is exact in 64 bits
// for every histogram within the int32 ranges; beyond them it falls back to a
// float product rather than overflow.
float Term(int32_t count, int64_t factor) noexcept {
  int64_t product = 0;
  if (!__builtin_mul_overflow(static_cast<int64_t>(count), factor, &product)) {
    return static_cast<float>(product);
  }
  return static_cast<float>(count) * static_cast<float>(factor);
}

}  // namespace

HistogramInfo AnalyseHistogram(const int32_t* counts, int32_t pixelCount) noexcept {
  int32_t peakLevel = 0;
  int32_t peakCount = 0;
  for (int32_t level = 0; level < kLevels; ++level) {
    if (counts[level] > peakCount) {
      peakCount = counts[level];
      peakLevel = level;
    }
  }

  const int32_t threshold = peakCount / 128;
  int32_t lowLevel = peakLevel;
  for (int32_t level = 0; level <= peakLevel; ++level) {
    if (counts[level] > threshold) {
      lowLevel = level;
      break;
    }
  }
  int32_t highLevel = peakLevel;
  for (int32_t level = kLevels - 1; level >= peakLevel; --level) {
    if (counts[level] > threshold) {
      highLevel = level;
      break;
    }
  }

  // The single-precision sums below are not exact for large counts; their
  // order (ascending levels) is part of the result.
  float levelSum = 0.0f;
  for (int32_t level = 1; level < kLevels; ++level) levelSum += Term(counts[level], level);
  const float meanLevel = pixelCount > 0 ? levelSum / static_cast<float>(pixelCount) : 0.0f;

  const int64_t m = core::TruncToInt32Saturated(meanLevel);
  float squareSum = 0.0f;
  for (int32_t level = 0; level < kLevels; ++level) {
    const int64_t d = level - m;
    squareSum += Term(counts[level], d * d);
  }
  const float deviation =
      pixelCount >= 2 ? core::SqrtViaDouble(squareSum / static_cast<float>(pixelCount - 1)) : 0.0f;

  return {lowLevel, highLevel, peakLevel, meanLevel, deviation};
}

int32_t PeakAtOrAbove(const int32_t* counts, int32_t startLevel) noexcept {
  int32_t globalPeakCount = counts[0];
  for (int32_t level = 1; level < kLevels; ++level) {
    if (counts[level] > globalPeakCount) globalPeakCount = counts[level];
  }
  const int32_t filter = globalPeakCount / 64;

  // The filter bears on the start level alone; any greater count above it
  // wins regardless of the filter.
  int32_t peakLevel = counts[startLevel] > filter ? startLevel : -1;
  int32_t best = counts[startLevel];
  for (int32_t level = startLevel + 1; level < kLevels; ++level) {
    if (counts[level] > best) {
      best = counts[level];
      peakLevel = level;
    }
  }
  return peakLevel;
}

float AverageLevel(const int32_t* counts) noexcept {
  int64_t total = 0;
  int64_t levelSum = 0;
  for (int32_t level = 0; level < kLevels; ++level) {
    total += counts[level];
    levelSum += static_cast<int64_t>(level) * counts[level];
  }
  return static_cast<float>(levelSum) / static_cast<float>(total);
}

}  // namespace tarnel::stats
