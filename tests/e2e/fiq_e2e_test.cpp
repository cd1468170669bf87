// SPDX-License-Identifier: MIT
// Finger image quality through the shared library, with the rectification
// component of the product.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ortova.h"
#include "tarnel.h"

namespace {

constexpr int32_t kW = 400;
constexpr int32_t kH = 400;
constexpr int32_t kTarget = 250;

// A handle mapping a 250 x 250 target onto the upright square at (x0, y0):
// target (u, v) lands on frame pixel (x0 + u, y0 + v).
ortova_rectifier* UprightHandle(int32_t x0, int32_t y0) {
  ortova_rectifier* h = nullptr;
  ortova_init(&h);
  if (h == nullptr) return nullptr;
  ortova_quality(h, 0);
  ortova_size_origin(h, kW, kH);
  ortova_grid(h, x0, y0, x0 + kTarget, y0, x0, y0 + kTarget, x0 + kTarget, y0 + kTarget);
  ortova_size_target(h, kTarget, kTarget);
  return h;
}

struct Frame {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<size_t>(kW) * kH, 255);
  uint8_t& At(int32_t x, int32_t y) {
    return pixels[static_cast<size_t>(y) * kW + static_cast<size_t>(x)];
  }
};

TEST(FiqEndToEnd, WindowsThroughTheRectifier) {
  const int32_t x0 = 50, y0 = 60;
  ortova_rectifier* h = UprightHandle(x0, y0);
  ASSERT_NE(h, nullptr) << "ortova_init made no handle";
  int32_t sx = -1, sy = -1;
  ortova_get_ori_offset(h, 42, 115, &sx, &sy);
  EXPECT_EQ(sx, x0 + 42);
  EXPECT_EQ(sy, y0 + 115);

  // Each window painted in frame coordinates, halves by column or row
  // parity: left 0/2 (score 1), right flat (0), upper 0/255 by row (127),
  // lower 0/20 (10).  Everything else stays 255.
  Frame f;
  for (int32_t v = 115; v <= 134; ++v) {
    for (int32_t u = 42; u <= 81; ++u) f.At(x0 + u, y0 + v) = (u % 2) ? 0 : 2;
    for (int32_t u = 166; u <= 205; ++u) f.At(x0 + u, y0 + v) = 9;
  }
  for (int32_t u = 115; u <= 134; ++u) {
    for (int32_t v = 42; v <= 81; ++v) f.At(x0 + u, y0 + v) = (v % 2) ? 255 : 0;
    for (int32_t v = 166; v <= 205; ++v) f.At(x0 + u, y0 + v) = (u % 2) ? 20 : 0;
  }
  int32_t scores[4] = {-1, -1, -1, -1};
  EXPECT_EQ(ComputeMainFIQEx(h, f.pixels.data(), kW, kH, kTarget, kTarget, scores), 138);
  EXPECT_EQ(scores[0], 1);
  EXPECT_EQ(scores[1], 0);
  EXPECT_EQ(scores[2], 127);
  EXPECT_EQ(scores[3], 10);
  EXPECT_EQ(ComputeMainFIQEx(h, f.pixels.data(), kW, kH, kTarget, kTarget, nullptr), 0);
  ortova_free(h);
}

// A target square reaching past the frame's top-left corner: every source
// outside it reads a frame pixel, here all of one level.
TEST(FiqEndToEnd, SourcesOutsideTheFrameStayInside) {
  ortova_rectifier* h = UprightHandle(-200, -180);
  ASSERT_NE(h, nullptr) << "ortova_init made no handle";
  const std::vector<uint8_t> flat(static_cast<size_t>(kW) * kH, 77);
  int32_t scores[4] = {-1, -1, -1, -1};
  EXPECT_EQ(ComputeMainFIQEx(h, flat.data(), kW, kH, kTarget, kTarget, scores), 0);
  for (const int32_t s : scores) EXPECT_EQ(s, 0);
  ortova_free(h);
}

TEST(FiqEndToEnd, NullHandle) {
  const std::vector<uint8_t> flat(static_cast<size_t>(kW) * kH, 77);
  int32_t scores[4] = {-1, -1, -1, -1};
  EXPECT_EQ(ComputeMainFIQEx(nullptr, flat.data(), kW, kH, kTarget, kTarget, scores), -1);
  EXPECT_EQ(scores[0], -1);
}

// Every line of a context over 2 x 2 cells alternating 0 and 255 along rows
// and columns reaches its cap.
TEST(FiqEndToEnd, FixedLinesOfAContext) {
  AntiFakeContext* ctx = AntiFake_Init(674, 468);
  ASSERT_NE(ctx, nullptr) << "libortova made no handle";
  const int32_t w = 1600, h = 1200;
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      frame[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = ((x / 2 + y / 2) % 2) ? 255 : 0;
    }
  }
  EXPECT_EQ(ComputeMainFIQ(ctx, frame.data(), w, h), 400);
  int32_t upper = -1, middle = -1, lower = -1;
  EXPECT_EQ(ComputeFingerCenterFIQ(ctx, frame.data(), w, h, &upper, &middle, &lower), 1);
  EXPECT_EQ(upper, 100);
  EXPECT_EQ(middle, 0);
  EXPECT_EQ(lower, 100);
  AntiFake_Free(ctx);
}

TEST(FiqEndToEnd, LineAndBrightScores) {
  const uint8_t row[8] = {10, 99, 20, 99, 30, 99, 40, 99};
  EXPECT_EQ(ComputeFingerImageScore(row, 8, 1, 0, 0, 8, 1, 50), 12);
  const uint8_t image[4] = {10, 20, 30, 40};
  const uint8_t ratio[4] = {5, 10, 15, 80};
  EXPECT_EQ(ComputeFingerBrightScore(image, ratio, 2, 2, 0, 0, 2, 2, 50), 1.25f);
}

}  // namespace
