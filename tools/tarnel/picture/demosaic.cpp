// SPDX-License-Identifier: MIT
#include "picture/demosaic.h"

#include <algorithm>
#include <array>

namespace tarnel_tool {
namespace {

// Turns a mosaic frame into an RGB picture for viewing. A histogram of the samples sets one
// brightness gain, then each output pixel takes, per colour, the mean of the matching samples in
// its 3 x 3 neighbourhood, times that gain. The enum values double as channel offsets in the RGB
// output, so their order matters.
enum Colour { kRed = 0, kGreen = 1, kBlue = 2 };

Colour MosaicColour(int32_t x, int32_t y) {
  const bool evenRow = (y % 2) == 0;
  const bool evenColumn = (x % 2) == 0;
  if (evenRow == evenColumn) return kGreen;
  return evenRow ? kRed : kBlue;
}

// The level below which 99.5 % of the samples lie, at least 1.
int HighLevel(const Frame& frame) {
  std::array<uint64_t, 256> counts{};
  for (uint8_t v : frame.pixels) ++counts[v];
  // With 10000 pixels the limit is 9950, so up to 50 very bright samples cannot hold the gain
  // down.
  const uint64_t limit = frame.pixels.size() - frame.pixels.size() / 200;
  uint64_t running = 0;
  for (int level = 0; level < 256; ++level) {
    running += counts[static_cast<std::size_t>(level)];
    // The minimum of 1 keeps the caller's division defined for a black or empty frame.
    if (running >= limit) return std::max(level, 1);
  }
  return 255;
}

}  // namespace

// A high level of 100 gives a gain of 2.35; a level of 20 would give 11.75 and is held at 8.
ColourPicture DemosaicForViewing(const Frame& frame) {
  ColourPicture picture;
  picture.width = frame.width;
  picture.height = frame.height;
  picture.rgb.assign(frame.pixels.size() * 3, 0);
  // Gain: the high level goes to 235, at most eight times brighter.
  const float gain = std::min(8.0f, 235.0f / static_cast<float>(HighLevel(frame)));
  for (int32_t y = 0; y < frame.height; ++y) {
    for (int32_t x = 0; x < frame.width; ++x) {
      std::array<int, 3> sums{};
      std::array<int, 3> counts{};
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t sx = x + dx;
          const int32_t sy = y + dy;
          // Border pixels average the neighbours that exist.
          if (sx < 0 || sy < 0 || sx >= frame.width || sy >= frame.height) continue;
          const Colour colour = MosaicColour(sx, sy);
          sums[colour] +=
              frame.pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(frame.width) +
                           static_cast<std::size_t>(sx)];
          ++counts[colour];
        }
      }
      const std::size_t out = (static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                               static_cast<std::size_t>(x)) *
                              3;
      for (int colour = 0; colour < 3; ++colour) {
        const std::size_t c = static_cast<std::size_t>(colour);
        // A frame one pixel wide has no red sample, hence the zero case.
        const float mean =
            counts[c] == 0 ? 0.0f : static_cast<float>(sums[c]) / static_cast<float>(counts[c]);
        picture.rgb[out + c] = static_cast<uint8_t>(std::clamp(mean * gain, 0.0f, 255.0f));
      }
    }
  }
  return picture;
}

}  // namespace tarnel_tool
