// SPDX-License-Identifier: MIT
// Fake-finger detection from context to verdict, through the real
// rectification component.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "exact_contrast.h"
#include "ortova.h"
#include "tarnel.h"

namespace {

constexpr int32_t kFrameWidth = 1600;
constexpr int32_t kFrameHeight = 1200;

uint32_t Bits(float v) {
  uint32_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

using Frame = std::vector<uint8_t>;

// Green at (even, even) and (odd, odd), red at (even row, odd column), blue at
// (odd row, even column).
template <typename Level>
Frame Mosaic(Level level) {
  Frame f(static_cast<size_t>(kFrameWidth) * kFrameHeight);
  for (int32_t y = 0; y < kFrameHeight; ++y) {
    for (int32_t x = 0; x < kFrameWidth; ++x) {
      const int colour = (y % 2 == 0) ? (x % 2 == 0 ? 1 : 0) : (x % 2 == 0 ? 2 : 1);
      f[static_cast<size_t>(y) * kFrameWidth + static_cast<size_t>(x)] = level(colour, x, y);
    }
  }
  return f;
}

// colour: 0 red, 1 green, 2 blue.
Frame ConstantMosaic(uint8_t red, uint8_t green, uint8_t blue) {
  return Mosaic([=](int colour, int32_t, int32_t) {
    return colour == 0 ? red : colour == 1 ? green : blue;
  });
}

// Smooth colour gradients with a ripple, so that the planes are not constant.
Frame TexturedMosaic(int phase) {
  return Mosaic([=](int colour, int32_t x, int32_t y) {
    const double ripple = 25.0 * std::sin((x + 3 * y + phase) * 0.05);
    const double base = colour == 0 ? 120.0 + 0.05 * x : colour == 1 ? 90.0 : 60.0 + 0.08 * y;
    return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, base + ripple))));
  });
}

class AntiFakeEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = AntiFake_Init(674, 468);
    ASSERT_NE(ctx_, nullptr) << "libortova made no handle";
  }
  void TearDown() override { AntiFake_Free(ctx_); }

  int32_t Measure(const Frame& f, int32_t reference) {
    return AntiFake_SetImage(ctx_, f.data(), kFrameWidth, kFrameHeight, reference);
  }
  int32_t Verdict(int32_t set = 0) {
    int32_t status = 12345;
    EXPECT_EQ(AntiFake_GetStatus(ctx_, &status, set), 1);
    return status;
  }

  AntiFakeContext* ctx_ = nullptr;
};

// Constant colours rectify to exactly constant planes, so every figure is
// known to the bit.
TEST_F(AntiFakeEndToEnd, ConstantColoursGiveExactMeasurementsAndVerdicts) {
  ASSERT_EQ(Measure(ConstantMosaic(120, 100, 80), 1), 1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Bits(ctx_->refRedMean[k]), 0x42F00000u) << k;   // 120
    EXPECT_EQ(Bits(ctx_->refBlueMean[k]), 0x42A00000u) << k;  // 80
    EXPECT_EQ(ctx_->refBluePeak[k], 80) << k;
  }
  EXPECT_EQ(ctx_->refBlueHighLevel, 80);
  EXPECT_EQ(ctx_->refRedHighLevel, 120);

  // Lower region: 40 - 60 / 6 = 30 per sample against 40 elsewhere; its
  // contrast is 0.75 of the upper one, above the 0.14 bound.
  ASSERT_EQ(Measure(ConstantMosaic(60, 200, 40), 0), 1);
  EXPECT_EQ(Bits(ctx_->blueContrast[0]), 0x41480000u);  // 12.5
  EXPECT_EQ(Bits(ctx_->blueContrast[1]), 0x41480000u);  // 12.5
  EXPECT_EQ(Bits(ctx_->blueContrast[2]), 0x4115FFBAu);  // 70312 / 100 / 75
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Bits(ctx_->redDropRatio[k]), 0x3FAAAAABu) << k;   // 80 / 60
    EXPECT_EQ(Bits(ctx_->blueMeanRatio[k]), 0x402AAAABu) << k;  // 80 / 30
  }
  EXPECT_EQ(ctx_->redHighLevel, 60);
  for (const int32_t set : {0, 1, 2}) EXPECT_EQ(Verdict(set), -17) << set;

  // A strong red lowers the lower region's blue to 40 - 35 = 5: its contrast
  // falls to 0.125 of the upper one and both tests pass.
  ASSERT_EQ(Measure(ConstantMosaic(210, 200, 40), 0), 1);
  EXPECT_EQ(Bits(ctx_->blueContrast[0]), 0x41480000u);
  EXPECT_EQ(Bits(ctx_->blueContrast[2]), 0x3FC7FCB9u);   // 11718 / 100 / 75
  EXPECT_EQ(Bits(ctx_->redDropRatio[0]), 0xBF638E39u);   // 80 / (120 - 210)
  EXPECT_EQ(Bits(ctx_->blueMeanRatio[0]), 0x41800000u);  // 80 / 5
  EXPECT_EQ(Verdict(), -1);
  // The reference survives the comparisons.
  EXPECT_EQ(Bits(ctx_->refRedMean[2]), 0x42F00000u);
}

