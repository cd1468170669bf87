// SPDX-License-Identifier: MIT
#include "bayer/bayer.h"
#include "core/region.h"
#include "tarnel.h"

using tarnel::core::Region;

extern "C" {

TARNEL_API void SplitBayerData(const uint8_t* image, int32_t imageWidth, int32_t imageHeight,
                               int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight,
                               uint8_t* redPlane, uint8_t* greenRedRowPlane,
                               uint8_t* greenBlueRowPlane, uint8_t* bluePlane) noexcept {
  if (image == nullptr || redPlane == nullptr || greenRedRowPlane == nullptr ||
      greenBlueRowPlane == nullptr || bluePlane == nullptr) {
    return;
  }
  // Tested as passed, then rounded: roiX = -1 is refused.  The rounding never
  // enlarges a non-negative value, so the rounded region still fits.
  const Region passed{roiX, roiY, roiWidth, roiHeight};
  if (!tarnel::core::RegionFits(passed, imageWidth, imageHeight)) return;
  // A negative size has no plane size.
  if (roiWidth < 0 || roiHeight < 0) return;
  tarnel::bayer::SplitRegion(image, imageWidth, tarnel::core::EvenRegion(passed),
                             {redPlane, greenRedRowPlane, greenBlueRowPlane, bluePlane});
}

TARNEL_API void BayerSmoothWithGreenOnly(uint8_t* image, int32_t imageWidth,
                                         int32_t imageHeight) noexcept {
  if (imageHeight <= 3 || image == nullptr || imageWidth < 4) return;
  tarnel::bayer::SmoothGreenOnly(image, imageWidth, imageHeight);
}

TARNEL_API void BayerSmoothWithBlueOnly(uint8_t* image, int32_t imageWidth,
                                        int32_t imageHeight) noexcept {
  if (imageHeight <= 0 || image == nullptr || imageWidth <= 0) return;
  tarnel::bayer::SmoothBlueOnly(image, imageWidth, imageHeight);
}

}  // extern "C"
