// SPDX-License-Identifier: MIT
#include "stats/contrast.h"
#include "tarnel.h"

extern "C" {

// The result is stored on every call, 0.0f for an empty image included, so contrast must point to
// a writable float.
TARNEL_API void ComputeImageContrast(const uint8_t* weightImage, const uint8_t* image,
                                     int32_t imageWidth, int32_t imageHeight,
                                     float* contrast) noexcept {
  *contrast = tarnel::stats::PlaneContrast(weightImage, image, imageWidth, imageHeight);
}

// A subtractDivisor of 0 makes every quotient NaN or infinite; no sample then contributes and the
// result is 0.0f.
TARNEL_API void ComputeImageContrastEx(const uint8_t* weightImage, const uint8_t* image,
                                       const uint8_t* subtractImage, int32_t imageWidth,
                                       int32_t imageHeight, float subtractDivisor,
                                       float* contrast) noexcept {
  *contrast = tarnel::stats::PlaneContrastLowered(weightImage, image, subtractImage, imageWidth,
                                                  imageHeight, subtractDivisor);
}

}  // extern "C"
