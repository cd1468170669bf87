// SPDX-License-Identifier: MIT
#include "stats/contrast.h"
#include "tarnel.h"

extern "C" {

TARNEL_API void ComputeImageContrast(const uint8_t* weightImage, const uint8_t* image,
                                     int32_t imageWidth, int32_t imageHeight,
                                     float* contrast) noexcept {
  // As everywhere else a side of 0 or less is refused: two negative sides
  // would give a positive sample count and read past the planes.
  if (imageWidth <= 0 || imageHeight <= 0) return;
  *contrast = tarnel::stats::PlaneContrast(weightImage, image, imageWidth, imageHeight);
}

TARNEL_API void ComputeImageContrastEx(const uint8_t* weightImage, const uint8_t* image,
                                       const uint8_t* subtractImage, int32_t imageWidth,
                                       int32_t imageHeight, float subtractDivisor,
                                       float* contrast) noexcept {
  if (imageWidth <= 0 || imageHeight <= 0) return;
  *contrast = tarnel::stats::PlaneContrastLowered(weightImage, image, subtractImage, imageWidth,
                                                  imageHeight, subtractDivisor);
}

}  // extern "C"
