// SPDX-License-Identifier: MIT
#include "picture/demosaic.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tarnel_app {
namespace {

enum Colour { kRed = 0, kGreen = 1, kBlue = 2 };

// A colour has at most five samples among a pixel and its neighbours (green
// at a green pixel); counts up to nine keep the tables general.
constexpr int kMaxCount = 9;

Colour MosaicColour(int32_t x, int32_t y) {
  const bool evenRow = (y % 2) == 0;
  const bool evenColumn = (x % 2) == 0;
  if (evenRow == evenColumn) return kGreen;
  return evenRow ? kRed : kBlue;
}

// The level below which 99.5 % of the samples lie, at least 1.
int HighLevel(const Frame& frame) {
  // Four tables, so that runs of one level (a dark background) do not wait
  // on one counter.
  std::array<std::array<uint64_t, 256>, 4> partial{};
  const PixelBuffer& pixels = frame.pixels;
  std::size_t i = 0;
  for (; i + 4 <= pixels.size(); i += 4) {
    ++partial[0][pixels[i]];
    ++partial[1][pixels[i + 1]];
    ++partial[2][pixels[i + 2]];
    ++partial[3][pixels[i + 3]];
  }
  for (; i < pixels.size(); ++i) ++partial[0][pixels[i]];
  std::array<uint64_t, 256> counts{};
  for (std::size_t v = 0; v < 256; ++v) {
    counts[v] = partial[0][v] + partial[1][v] + partial[2][v] + partial[3][v];
  }
  const uint64_t limit = frame.pixels.size() - frame.pixels.size() / 200;
  uint64_t running = 0;
  for (int level = 0; level < 256; ++level) {
    running += counts[static_cast<std::size_t>(level)];
    if (running >= limit) return std::max(level, 1);
  }
  return 255;
}

float ViewingGain(const Frame& frame) {
  // The high level goes to 235, at most eight times brighter.
  return std::min(8.0f, 235.0f / static_cast<float>(HighLevel(frame)));
}

// The one rule for a level: the mean of count samples summing to sum.
uint8_t Level(int sum, int count, float gain) {
  const float mean = count == 0 ? 0.0f : static_cast<float>(sum) / static_cast<float>(count);
  return static_cast<uint8_t>(std::clamp(mean * gain, 0.0f, 255.0f));
}

// Level(sum, count, gain) for every count and sum, so that a pixel costs
// sums and lookups only.
class LevelTables {
 public:
  explicit LevelTables(float gain) {
    for (int count = 0; count <= kMaxCount; ++count) {
      offsets_[static_cast<std::size_t>(count)] = levels_.size();
      for (int sum = 0; sum <= 255 * count; ++sum) levels_.push_back(Level(sum, count, gain));
    }
  }
  // The levels of count samples, indexed by their sum.
  const uint8_t* ForCount(int count) const {
    return levels_.data() + offsets_[static_cast<std::size_t>(count)];
  }

 private:
  std::vector<uint8_t> levels_;
  std::array<std::size_t, kMaxCount + 1> offsets_{};
};

// The sums and counts of each colour's samples in the pixel's neighbourhood
// inside the frame.
struct Neighbourhood {
  std::array<int, 3> sums{};
  std::array<int, 3> counts{};
};

Neighbourhood Gather(const Frame& frame, int32_t x, int32_t y) {
  Neighbourhood n;
  for (int32_t dy = -1; dy <= 1; ++dy) {
    for (int32_t dx = -1; dx <= 1; ++dx) {
      const int32_t sx = x + dx;
      const int32_t sy = y + dy;
      if (sx < 0 || sy < 0 || sx >= frame.width || sy >= frame.height) continue;
      const Colour colour = MosaicColour(sx, sy);
      n.sums[colour] +=
          frame.pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(frame.width) +
                       static_cast<std::size_t>(sx)];
      ++n.counts[colour];
    }
  }
  return n;
}

uint32_t Word(uint8_t red, uint8_t green, uint8_t blue) {
  return (uint32_t{red} << 16) | (uint32_t{green} << 8) | uint32_t{blue};
}