// A plane's mean from its exact sum, one single-precision division.
float ExactMean(const std::vector<uint8_t>& plane) {
  uint64_t sum = 0;
  for (const uint8_t v : plane) sum += v;
  return static_cast<float>(sum) / static_cast<float>(plane.size());
}

// A caller that sets up its own handles as the context documents its regions
// rectifies the same planes, so the context's figures can be recomputed from
// them, here by exact sums rather than by the library's measures.
TEST_F(AntiFakeEndToEnd, TexturedFramesMatchAHandSetUpRectification) {
  const Frame reference = TexturedMosaic(0), current = TexturedMosaic(17);
  ASSERT_EQ(Measure(reference, 1), 1);
  ASSERT_EQ(Measure(current, 0), 1);

  for (int k = 0; k < 3; ++k) {
    const TarnelRegionRect r = ctx_->regionRect[k];
    int32_t c[8];
    ComputeRotatingCoordinate(r.x, r.y, r.width, r.height, ctx_->rotationAngle, &c[0], &c[1], &c[2],
                              &c[3], &c[4], &c[5], &c[6], &c[7]);
    ortova_rectifier* h = nullptr;
    ortova_init(&h);
    ASSERT_NE(h, nullptr);
    ortova_quality(h, 0);
    ortova_size_origin(h, kFrameWidth, kFrameHeight);
    ortova_grid(h, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    ortova_size_target(h, r.width, r.height);
    const size_t n = static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
    std::vector<uint8_t> refRed(n), refGreen(n), refBlue(n), red(n), green(n), blue(n);
    ortova_image_to_rgb(h, reference.data(), refRed.data(), refGreen.data(), refBlue.data());
    ortova_image_to_rgb(h, current.data(), red.data(), green.data(), blue.data());
    ortova_free(h);

    EXPECT_EQ(0, std::memcmp(ctx_->refBluePlanes[k], refBlue.data(), n)) << k;
    const float refBlueMean = ExactMean(refBlue), refRedMean = ExactMean(refRed);
    const float redMean = ExactMean(red);
    EXPECT_EQ(Bits(ctx_->refBlueMean[k]), Bits(refBlueMean)) << k;
    EXPECT_EQ(Bits(ctx_->refRedMean[k]), Bits(refRedMean)) << k;
    EXPECT_EQ(Bits(ctx_->blueMeanRatio[k]),
              Bits(refBlueMean / (ExactMean(blue) - redMean / ctx_->redSubtractDivisor)))
        << k;

    const float contrast =
        ExactContrast(refBlue.data(), blue, k < 2 ? nullptr : &red, r.width, r.height);
    EXPECT_EQ(Bits(ctx_->blueContrast[k]), Bits(contrast)) << k;
    EXPECT_GT(contrast, 0.0f) << k;
    const float drop = refBlueMean / (refRedMean - redMean);
    EXPECT_EQ(Bits(ctx_->redDropRatio[k]), Bits(drop)) << k;
  }
}

TEST_F(AntiFakeEndToEnd, SameFrameTwiceGivesAnInfiniteRedDropRatio) {
  const Frame f = ConstantMosaic(120, 100, 80);
  ASSERT_EQ(Measure(f, 1), 1);
  ASSERT_EQ(Measure(f, 0), 1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Bits(ctx_->redDropRatio[k]), 0x7F800000u) << k;
  // 80 x (80 - 20) against 80 x 80: 0.75 of the upper contrast, so the lower test fails.
  EXPECT_EQ(Verdict(), -17);
}

}  // namespace
