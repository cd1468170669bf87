// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/arith.h"
#include "core/region.h"
#include "core/rotated_corners.h"
#include "tarnel.h"

namespace {

using tarnel::core::Corners;
using tarnel::core::Region;
using tarnel::core::RotatedCorners;

// Checks the integer geometry the library rests on: rotated corner points, float-to-integer
// truncation and the region bounds test. The corner tables run through both the exported call and
// the internal function, which must agree exactly. Later tests push the internal functions to the
// ends of the int32 range, where a plain conversion or sum would overflow. The tests share no
// state and can run in any order.
struct CornerCase {
  int32_t originX, originY, width, height;
  float angle;
  // Corner 0 is the pivot, 1 the end of the width edge, 2 the end of the height edge and 3 the
  // corner opposite the pivot.
  int32_t expected[8];  // x0 y0 x1 y1 x2 y2 x3 y3
};

class RotatedCornersTest : public ::testing::TestWithParam<CornerCase> {};

TEST_P(RotatedCornersTest, ExportAndInternalGiveTheExpectedCorners) {
  const CornerCase& c = GetParam();
  int32_t out[8];
  // No expected value equals this filler, so an output the export fails to write shows up as a
  // mismatch.
  for (int32_t& v : out) v = -12345;
  ComputeRotatingCoordinate(c.originX, c.originY, c.width, c.height, c.angle, &out[0], &out[1],
                            &out[2], &out[3], &out[4], &out[5], &out[6], &out[7]);
  const Corners k = RotatedCorners(c.originX, c.originY, c.width, c.height, c.angle);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[2 * i], c.expected[2 * i]) << "x" << i;
    EXPECT_EQ(out[2 * i + 1], c.expected[2 * i + 1]) << "y" << i;
    EXPECT_EQ(k.x[i], out[2 * i]);
    EXPECT_EQ(k.y[i], out[2 * i + 1]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, RotatedCornersTest,
    ::testing::Values(
        CornerCase{15, 25, 100, 75, 0.0f, {15, 25, 115, 25, 15, 100, 115, 100}},
        // Single-precision phi is not exactly -pi/2: the far row truncates to 99.
        CornerCase{0, 0, 100, 100, 90.0f, {0, 0, 0, 100, -100, 0, -100, 99}},
        CornerCase{0, 0, 100, 100, 45.0f, {0, 0, 70, 70, -70, 70, 0, 141}},
        CornerCase{10, 20, 100, 50, 30.0f, {10, 20, 96, 70, -15, 63, 71, 113}},
        CornerCase{690, 393, 100, 75, 10.0f, {690, 393, 788, 410, 677, 466, 775, 484}},
        CornerCase{690, 488, 100, 50, 10.0f, {690, 488, 788, 505, 682, 537, 779, 554}},
        CornerCase{690, 558, 100, 75, 10.0f, {690, 558, 788, 575, 677, 631, 775, 649}},
        CornerCase{0, 0, 100, 100, -90.0f, {0, 0, 0, -100, 100, 0, 99, -100}},
        CornerCase{5, 5, 0, 0, 33.0f, {5, 5, 5, 5, 5, 5, 5, 5}},
        CornerCase{0, 0, -100, 50, 0.0f, {0, 0, -100, 0, 0, 50, -100, 50}}));

// The sine and cosine of an infinity are NaN, so the three angles must end alike, with each offset
// counting as 0.
TEST(RotatedCorners, NonFiniteAngleLeavesEveryCornerOnThePivot) {
  for (const float angle : {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()}) {
    const Corners k = RotatedCorners(40, -7, 100, 75, angle);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(k.x[i], 40);
      EXPECT_EQ(k.y[i], -7);
    }
  }
}

TEST(RotatedCorners, CornersBeyondTheInt32RangeSaturate) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const Corners k = RotatedCorners(kMax - 10, kMin + 10, kMax, kMax, 0.0f);
  // A wrapped 32-bit sum would give -12 here.
  EXPECT_EQ(k.x[1], kMax);  // origin + width overflows
  EXPECT_EQ(k.x[2], kMax - 10);
  EXPECT_EQ(k.y[2], 9);  // kMin + 10 + (saturated) kMax
  EXPECT_EQ(k.y[0], kMin + 10);
  // A width of 2^31 - 1 converts to 2^31 in single precision, beyond int32.
  const Corners far = RotatedCorners(0, 0, kMax, 1, 0.0f);
  EXPECT_EQ(far.x[1], kMax);
}

