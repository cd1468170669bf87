// SPDX-License-Identifier: MIT
#include "antifake/raw_block.h"
#include "core/arith.h"
#include "core/fast_paths.h"

namespace tarnel::antifake {
namespace {

struct ColourSums {
  int64_t greenRed;   // even row, even column
  int64_t red;        // even row, odd column
  int64_t blue;       // odd row, even column
  int64_t greenBlue;  // odd row, odd column
};

// Every statistic but the deviation, which needs the truncated block mean.
BlockStatistics MeansAndRatios(const ColourSums& s, int32_t width, int32_t height) noexcept {
  const int64_t total = s.greenRed + s.red + s.blue + s.greenBlue;
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  BlockStatistics out{};
  out.blockMean = static_cast<float>(total) / w / h;
  out.redMean = static_cast<float>(s.red) * 4.0f / w / h;
  out.blueMean = static_cast<float>(s.blue) * 4.0f / w / h;
  if (s.red > 0) {
    const float red = static_cast<float>(s.red);
    out.greenRedRatio = static_cast<float>(s.greenRed + s.greenBlue) * 0.5f / red;
    out.blueRedRatio = static_cast<float>(s.blue) / red;
  } else {
    out.greenRedRatio = kNoRedRatio;
    out.blueRedRatio = kNoRedRatio;
  }
  return out;
}

// The mean that the deviation is taken about: the stored block mean,
// truncated.  A block without pixels has a NaN mean and needs none.
int64_t TruncatedMean(float blockMean) noexcept {
  int32_t m = 0;
  return core::TryTruncToInt32(blockMean, &m) ? m : 0;
}

// sqrt(D / (w * h - 1)), w * h - 1 formed in 64 bits: an empty block gives
// the root of 0 / -1, a negative zero.
float BlockDeviation(int64_t squaredDeviations, int32_t width, int32_t height) noexcept {
  const int64_t divisor = core::SampleCount(width, height) - 1;
  return core::SqrtViaDouble(static_cast<float>(squaredDeviations) /
                             static_cast<float>(divisor));
}

bool HasPixels(const core::Region& block) noexcept { return block.width > 0 && block.height > 0; }

}  // namespace

BlockStatistics MeasureBlockPlain(const uint8_t* image, int32_t rowStep,
                                  const core::Region& block) noexcept {
  ColourSums s{0, 0, 0, 0};
  const bool any = HasPixels(block);
  for (int32_t r = 0; any && r < block.height; ++r) {
    for (int32_t c = 0; c < block.width; ++c) {
      const int64_t p = image[core::PixelOffset(block.x + c, block.y + r, rowStep)];
      if (r % 2 == 0) {
        (c % 2 == 0 ? s.greenRed : s.red) += p;
      } else {
        (c % 2 == 0 ? s.blue : s.greenBlue) += p;
      }
    }
  }
  BlockStatistics out = MeansAndRatios(s, block.width, block.height);
  const int64_t m = TruncatedMean(out.blockMean);
  int64_t squared = 0;
  for (int32_t r = 0; any && r < block.height; ++r) {
    for (int32_t c = 0; c < block.width; ++c) {
      const int64_t d = image[core::PixelOffset(block.x + c, block.y + r, rowStep)] - m;
      squared += d * d;
    }
  }
  out.blockDeviation = BlockDeviation(squared, block.width, block.height);
  return out;
}

BlockStatistics MeasureBlock(const uint8_t* image, int32_t rowStep,
                             const core::Region& block) noexcept {
  if constexpr (!core::kFastPaths) return MeasureBlockPlain(image, rowStep, block);
  PairSums sums{0, 0, 0, 0, 0};
  if (HasPixels(block)) {
    sums = SumRowPairs(image + core::PixelOffset(block.x, block.y, rowStep), rowStep,
                       static_cast<size_t>(block.width), block.height / 2);
  }
  const ColourSums s{static_cast<int64_t>(sums.greenRed), static_cast<int64_t>(sums.red),
                     static_cast<int64_t>(sums.blue), static_cast<int64_t>(sums.greenBlue)};
  BlockStatistics out = MeansAndRatios(s, block.width, block.height);
  // D = sum p^2 - 2 m T + n m^2, exact in modulo-2^64 arithmetic because D
  // itself fits: n is at most the size of the frame, far below 2^47.
  uint64_t squared = 0;
  if (HasPixels(block)) {
    const uint64_t m = static_cast<uint64_t>(TruncatedMean(out.blockMean));
    const uint64_t n = static_cast<uint64_t>(core::SampleCount(block.width, block.height));
    const uint64_t total = sums.greenRed + sums.red + sums.blue + sums.greenBlue;
    squared = sums.squares - 2 * m * total + n * m * m;
  }
  out.blockDeviation = BlockDeviation(static_cast<int64_t>(squared), block.width, block.height);
  return out;
}

}  // namespace tarnel::antifake
