// SPDX-License-Identifier: MIT
// Points that random grids never hit: a target point exactly on the
// horizon, frame points exactly halfway between samples.  Expected values
// are worked out by hand or by a brute-force search over the frame's
// samples, written from ortova.h alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ortova.h"
#include "ortova_test_support.h"

namespace {

using ortova_test::Colour;
using ortova_test::ColourAt;
using ortova_test::Handle;
using ortova_test::MakeHandle;

// The trapezoid (0,0) (2,0) (0,2) (4,2) maps the target rows v onto the
// frame with denominator 1 - v / 2 for a target one row high: it vanishes
// exactly at v = 2, a row that lies on the horizon, and is negative past it.
TEST(OrtovaHorizon, APointExactlyOnTheHorizonIsRefused) {
  const Handle h = MakeHandle(16, 16, {0, 0, 2, 0, 0, 2, 4, 2}, 4, 1);
  ASSERT_TRUE(h);
  const struct {
    int32_t u, v;
    int32_t result;
  } cases[] = {
      {0, 2, ORTOVA_ERROR_ARGUMENT}, {3, 2, ORTOVA_ERROR_ARGUMENT},
      {-7, 2, ORTOVA_ERROR_ARGUMENT}, {0, 3, ORTOVA_ERROR_ARGUMENT},
      {0, 1, ORTOVA_OK},             {4, 0, ORTOVA_OK},
  };
  for (const auto& c : cases) {
    int32_t x = -5, y = -5;
    EXPECT_EQ(ortova_get_ori_offset(h.get(), c.u, c.v, &x, &y), c.result) << c.u << ", " << c.v;
    if (c.result != ORTOVA_OK) {
      EXPECT_EQ(x, -5);
      EXPECT_EQ(y, -5);
    }
  }
  // Short of the horizon the target corners still give the grid points.
  const int32_t corners[4][4] = {{0, 0, 0, 0}, {4, 0, 2, 0}, {0, 1, 0, 2}, {4, 1, 4, 2}};
  for (const auto& c : corners) {
    int32_t x = -1, y = -1;
    ASSERT_EQ(ortova_get_ori_offset(h.get(), c[0], c[1], &x, &y), ORTOVA_OK);
    EXPECT_EQ(x, c[2]);
    EXPECT_EQ(y, c[3]);
  }
}

// The nearest sample of a colour to (px, py), by a search over the whole
// frame: smallest squared distance, a tie going to the larger column, then
// the larger row.
int64_t NearestOffset(int32_t width, int32_t height, Colour colour, double px, double py) {
  int64_t best = -1;
  double bestDistance = 0.0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (ColourAt(x, y) != colour) continue;
      const double d = (x - px) * (x - px) + (y - py) * (y - py);
      if (best < 0 || d <= bestDistance) {  // later samples have larger coordinates
        if (best >= 0 && d == bestDistance && x < best % width) continue;
        best = static_cast<int64_t>(y) * width + x;
        bestDistance = d;
      }
    }
  }
  return best;
}

// A target of twice the grid's size puts every second target pixel halfway
// between frame pixels, and every fourth on the centre of a pixel square:
// distances to two or four samples of a colour tie there.
TEST(OrtovaNearest, TiesGoToTheLargerCoordinates) {
  constexpr int32_t kW = 16, kH = 16;
  std::vector<uint8_t> frame(kW * kH);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i);  // distinct
  const Handle h = MakeHandle(kW, kH, {4, 5, 8, 5, 4, 9, 8, 9}, 8, 8, ORTOVA_MODE_NEAREST);
  ASSERT_TRUE(h);
  std::vector<uint8_t> red(64), green(64), blue(64);
  ASSERT_EQ(ortova_image_to_rgb(h.get(), frame.data(), red.data(), green.data(), blue.data()),
            ORTOVA_OK);
  for (int32_t v = 0; v < 8; ++v) {
    for (int32_t u = 0; u < 8; ++u) {
      const double px = 4 + u / 2.0, py = 5 + v / 2.0;
      const size_t i = static_cast<size_t>(v * 8 + u);
      EXPECT_EQ(red[i], frame[NearestOffset(kW, kH, Colour::kRed, px, py)]) << u << ", " << v;
      EXPECT_EQ(green[i], frame[NearestOffset(kW, kH, Colour::kGreen, px, py)]) << u << ", " << v;
      EXPECT_EQ(blue[i], frame[NearestOffset(kW, kH, Colour::kBlue, px, py)]) << u << ", " << v;
    }
  }
}

// Halfway between two pixels the nearest one is the one further right or
// further down: (4.5, 5.5) is pixel (5, 6).
TEST(OrtovaNearest, OffsetsRoundHalvesUp) {
  const Handle h = MakeHandle(16, 16, {4, 5, 8, 5, 4, 9, 8, 9}, 8, 8);
  ASSERT_TRUE(h);
  for (int32_t v = 0; v < 8; ++v) {
    for (int32_t u = 0; u < 8; ++u) {
      int32_t x = -1, y = -1;
      ASSERT_EQ(ortova_get_ori_offset(h.get(), u, v, &x, &y), ORTOVA_OK);
      EXPECT_EQ(x, 4 + (u + 1) / 2) << u << ", " << v;
      EXPECT_EQ(y, 5 + (v + 1) / 2) << u << ", " << v;
    }
  }
}

}  // namespace