// One row strictly inside the frame's border: columns 1 ... width - 2, in
// pairs of the row's two colours.  On an even row red pixels (odd columns)
// alternate with green ones, whose red neighbours are beside them and blue
// ones above and below; on an odd row green (odd columns) with blue.
void InteriorRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, int32_t y,
                 int32_t width, const LevelTables& tables, uint32_t* out) {
  const uint8_t* one = tables.ForCount(1);
  const uint8_t* two = tables.ForCount(2);
  const uint8_t* four = tables.ForCount(4);
  const uint8_t* five = tables.ForCount(5);
  const auto across = [&](int32_t x) { return row[x - 1] + row[x + 1]; };
  const auto upDown = [&](int32_t x) { return above[x] + below[x]; };
  const auto diagonal = [&](int32_t x) {
    return above[x - 1] + above[x + 1] + below[x - 1] + below[x + 1];
  };
  // A red or blue pixel: its own colour, green around it, the other colour
  // at its corners.
  const auto lone = [&](int32_t x) {
    return std::array<uint8_t, 3>{one[row[x]], four[across(x) + upDown(x)], four[diagonal(x)]};
  };
  // A green pixel: its own and the corners' green, two of each other colour.
  const auto green = [&](int32_t x) {
    return std::array<uint8_t, 3>{two[across(x)], five[row[x] + diagonal(x)], two[upDown(x)]};
  };
  // Even rows: lone and green give red, green, blue as they are; odd rows
  // swap the outer two (blue pixels, red above and below green ones).
  const bool evenRow = y % 2 == 0;
  const auto put = [&](int32_t at, const std::array<uint8_t, 3>& c) {
    out[at] = evenRow ? Word(c[0], c[1], c[2]) : Word(c[2], c[1], c[0]);
  };
  const int32_t last = width - 2;
  int32_t x = 1;
  if (evenRow) {
    for (; x + 1 <= last; x += 2) {
      put(x, lone(x));
      put(x + 1, green(x + 1));
    }
    if (x <= last) put(x, lone(x));
  } else {
    for (; x + 1 <= last; x += 2) {
      put(x, green(x));
      put(x + 1, lone(x + 1));
    }
    if (x <= last) put(x, green(x));
  }
}

}  // namespace

ColourPicture DemosaicForViewing(const Frame& frame) {
  ColourPicture picture;
  picture.width = frame.width;
  picture.height = frame.height;
  picture.rgb.assign(frame.pixels.size() * 3, 0);
  const float gain = ViewingGain(frame);
  for (int32_t y = 0; y < frame.height; ++y) {
    for (int32_t x = 0; x < frame.width; ++x) {
      const Neighbourhood n = Gather(frame, x, y);
      const std::size_t out = (static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                               static_cast<std::size_t>(x)) *
                              3;
      for (std::size_t c = 0; c < 3; ++c)
        picture.rgb[out + c] = Level(n.sums[c], n.counts[c], gain);
    }
  }
  return picture;
}

void DemosaicForViewingInto(const Frame& frame, uint8_t* xrgb, std::ptrdiff_t stride) {
  const LevelTables tables(ViewingGain(frame));
  const auto edgePixel = [&](int32_t x, int32_t y) {
    const Neighbourhood n = Gather(frame, x, y);
    return Word(tables.ForCount(n.counts[0])[n.sums[0]], tables.ForCount(n.counts[1])[n.sums[1]],
                tables.ForCount(n.counts[2])[n.sums[2]]);
  };
  const std::size_t width = static_cast<std::size_t>(frame.width);
  for (int32_t y = 0; y < frame.height; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(xrgb + y * stride);
    if (y == 0 || y == frame.height - 1 || frame.width < 3) {
      for (int32_t x = 0; x < frame.width; ++x) out[x] = edgePixel(x, y);
      continue;
    }
    const uint8_t* row = frame.pixels.data() + static_cast<std::size_t>(y) * width;
    InteriorRow(row - width, row, row + width, y, frame.width, tables, out);
    out[0] = edgePixel(0, y);
    out[frame.width - 1] = edgePixel(frame.width - 1, y);
  }
}

}  // namespace tarnel_app
