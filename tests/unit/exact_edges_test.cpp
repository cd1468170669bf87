// SPDX-License-Identifier: MIT
// Inputs that random frames never produce: counts whose sums pass 2^31,
// quotients exactly on a verdict bound, angles whose single-precision
// result differs from a double one, levels at the ends of the range.  The
// expected values are worked out here by exact integer arithmetic or by a
// model of the header's rules, never by the library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "float_bits.h"
#include "tarnel.h"

namespace {

using tarnel::test::Bits;

// ---- Histogram sums beyond int32 -----------------------------------------

struct AverageCase {
  const char* name;
  std::vector<std::pair<int, int32_t>> counts;  // level, count
};

// sum(level x count) and sum(count) exactly, then one division in single
// precision: the header calls both sums exact.
TEST(ExactSums, AverageFromHistogramBeyondInt32) {
  const AverageCase cases[] = {
      // 255 x 10,000,000 = 2,550,000,000 > 2^31 - 1.
      {"level sum past 2^31", {{255, 10000000}, {1, 3}}},
      // 254 x 2^31 - 1 would need 39 bits.
      {"largest counts", {{254, INT32_MAX}, {255, INT32_MAX}, {0, INT32_MAX}}},
  };
  for (const AverageCase& c : cases) {
    int32_t histogram[256] = {};
    int64_t levelSum = 0, total = 0;
    for (const auto& [level, count] : c.counts) {
      histogram[level] = count;
      levelSum += static_cast<int64_t>(level) * count;
      total += count;
    }
    float average = -1.0f;
    ComputeAverageFromHistogram(histogram, &average);
    EXPECT_EQ(Bits(average), Bits(static_cast<float>(levelSum) / static_cast<float>(total)))
        << c.name;
  }
}

// The mean of GetImageInfoFromHistogram sums single-precision terms, each
// the exact 64-bit product rounded once: 3 x (2^24 + 1) = 50,331,651 rounds
// to 50,331,652, while 3 x float(2^24 + 1) would be 50,331,648.
TEST(ExactSums, ImageInfoTermsAreRoundedExactProducts) {
  int32_t histogram[256] = {};
  histogram[3] = (1 << 24) + 1;
  int32_t low = -1, high = -1, peak = -1;
  float mean = -1.0f, deviation = -1.0f;
  GetImageInfoFromHistogram(histogram, (1 << 24) + 1, &low, &high, &peak, &mean, &deviation);
  EXPECT_EQ(Bits(mean), Bits(50331652.0f / 16777217.0f));
  EXPECT_EQ(peak, 3);
  EXPECT_EQ(low, 3);
  EXPECT_EQ(high, 3);
}

// The ends of the level range take part like any other level.
TEST(ImageInfoLevels, LowestAndHighestLevelsAtTheEndsOfTheRange) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int32_t>> counts;
    int32_t low, high, peak;
  } cases[] = {
      {"both ends", {{0, 5}, {255, 5}, {100, 600}}, 0, 255, 100},
      {"top level is the peak", {{255, 9}}, 255, 255, 255},
      // 128 / 128 = 1: counts of 1 do not exceed it, counts of 2 do.
      {"counts at peak / 128", {{0, 1}, {255, 1}, {7, 2}, {200, 2}, {50, 128}}, 7, 200, 50},
  };
  for (const Case& c : cases) {
    int32_t histogram[256] = {};
    int32_t n = 0;
    for (const auto& [level, count] : c.counts) {
      histogram[level] = count;
      n += count;
    }
    int32_t low = -1, high = -1, peak = -1;
    float mean = 0.0f, deviation = 0.0f;
    GetImageInfoFromHistogram(histogram, n, &low, &high, &peak, &mean, &deviation);
    EXPECT_EQ(low, c.low) << c.name;
    EXPECT_EQ(high, c.high) << c.name;
    EXPECT_EQ(peak, c.peak) << c.name;
  }
}

// ---- Contrast: the scaled sum over width, then over height -----------------

// Constant planes: the sum is w h x weight x level, shifted right by 8, then
// divided by the width and by the height in two single-precision steps.  The
// search over sizes and levels must meet sums where one division by w h
// would round differently.
TEST(ContrastScaling, TwoDivisionsInTheirOrder) {
  int differing = 0;
  for (const auto& [w, h] : {std::pair{3, 7}, {7, 3}, {5, 11}, {13, 9}, {31, 3}}) {
    const size_t n = static_cast<size_t>(w * h);
    const std::vector<uint8_t> weight(n, 251);
    for (int level = 1; level < 256; level += 3) {
      const std::vector<uint8_t> image(n, static_cast<uint8_t>(level));
      const uint64_t shifted = (static_cast<uint64_t>(n) * 251 * static_cast<uint64_t>(level)) >> 8;
      const float want =
          static_cast<float>(shifted) / static_cast<float>(w) / static_cast<float>(h);
      const float once = static_cast<float>(shifted) / static_cast<float>(w * h);
      if (Bits(want) != Bits(once)) ++differing;
      float got = -1.0f;
      ComputeImageContrast(weight.data(), image.data(), w, h, &got);
      ASSERT_EQ(Bits(got), Bits(want)) << w << " x " << h << ", level " << level;
    }
  }
  EXPECT_GT(differing, 0);
}

