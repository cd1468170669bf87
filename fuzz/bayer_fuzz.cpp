// SPDX-License-Identifier: MIT
// Bayer split and in-place smoothing with fuzzed frames, regions and null
// pointers, each result compared with what the contract describes.
#include <algorithm>
#include <cstring>

#include "fuzz_input.h"
#include "tarnel.h"

using tarnel::fuzz::Buffer;

namespace {

size_t At(int32_t x, int32_t y, int32_t width) {
  return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
}

void Split(tarnel::fuzz::Input& in, const Buffer<uint8_t>& image, int32_t width, int32_t height) {
  const int32_t roiX = in.TakeWide(-3, 100), roiY = in.TakeWide(-3, 100);
  int32_t roiW = in.TakeWide(-3, 100), roiH = in.TakeWide(-3, 100);
  // The planes need (w/2) x (h/2) bytes whether or not the region is taken.
  if (roiW > 0 && roiH > 0 && static_cast<int64_t>(roiW / 2) * (roiH / 2) > 64 * 64) {
    roiW = tarnel::fuzz::FoldSide(roiW, 100);
    roiH = tarnel::fuzz::FoldSide(roiH, 100);
  }
  const uint8_t* imageArg = in.MaybeNull(image.data());
  bool nullPlane[4];
  for (bool& n : nullPlane) n = in.Take<uint8_t>() == 255;

  // Planes of exactly (w/2) x (h/2) bytes of the rounded region, filled once
  // with 0x00 and once with 0xFF: a byte that differs was not written.
  const int32_t cellsW = roiW >= 0 ? roiW / 2 : 0, cellsH = roiH >= 0 ? roiH / 2 : 0;
  // At most 64 x 64 after the fold above; the bound says so to the compiler,
  // which on a 32-bit size_t would otherwise see a product past 2^31.
  const size_t planeBytes =
      std::min(static_cast<size_t>(cellsW) * static_cast<size_t>(cellsH), size_t{64 * 64});
  Buffer<uint8_t> planes[2][4] = {{Buffer<uint8_t>(planeBytes), Buffer<uint8_t>(planeBytes),
                                   Buffer<uint8_t>(planeBytes), Buffer<uint8_t>(planeBytes)},
                                  {Buffer<uint8_t>(planeBytes), Buffer<uint8_t>(planeBytes),
                                   Buffer<uint8_t>(planeBytes), Buffer<uint8_t>(planeBytes)}};
  for (int run = 0; run < 2; ++run) {
    uint8_t* out[4];
    for (int p = 0; p < 4; ++p) {
      std::fill(planes[run][p].begin(), planes[run][p].end(), run == 0 ? 0x00 : 0xFF);
      out[p] = nullPlane[p] ? nullptr : planes[run][p].data();
    }
    SplitBayerData(imageArg, width, height, roiX, roiY, roiW, roiH, out[0], out[1], out[2], out[3]);
  }

  const bool nullArg =
      imageArg == nullptr || nullPlane[0] || nullPlane[1] || nullPlane[2] || nullPlane[3];
  const bool fits = tarnel::fuzz::RegionFits(roiX, roiY, roiW, roiH, width, height);
  const bool done = !nullArg && fits && roiW >= 0 && roiH >= 0;
  // Mosaic offsets of red, green in red rows, green in blue rows, blue.
  const int32_t dx[4] = {1, 0, 1, 0}, dy[4] = {0, 0, 1, 1};
  const int32_t x0 = (roiX / 2) * 2, y0 = (roiY / 2) * 2;
  for (int p = 0; p < 4 && planeBytes > 0; ++p) {
    for (int32_t k = 0; k < cellsH; ++k) {
      for (int32_t j = 0; j < cellsW; ++j) {
        const size_t i = static_cast<size_t>(k) * static_cast<size_t>(cellsW) + j;
        if (done) {
          const uint8_t expected = image[At(x0 + 2 * j + dx[p], y0 + 2 * k + dy[p], width)];
          TARNEL_FUZZ_CHECK(planes[0][p][i] == expected && planes[1][p][i] == expected);
        } else {
          TARNEL_FUZZ_CHECK(planes[0][p][i] == 0x00 && planes[1][p][i] == 0xFF);
        }
      }
    }
  }
}

// Red at (even row, odd column), blue at (odd row, even column): replaced
// when all four neighbours lie in whole cells of the frame.
void ExpectGreenSmoothing(const Buffer<uint8_t>& before, const uint8_t* after, int32_t width,
                          int32_t height) {
  const int32_t cellW = (width / 2) * 2, cellH = (height / 2) * 2;
  const bool smooths = width > 3 && height > 3;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const bool redOrBlue = (y % 2 == 0) != (x % 2 == 0);
      const bool inside = y >= 1 && x >= 1 && y + 1 < cellH && x + 1 < cellW;
      uint8_t expected = before[At(x, y, width)];
      if (smooths && redOrBlue && inside) {
        const int sum = before[At(x, y - 1, width)] + before[At(x, y + 1, width)] +
                        before[At(x - 1, y, width)] + before[At(x + 1, y, width)];
        expected = static_cast<uint8_t>(sum / 4);
      }
      TARNEL_FUZZ_CHECK(after[At(x, y, width)] == expected);
    }
  }
}

// Each whole cell takes its blue pixel; an incomplete row or column stays.
void ExpectBlueSmoothing(const Buffer<uint8_t>& before, const uint8_t* after, int32_t width,
                         int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const bool whole = x < (width / 2) * 2 && y < (height / 2) * 2;
      const uint8_t expected =
          whole ? before[At(x - x % 2, y - y % 2 + 1, width)] : before[At(x, y, width)];
      TARNEL_FUZZ_CHECK(after[At(x, y, width)] == expected);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarnel::fuzz::Input in(data, size);
  int32_t width, height;
  in.TakeFrameSize(96, &width, &height);
  const size_t n = tarnel::fuzz::FrameBytes(width, height);
  Buffer<uint8_t> image = in.Pixels(n);
  Split(in, image, width, height);

  Buffer<uint8_t> before(n);
  std::copy(image.begin(), image.end(), before.begin());
  const bool green = in.TakeBool();
  uint8_t* frame = in.MaybeNull(image.data());
  if (green) {
    BayerSmoothWithGreenOnly(frame, width, height);
  } else {
    BayerSmoothWithBlueOnly(frame, width, height);
  }
  if (n == 0) return 0;
  if (frame == nullptr) {
    TARNEL_FUZZ_CHECK(std::equal(image.begin(), image.end(), before.begin()));
  } else if (green) {
    ExpectGreenSmoothing(before, image.data(), width, height);
  } else {
    ExpectBlueSmoothing(before, image.data(), width, height);
  }
  return 0;
}
