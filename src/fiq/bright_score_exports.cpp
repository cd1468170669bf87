// SPDX-License-Identifier: MIT
#include "core/region.h"
#include "fiq/bright_score.h"
#include "tarnel.h"

extern "C" {

// Lets C callers score the bright part of a region, answering 0.0f for a null plane or a region
// that fails the frame check.
TARNEL_API float ComputeFingerBrightScore(const uint8_t* image, const uint8_t* ratioImage,
                                          int32_t imageWidth, int32_t imageHeight,
                                          int32_t roiX, int32_t roiY, int32_t roiWidth,
                                          int32_t roiHeight, int32_t percent) noexcept {
  if (image == nullptr || ratioImage == nullptr) return 0.0f;
  const tarnel::core::Region region{roiX, roiY, roiWidth, roiHeight};
  // The scorer is not given the height, so the region must be checked against the frame here.
  if (!tarnel::core::RegionFits(region, imageWidth, imageHeight)) return 0.0f;
  return tarnel::fiq::BrightRegionScore(image, ratioImage, imageWidth, region, percent);
}

}  // extern "C"
