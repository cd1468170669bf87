// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/cpu_features.h"
#include "fiq/bright_score.h"
#include "float_bits.h"
#include "tarnel.h"

namespace {

using tarnel::test::Bits;

// Two frames of exactly width x height bytes with the same geometry.
struct Pair {
  int32_t width;
  int32_t height;
  std::vector<uint8_t> image;
  std::vector<uint8_t> ratio;

  Pair(int32_t w, int32_t h, uint8_t fill = 0)
      : width(w),
        height(h),
        image(static_cast<size_t>(w) * static_cast<size_t>(h), fill),
        ratio(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}
  void Set(int32_t x, int32_t y, int a, int b) {
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    image[i] = static_cast<uint8_t>(a);
    ratio[i] = static_cast<uint8_t>(b);
  }
  float Score(int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight,
              int32_t percent) const {
    return ComputeFingerBrightScore(image.data(), ratio.data(), width, height, roiX, roiY,
                                    roiWidth, roiHeight, percent);
  }
};

// image 10, 20 / 30, 40 and ratioImage 5, 10 / 15, 80 in the bottom-right
// corner of a 5 x 4 frame whose other pixels are 200 / 1.
Pair Corner(int scale = 1) {
  Pair p(5, 4, 200);
  std::fill(p.ratio.begin(), p.ratio.end(), 1);
  p.Set(3, 2, 10, 5 * scale);
  p.Set(4, 2, 20, 10 * scale);
  p.Set(3, 3, 30, 15 * scale);
  p.Set(4, 3, 40, 80 * scale);
  return p;
}

struct PercentCase {
  const char* name;
  int32_t percent;
  uint32_t bits;
};

void PrintTo(const PercentCase& c, std::ostream* os) { *os << c.name; }

class BrightPercentTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(BrightPercentTest, SelectsThePixelsAboveTheLevel) {
  const PercentCase& c = GetParam();
  const float result = Corner().Score(3, 2, 2, 2, c.percent);
  // 0 / 0 gives a NaN whose sign bit the platform chooses.
  if (std::isnan(tarnel::test::FromBits(c.bits))) {
    EXPECT_TRUE(std::isnan(result)) << result;
  } else {
    EXPECT_EQ(Bits(result), c.bits) << result;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Corner, BrightPercentTest,
    ::testing::Values(
        // Target 2, reached at level 20: 30 and 40 count, (0.5 + 2.0) / 2.
        PercentCase{"Half", 50, 0x3fa00000u},
        // Target 0 or less: level 0, all four count, (0.5 + 0.5 + 0.5 + 2) / 4.
        PercentCase{"Zero", 0, 0x3f600000u},
        PercentCase{"Negative", -30, 0x3f600000u},
        PercentCase{"MostNegative", INT_MIN, 0x3f600000u},
        // Target 5 exceeds the 4 pixels: level 0 again.
        PercentCase{"Above100", 125, 0x3f600000u},
        PercentCase{"Largest", INT_MAX, 0x3f600000u},
        // Target 4 x 101 / 100 = 4 is reached at level 40: nothing above it.
        PercentCase{"JustAbove100", 101, 0x7fc00000u},
        PercentCase{"Hundred", 100, 0x7fc00000u}),
    [](const ::testing::TestParamInfo<PercentCase>& info) { return std::string(info.param.name); });

TEST(BrightScore, NoPixelAboveTheLevelIsNaN) {
  const Pair corner = Corner();
  EXPECT_TRUE(std::isnan(corner.Score(3, 2, 2, 2, 100)));
  // Empty regions pass the tests and select nothing.
  EXPECT_TRUE(std::isnan(corner.Score(3, 2, 0, 2, 50)));
  EXPECT_TRUE(std::isnan(corner.Score(3, 2, 2, -1, 0)));
  EXPECT_TRUE(std::isnan(corner.Score(3, 2, -2, -3, 50)));
  // A region of zeros never lies above level 0.
  const Pair zeros(3, 3, 0);
  EXPECT_TRUE(std::isnan(zeros.Score(0, 0, 3, 3, 0)));
}

TEST(BrightScore, SingleLevelRegion) {
  Pair p(3, 2);
  const int ratios[6] = {3, 4, 5, 6, 7, 8};
  for (int i = 0; i < 6; ++i) p.Set(i % 3, i / 3, 7, ratios[i]);
  // Any target from 1 to 6 is reached at level 7 itself.
  EXPECT_TRUE(std::isnan(p.Score(0, 0, 3, 2, 50)));
  EXPECT_TRUE(std::isnan(p.Score(0, 0, 3, 2, 17)));
  // 1 x 6 x 16 / 100 = 0: every pixel counts; 33 / 7 summed in float32 / 6.
  EXPECT_EQ(Bits(p.Score(0, 0, 3, 2, 16)), 0x3f492493u);
  EXPECT_EQ(Bits(p.Score(0, 0, 3, 2, 0)), 0x3f492493u);
}

TEST(BrightScore, TheRatioIsSecondOverFirst) {
  // Doubling ratioImage doubles the result exactly: 2.5.
  EXPECT_EQ(Bits(Corner(2).Score(3, 2, 2, 2, 50)), 0x40200000u);
  // A zero in image is never selected, so nothing divides by it.
  Pair p = Corner();
  p.Set(3, 2, 0, 5);
  EXPECT_EQ(Bits(p.Score(3, 2, 2, 2, 0)), 0x3f800000u);  // (0.5 + 0.5 + 2) / 3
}

TEST(BrightScore, RegionTests) {
  const Pair corner = Corner();
  // Ending exactly at the right and bottom edges is accepted.
  EXPECT_EQ(Bits(corner.Score(3, 2, 2, 2, 50)), 0x3fa00000u);
  EXPECT_EQ(Bits(corner.Score(3, 2, 3, 2, 50)), Bits(0.0f));
  EXPECT_EQ(Bits(corner.Score(3, 2, 2, 3, 50)), Bits(0.0f));
  EXPECT_EQ(Bits(corner.Score(-1, 2, 2, 2, 50)), Bits(0.0f));
  EXPECT_EQ(Bits(corner.Score(3, -1, 2, 2, 50)), Bits(0.0f));
  EXPECT_EQ(Bits(corner.Score(3, 2, INT_MAX, 2, 50)), Bits(0.0f));
  EXPECT_EQ(Bits(ComputeFingerBrightScore(nullptr, corner.ratio.data(), 5, 4, 3, 2, 2, 2, 50)),
            Bits(0.0f));
  EXPECT_EQ(Bits(ComputeFingerBrightScore(corner.image.data(), nullptr, 5, 4, 3, 2, 2, 2, 50)),
            Bits(0.0f));
}

// A 100 x 75 region (large enough for the interleaved histogram count) at
// (30, 20) of a 160 x 120 pair: image (7x + 13y) mod 256, ratioImage
// (3x + 5y + 11) mod 256.  Results worked out in float32, row by row.
TEST(BrightScore, LargeRegionMatchesTheBits) {
  Pair p(160, 120);
  for (int32_t y = 0; y < 120; ++y) {
    for (int32_t x = 0; x < 160; ++x) {
      p.Set(x, y, (7 * x + 13 * y) % 256, (3 * x + 5 * y + 11) % 256);
    }
  }
  EXPECT_EQ(Bits(p.Score(30, 20, 100, 75, 30)), 0x3f599788u);  // level 77
  EXPECT_EQ(Bits(p.Score(30, 20, 100, 75, 75)), 0x3f0cb36bu);  // level 191
}

struct ThresholdCase {
  int64_t pixels;
  int32_t percent;
  int32_t expected;
};

// Counts 1 at levels 10, 20, 30, 40 and 96 at level 50: 100 pixels.
TEST(BrightThreshold, FirstLevelWhoseRunningCountReachesTheTarget) {
  int32_t counts[256] = {};
  counts[10] = counts[20] = counts[30] = counts[40] = 1;
  counts[50] = 96;
  const ThresholdCase cases[] = {
      {100, 0, 0},     {100, 1, 10},   {100, 2, 20},    {100, 4, 40},      {100, 5, 50},
      {100, 100, 50},  {100, 101, 0},  {100, 199, 0},   {100, INT_MAX, 0}, {100, -1, 0},
      {3, 50, 10},     {3, 67, 20},    {3, 133, 30},    {3, 134, 40},
      // Regions far beyond any frame: no overflow, and no level reached.
      {INT64_C(4611686014132420609), 150, 0}, {INT64_C(4611686014132420609), 199, 0},
  };
  for (const ThresholdCase& c : cases) {
    EXPECT_EQ(tarnel::fiq::BrightThreshold(counts, c.pixels, c.percent), c.expected)
        << c.pixels << " pixels, " << c.percent << "%";
  }
}

using tarnel::fiq::RatioSum;
using RatioKernel = RatioSum (*)(const uint8_t*, const uint8_t*, int32_t,
                                 const tarnel::core::Region&, int32_t) noexcept;

// The kernel variants this processor can run, each to match the plain loop.
std::vector<std::pair<const char*, RatioKernel>> RatioKernels() {
  std::vector<std::pair<const char*, RatioKernel>> kernels = {
      {"dispatch", &tarnel::fiq::SumRatiosAbove}};
#if defined(TARNEL_X86_KERNELS)
  kernels.emplace_back("sse2", &tarnel::fiq::SumRatiosAboveSse2);
  if (tarnel::core::HasAvx2()) kernels.emplace_back("avx2", &tarnel::fiq::SumRatiosAboveAvx2);
#endif
#if defined(TARNEL_ARM_KERNELS)
  if (tarnel::core::HasNeon()) kernels.emplace_back("neon", &tarnel::fiq::SumRatiosAboveNeon);
#endif
  return kernels;
}

// Pixels drawn from 0, 1, 254, 255 half of the time (quotients 0, 255 and
// many roundings), uniform otherwise.
std::vector<uint8_t> Awkward(size_t n, std::mt19937* rng) {
  static constexpr uint8_t kEdges[] = {0, 1, 254, 255};
  std::vector<uint8_t> v(n);
  for (uint8_t& p : v) {
    const uint32_t r = (*rng)();
    p = (r & 1) != 0 ? kEdges[(r >> 1) & 3] : static_cast<uint8_t>(r >> 8);
  }
  return v;
}

// The sum is a float sum in a fixed order, so every bit of it must match;
// regions of odd widths and columns end inside the kernels' 8-pixel groups
// and 1024-pixel segments.
TEST(BrightKernels, RatioSumsMatchThePlainLoop) {
  const struct {
    int32_t width, height;
    tarnel::core::Region region;
  } cases[] = {
      {40, 6, {0, 0, 1, 6}},        {40, 6, {3, 1, 7, 5}},       {40, 6, {1, 0, 9, 6}},
      {40, 6, {5, 2, 31, 4}},       {40, 6, {0, 0, 40, 6}},      {1100, 3, {1, 0, 1023, 3}},
      {1100, 3, {0, 0, 1024, 3}},   {1100, 3, {7, 1, 1025, 2}},  {2100, 2, {3, 0, 2049, 2}},
      {1600, 1200, {0, 0, 1600, 1200}}, {1600, 1200, {690, 393, 100, 75}},
  };
  std::mt19937 rng(31);
  for (const auto& c : cases) {
    const size_t n = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
    const std::vector<uint8_t> image = Awkward(n, &rng);
    const std::vector<uint8_t> ratio = Awkward(n, &rng);
    for (const int32_t threshold : {0, 1, 77, 200, 254, 255}) {
      const RatioSum want = tarnel::fiq::SumRatiosAbovePlain(image.data(), ratio.data(), c.width,
                                                             c.region, threshold);
      for (const auto& [name, kernel] : RatioKernels()) {
        const RatioSum got = kernel(image.data(), ratio.data(), c.width, c.region, threshold);
        EXPECT_EQ(Bits(got.sum), Bits(want.sum))
            << name << ", " << c.width << " x " << c.height << ", region " << c.region.x << ", "
            << c.region.y << ", " << c.region.width << " x " << c.region.height << ", level "
            << threshold;
        EXPECT_EQ(got.count, want.count) << name << ", level " << threshold;
      }
    }
  }
}

}  // namespace