// The start level's count against 1/64 of the global peak count, truncated:
// with the peak at 630 the filter is 9, with 640 it is 10, and only a count
// above it keeps the start level.
TEST(PeakFilterEdge, StartCountAgainstTruncatedSixtyFourth) {
  const struct {
    int32_t globalPeak, startCount, expected;
  } cases[] = {
      {630, 10, 80}, {630, 9, -1}, {640, 10, -1}, {640, 11, 80}, {63, 1, 80}, {64, 1, -1},
  };
  for (const auto& c : cases) {
    int32_t histogram[256] = {};
    histogram[20] = c.globalPeak;  // below the start level
    histogram[80] = c.startCount;
    histogram[81] = c.startCount;  // equal counts above do not win
    int32_t peak = 12345;
    GetPeakFromHistogramWithFilter(histogram, 80, &peak);
    EXPECT_EQ(peak, c.expected) << c.globalPeak << " / " << c.startCount;
  }
}

// ---- Verdict quotients exactly on their bounds ----------------------------

// Contrasts over 100 give quotients that round to the bounds themselves:
// 14 / 100 is 0.14f, 8 / 100 is 0.08f, 1000 / 100 is 10.0f.  Only a quotient
// beyond a bound fails its test.
TEST(VerdictBounds, AQuotientOnItsBoundPasses) {
  constexpr int32_t kBoth = static_cast<int32_t>(0xFFFFFFFFu);
  constexpr int32_t kLowerOnly = static_cast<int32_t>(0xFFFFFFF7u);
  constexpr int32_t kMiddleOnly = static_cast<int32_t>(0xFFFFFFEFu);
  const struct {
    float upper, middle, lower;
    int32_t code;
  } cases[] = {
      {100.0f, 8.0f, 14.0f, kBoth},           // both on the lower bounds
      {100.0f, 1000.0f, 14.0f, kBoth},        // middle on its upper bound
      {100.0f, 8.0f, 15.0f, kMiddleOnly},     // lower just beyond
      {100.0f, 7.0f, 14.0f, kLowerOnly},      // middle below its minimum
      {100.0f, 1001.0f, 0.0f, kLowerOnly},    // middle above its maximum
      {50.0f, 4.0f, 7.0f, kBoth},             // the same quotients over 50
  };
  for (int32_t set = 0; set < 3; ++set) {
    for (const auto& c : cases) {
      AntiFakeContext ctx{};
      ctx.signature = TARNEL_CONTEXT_SIGNATURE;
      ctx.blueContrast[0] = c.upper;
      ctx.blueContrast[1] = c.middle;
      ctx.blueContrast[2] = c.lower;
      int32_t status = 0;
      ASSERT_EQ(AntiFake_GetStatus(&ctx, &status, set), 1);
      EXPECT_EQ(status, c.code) << "set " << set << ": " << c.upper << " " << c.middle << " "
                                << c.lower;
    }
  }
}

// ---- Single-precision angles ---------------------------------------------

// The corners as the header describes them, every step in single precision:
// phi = -angle x pi / 180 (pi as the nearest float), its sine and cosine
// rounded to single, the offsets w cos, -w sin, h sin, h cos and the far
// corner's sums, each truncated and added to the pivot.
struct Corners {
  int32_t v[8];
  bool operator==(const Corners& o) const {
    for (int i = 0; i < 8; ++i) {
      if (v[i] != o.v[i]) return false;
    }
    return true;
  }
};

Corners ModelCorners(int32_t x, int32_t y, int32_t w, int32_t h, float phi) {
  const float s = static_cast<float>(std::sin(static_cast<double>(phi)));
  const float c = static_cast<float>(std::cos(static_cast<double>(phi)));
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const float wc = fw * c, ws = fw * s, hs = fh * s, hc = fh * c;
  auto at = [](int32_t origin, float offset) {
    return origin + static_cast<int32_t>(offset);  // small sizes: no saturation needed
  };
  return {{x, y, at(x, wc), at(y, -ws), at(x, hs), at(y, hc), at(x, wc + hs), at(y, hc - ws)}};
}

float SinglePhi(float angle) {
  const float pi = 3.14159274f;
  return (-angle * pi) / 180.0f;
}

// The same angle in radians worked out in double and rounded once.
float DoublePhi(float angle) {
  return static_cast<float>((-static_cast<double>(angle) * 3.14159274) / 180.0);
}

// Every angle in steps of 1/16 degree over a full turn: the export gives the
// single-precision corners for all of them, and the search finds angles
// where a double-precision angle would give other corners.
TEST(RotatedCornerAngles, SinglePrecisionWhereDoubleDiffers) {
  constexpr int32_t kX = 700, kY = 400, kW = 100000, kH = 75000;
  int differing = 0;
  for (int k = -16 * 180; k <= 16 * 180; ++k) {
    const float angle = static_cast<float>(k) / 16.0f;
    const Corners want = ModelCorners(kX, kY, kW, kH, SinglePhi(angle));
    if (!(want == ModelCorners(kX, kY, kW, kH, DoublePhi(angle)))) ++differing;
    Corners got{};
    ComputeRotatingCoordinate(kX, kY, kW, kH, angle, &got.v[0], &got.v[1], &got.v[2], &got.v[3],
                              &got.v[4], &got.v[5], &got.v[6], &got.v[7]);
    ASSERT_TRUE(got == want) << "angle " << angle;
  }
  // The search must reach the case it is for.
  EXPECT_GT(differing, 20);
}

}  // namespace
