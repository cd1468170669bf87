// SPDX-License-Identifier: MIT
#include "bayer/bayer.h"

namespace tarnel::bayer {

// Needs width and height of at least 4. Targets have an odd row plus column sum and the four
// neighbours read an even one, so working in place never averages an already smoothed value.
void SmoothGreenOnlyPlain(uint8_t* image, int32_t width, int32_t height) noexcept {
  // Height 7 gives 2 pairs, so rows 1 to 4 are smoothed and row 5 keeps its values; height 3 would
  // still give 1 pair and read past the image.
  const int32_t pairs = (height - 4) / 2 + 1;
  const int32_t cells = (width - 4) / 2 + 1;
  const auto p = [&](int32_t r, int32_t c) -> uint8_t& {
    return image[core::PixelOffset(c, r, width)];
  };
  for (int32_t k = 0; k < pairs; ++k) {
    for (int32_t j = 0; j < cells; ++j) {
      p(2 * k + 1, 2 * j + 2) =
          static_cast<uint8_t>((p(2 * k, 2 * j + 2) + p(2 * k + 2, 2 * j + 2) +
                                p(2 * k + 1, 2 * j + 1) + p(2 * k + 1, 2 * j + 3)) /
                               4);
      p(2 * k + 2, 2 * j + 1) =
          static_cast<uint8_t>((p(2 * k + 1, 2 * j + 1) + p(2 * k + 3, 2 * j + 1) +
                                p(2 * k + 2, 2 * j) + p(2 * k + 2, 2 * j + 2)) /
                               4);
    }
  }
}

void SmoothGreenOnly(uint8_t* image, int32_t width, int32_t height) noexcept {
  return TARNEL_DISPATCH(SmoothGreenOnly, image, width, height);
}

void SmoothBlueOnlyPlain(uint8_t* image, int32_t width, int32_t height) noexcept {
  const auto p = [&](int32_t r, int32_t c) -> uint8_t& {
    return image[core::PixelOffset(c, r, width)];
  };
  for (int32_t k = 0; k < height / 2; ++k) {
    for (int32_t j = 0; j < width / 2; ++j) {
      // The bottom-left pixel is the source and is not rewritten; an odd last row or column stays
      // unchanged.
      const uint8_t v = p(2 * k + 1, 2 * j);
      p(2 * k, 2 * j + 1) = v;
      p(2 * k, 2 * j) = v;
      p(2 * k + 1, 2 * j + 1) = v;
    }
  }
}

void SmoothBlueOnly(uint8_t* image, int32_t width, int32_t height) noexcept {
  return TARNEL_DISPATCH(SmoothBlueOnly, image, width, height);
}

}  // namespace tarnel::bayer
