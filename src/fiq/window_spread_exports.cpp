// SPDX-License-Identifier: MIT
// Kept apart from the other quality exports: it is the only one that calls
// the rectification component.
#include <cstddef>

#include "core/arith.h"
#include "core/region.h"
#include "fiq/window_spread.h"
#include "rectify/rectifier.h"
#include "tarnel.h"

namespace {

int32_t Clamp(int32_t v, int32_t last) noexcept { return v < 0 ? 0 : (v > last ? last : v); }

}  // namespace

extern "C" {

TARNEL_API int32_t ComputeMainFIQEx(struct ortova_rectifier* rectifier, const uint8_t* image,
                                    int32_t imageWidth, int32_t imageHeight,
                                    int32_t targetWidth, int32_t targetHeight,
                                    int32_t* windowScores) noexcept {
  using tarnel::fiq::kWindowSamples;
  if (rectifier == nullptr) return -1;
  if (image == nullptr || imageWidth <= 0 || imageHeight <= 0) return 0;

  // The source position carries over from one lookup to the next, so a
  // lookup that writes nothing repeats the previous sample's position.
  int32_t sourceX = 0;
  int32_t sourceY = 0;
  uint8_t samples[kWindowSamples];
  float spread[4];
  const std::array<tarnel::fiq::Window, 4> windows =
      tarnel::fiq::TargetWindows(targetWidth, targetHeight);
  for (size_t k = 0; k < windows.size(); ++k) {
    const tarnel::fiq::Window& w = windows[k];
    int i = 0;
    for (int32_t y = w.y; y < w.y + w.height; ++y) {
      for (int32_t x = w.x; x < w.x + w.width; ++x) {
        ortova_get_ori_offset(rectifier, x, y, &sourceX, &sourceY);
        // A source outside the frame reads the nearest frame pixel.
        samples[i++] = image[tarnel::core::PixelOffset(Clamp(sourceX, imageWidth - 1),
                                                       Clamp(sourceY, imageHeight - 1),
                                                       imageWidth)];
      }
    }
    tarnel::fiq::ComputeWindowSpread(samples, &spread[k]);
  }

  if (windowScores == nullptr) return 0;
  int32_t total = 0;
  for (size_t k = 0; k < windows.size(); ++k) {
    windowScores[k] = tarnel::core::TruncToInt32Saturated(spread[k]);
    total += windowScores[k];
  }
  return total;
}

}  // extern "C"