TEST(Arith, EvenTowardZeroTruncatesBeforeDoubling) {
  // Halving truncates toward zero, so -3 gives -1 and then -2; flooring would give -4.
  const int32_t cases[][2] = {{7, 6}, {6, 6}, {-3, -2}, {-1, 0}, {0, 0}, {-4, -4}, {1, 0}};
  for (const auto& c : cases) EXPECT_EQ(tarnel::core::EvenTowardZero(c[0]), c[1]) << c[0];
}

TEST(Arith, TruncationGuardsNanAndRange) {
  int32_t out = 77;
  EXPECT_FALSE(tarnel::core::TryTruncToInt32(std::nanf(""), &out));
  EXPECT_FALSE(tarnel::core::TryTruncToInt32(2147483648.0f, &out));
  // This is the next float below -2^31, as floats are 256 apart there.
  EXPECT_FALSE(tarnel::core::TryTruncToInt32(-2147483904.0f, &out));
  EXPECT_FALSE(tarnel::core::TryTruncToInt32(std::numeric_limits<float>::infinity(), &out));
  // A refused conversion must leave the earlier output value in place.
  EXPECT_EQ(out, 77);
  EXPECT_TRUE(tarnel::core::TryTruncToInt32(-2147483648.0f, &out));
  EXPECT_EQ(out, std::numeric_limits<int32_t>::min());
  EXPECT_TRUE(tarnel::core::TryTruncToInt32(-2.9f, &out));
  EXPECT_EQ(out, -2);
  int32_t fromDouble = 5;
  EXPECT_FALSE(tarnel::core::TryTruncToInt32(2147483648.0, &fromDouble));
  EXPECT_FALSE(tarnel::core::TryTruncToInt32(-2147483649.0, &fromDouble));
  EXPECT_FALSE(tarnel::core::TryTruncToInt32(std::nan(""), &fromDouble));
  EXPECT_EQ(fromDouble, 5);
  // Doubles hold fractions at this size, so values strictly between -2^31 - 1 and -2^31 still
  // truncate into range.
  EXPECT_TRUE(tarnel::core::TryTruncToInt32(-2147483648.9, &fromDouble));
  EXPECT_EQ(fromDouble, std::numeric_limits<int32_t>::min());
  // Narrowed to float first, this would round to 69.
  EXPECT_TRUE(tarnel::core::TryTruncToInt32(68.9999965, &fromDouble));
  EXPECT_EQ(fromDouble, 68);
  EXPECT_EQ(tarnel::core::TruncToInt32Saturated(std::nanf("")), 0);
  EXPECT_EQ(tarnel::core::TruncToInt32Saturated(1e20f), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(tarnel::core::TruncToInt32Saturated(-1e20f), std::numeric_limits<int32_t>::min());
}

struct RegionCase {
  Region region;
  bool fits;
};

// Zero and negative sizes pass if the origin is not negative and the end stays within 10 x 8: x 11
// with width -1 ends at 10. In 32 bits, 1 + kMax would wrap negative and seem to fit.
TEST(Region, PlainTestAcceptsExactEdgesAndRefusesOverflowingSums) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const RegionCase cases[] = {
      {{0, 0, 10, 8}, true},       {{0, 0, 11, 8}, false},  {{0, 0, 10, 9}, false},
      {{-1, 0, 1, 1}, false},      {{0, -1, 1, 1}, false},  {{9, 7, 1, 1}, true},
      {{3, 3, 0, 0}, true},        {{3, 3, -5, -5}, true},  {{10, 8, 0, 0}, true},
      {{1, 0, kMax, 1}, false},    {{0, 1, 1, kMax}, false}, {{11, 0, -1, 1}, true},
  };
  for (const RegionCase& c : cases) {
    EXPECT_EQ(tarnel::core::RegionFits(c.region, 10, 8), c.fits)
        << c.region.x << "," << c.region.y << " " << c.region.width << "x" << c.region.height;
  }
}

}  // namespace
