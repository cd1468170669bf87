// SPDX-License-Identifier: MIT
#include "antifake/raw_block.h"
#include "core/region.h"
#include "tarnel.h"

using tarnel::core::Region;

extern "C" {

// Writes one value per row pair to each curve, so both arrays need room for half the rounded
// height. A refused call returns before any write and leaves them as they were.
TARNEL_API void ComputeAntiCurve(const uint8_t* image, int32_t imageWidth, int32_t imageHeight,
                                 int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight,
                                 float* deviationCurve, float* blueRedCurve) noexcept {
  if (image == nullptr || deviationCurve == nullptr || blueRedCurve == nullptr) return;
  // Rounded first, then tested: roiX = -1 is the block at column 0.
  const Region block = tarnel::core::EvenRegion({roiX, roiY, roiWidth, roiHeight});
  if (!tarnel::core::RegionFits(block, imageWidth, imageHeight)) return;
  // A row pair without columns has no mean.
  if (block.width == 0 && block.height >= 2) return;
  // The image width doubles as the row step, so the frame must hold its rows back to back without
  // padding.
  tarnel::antifake::RowPairCurves(image, imageWidth, block, deviationCurve, blueRedCurve);
}

// All checks come before the first write, so the six results change together or not at all. A
// block without pixels is not turned away here as an empty row pair is in ComputeAntiCurve: its
// sums of 0 give NaN means by 0 / 0, and both ratios become kNoRedRatio.
TARNEL_API void ComputeAntiData(const uint8_t* image, int32_t imageWidth, int32_t imageHeight,
                                int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight,
                                float* blockMean, float* blockDeviation, float* redMean,
                                float* blueMean, float* greenRedRatio,
                                float* blueRedRatio) noexcept {
  if (image == nullptr || blockMean == nullptr || blockDeviation == nullptr ||
      redMean == nullptr || blueMean == nullptr || greenRedRatio == nullptr ||
      blueRedRatio == nullptr) {
    return;
  }
  const Region block = tarnel::core::EvenRegion({roiX, roiY, roiWidth, roiHeight});
  if (!tarnel::core::RegionFits(block, imageWidth, imageHeight)) return;
  const tarnel::antifake::BlockStatistics s =
      tarnel::antifake::MeasureBlock(image, imageWidth, block);
  *blockMean = s.blockMean;
  *redMean = s.redMean;
  *blueMean = s.blueMean;
  *greenRedRatio = s.greenRedRatio;
  *blueRedRatio = s.blueRedRatio;
  *blockDeviation = s.blockDeviation;
}

}  // extern "C"
