// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "antifake/raw_block.h"
#include "core/cpu_features.h"
#include "float_bits.h"
#include "tarnel.h"

namespace {

using tarnel::core::Region;
using tarnel::test::Bits;
using tarnel::test::FromBits;

// Written into every output beforehand; no result of these functions has it.
constexpr uint32_t kUntouched = 0x7FA5A5A5;
// ComputeAntiData stores this for both ratios when the red sum is 0, whatever the blue sum. The
// curves have no such default: there a row pair without red gives infinity or NaN.
constexpr uint32_t kNoRed = 0x3BA3D70A;  // 0.005f
// As floats, -0 and 0 compare equal, so telling them apart takes the bit pattern.
constexpr uint32_t kNegativeZero = 0x80000000;

// The functions under test take no separate row step, so rows follow one another without padding
// and pixel (r, c) is pixels[r * width + c].
struct Frame {
  int32_t width;
  int32_t height;
  std::vector<uint8_t> pixels;  // exactly width x height, so ASan sees any overrun
};

// A given seed yields the same pixels on each run, since the standard fixes the output sequence of
// mt19937. The width is widened before the product, so the size is computed in size_t and not in
// int32_t.
Frame RandomFrame(int32_t width, int32_t height, uint32_t seed) {
  Frame f{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
  std::mt19937 rng(seed);
  for (uint8_t& p : f.pixels) p = static_cast<uint8_t>(rng() & 0xFF);
  return f;
}

Frame FilledFrame(int32_t width, int32_t height, uint8_t v) {
  return {width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, v)};
}

// The six outputs of ComputeAntiData as bit patterns, in the order
// blockMean, blockDeviation, redMean, blueMean, greenRedRatio, blueRedRatio.
using DataBits = std::array<uint32_t, 6>;

// The outputs are preset, so a refused call comes back as six kUntouched patterns; the tests
// recognise a refusal by that alone. Bit patterns are returned instead of floats because NaN never
// equals itself and -0 equals 0, which would blur the comparisons.
DataBits RunAntiData(const Frame& f, const Region& roi) {
  std::array<float, 6> out;
  out.fill(FromBits(kUntouched));
  ComputeAntiData(f.pixels.data(), f.width, f.height, roi.x, roi.y, roi.width, roi.height,
                  &out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
  DataBits bits;
  for (size_t i = 0; i < 6; ++i) bits[i] = Bits(out[i]);
  return bits;
}

// One pattern per slot, guard slots included, so that Written can examine the part of each curve
// that should have stayed untouched.
struct CurveBits {
  std::vector<uint32_t> deviation;
  std::vector<uint32_t> blueRed;
};

// Curves with `guard` spare values after `capacity`, all preset to kUntouched.
CurveBits RunAntiCurve(const Frame& f, const Region& roi, size_t capacity, size_t guard = 4) {
  // A write shortly past `capacity` lands in a guard slot, where it raises the count from Written
  // instead of damaging other memory.
  std::vector<float> deviation(capacity + guard, FromBits(kUntouched));
  std::vector<float> blueRed(capacity + guard, FromBits(kUntouched));
  ComputeAntiCurve(f.pixels.data(), f.width, f.height, roi.x, roi.y, roi.width, roi.height,
                   deviation.data(), blueRed.data());
  CurveBits bits;
  for (float v : deviation) bits.deviation.push_back(Bits(v));
  for (float v : blueRed) bits.blueRed.push_back(Bits(v));
  return bits;
}

// Counts the leading slots that were written and fails the running test if a written slot follows
// an untouched one. A result of n therefore means that exactly slots 0 to n - 1 changed; 0 means
// that the call wrote nothing.
size_t Written(const std::vector<uint32_t>& curve) {
  size_t n = 0;
  while (n < curve.size() && curve[n] != kUntouched) ++n;
  for (size_t i = n; i < curve.size(); ++i) EXPECT_EQ(curve[i], kUntouched) << "gap at " << i;
  return n;
}

// Two acceptance flags are needed because a rounded width of 0 with at least one row pair is
// refused by ComputeAntiCurve but measured by ComputeAntiData. `rounded` stays empty only where
// both refuse.
struct SetUpCase {
  const char* name;
  Region roi;
  bool curveAccepted;
  bool dataAccepted;
  Region rounded;  // the block that an accepted call measures
};

// A 10 x 8 frame of random pixels, so that any other block gives other values.
TEST(RawBlockSetUp, RoundsTowardZeroThenTestsTheRoundedBlock) {
  const Frame f = RandomFrame(10, 8, 7);
  // Each coordinate and size is cut to an even number toward zero, and the limits are tested
  // afterwards. So -1 becomes 0 and passes while -2 stays and fails; x 3 with width 8 would end at
  // column 11 of 10, but becomes 2 + 8 = 10 and fits. A start past the frame passes if a negative
  // width brings the end back inside, as in 12 - 4 = 8. An end beyond int32 must be refused, not
  // wrapped to a negative number that would pass.
  const SetUpCase cases[] = {
      {"roiX -1 is column 0", {-1, 0, 6, 4}, true, true, {0, 0, 6, 4}},
      {"roiX -2 is refused", {-2, 0, 6, 4}, false, false, {}},
      {"roiY -1 is row 0", {0, -1, 6, 4}, true, true, {0, 0, 6, 4}},
      {"roiY -2 is refused", {0, -2, 6, 4}, false, false, {}},
      {"odd roiX and roiY move up and left", {3, 3, 4, 4}, true, true, {2, 2, 4, 4}},
      {"odd width and height lose a column and a row", {2, 2, 5, 5}, true, true, {2, 2, 4, 4}},
      {"roiX 3, roiWidth 5 is columns 2 to 5", {3, 1, 5, 4}, true, true, {2, 0, 4, 4}},
      {"roiX 1, roiWidth 10 is columns 0 to 9", {1, 0, 10, 8}, true, true, {0, 0, 10, 8}},
      {"roiX 3, roiWidth 8 fits as x 2", {3, 0, 8, 8}, true, true, {2, 0, 8, 8}},
      {"ends on the right and bottom edges", {4, 6, 6, 2}, true, true, {4, 6, 6, 2}},
      {"odd width ending on the edge", {4, 0, 7, 8}, true, true, {4, 0, 6, 8}},
      {"one cell past the right edge", {4, 0, 8, 8}, false, false, {}},
      {"one cell past the bottom edge", {0, 2, 4, 8}, false, false, {}},
      {"end beyond the int32 range", {2147483646, 0, 4, 4}, false, false, {}},
      {"height of 1 has no row pair", {0, 0, 4, 1}, true, true, {0, 0, 4, 0}},
      {"height of -1 has no row pair", {0, 0, 4, -1}, true, true, {0, 0, 4, 0}},
      {"width of 1 with a row pair", {0, 0, 1, 4}, false, true, {0, 0, 0, 4}},
      {"width of -1 with a row pair", {0, 0, -1, 4}, false, true, {0, 0, 0, 4}},
      {"width and height of 0", {0, 0, 0, 0}, true, true, {0, 0, 0, 0}},
      {"odd negative width rounds toward zero", {4, 0, -3, 4}, true, true, {4, 0, -2, 4}},
      {"negative width starting past the frame", {12, 0, -4, 4}, true, true, {12, 0, -4, 4}},
      {"negative width still tests the start", {-2, 0, -4, 4}, false, false, {}},
  };
  for (const SetUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DataBits data = RunAntiData(f, c.roi);
    if (c.dataAccepted) {
      // The expected values come from the same function, called with the block already rounded;
      // this proves the rounding, while the arithmetic is pinned by the tests with literal bit
      // patterns further down.
      EXPECT_EQ(data, RunAntiData(f, c.rounded));
      for (uint32_t b : data) EXPECT_NE(b, kUntouched);
    } else {
      for (uint32_t b : data) EXPECT_EQ(b, kUntouched);
    }
    // Four slots are enough for any accepted block here, because 8 rows hold at most 4 row pairs.
    const CurveBits curve = RunAntiCurve(f, c.roi, 4);
    if (c.curveAccepted) {
      // A rounded height is even, so the halving is exact; zero or negative heights have no row
      // pair and must leave both curves untouched although the call counts as accepted.
      const size_t pairs = c.rounded.height > 0 ? static_cast<size_t>(c.rounded.height / 2) : 0;
      EXPECT_EQ(Written(curve.deviation), pairs);
      EXPECT_EQ(Written(curve.blueRed), pairs);
      const CurveBits expected = RunAntiCurve(f, c.rounded, 4);
      EXPECT_EQ(curve.deviation, expected.deviation);
      EXPECT_EQ(curve.blueRed, expected.blueRed);
    } else {
      EXPECT_EQ(Written(curve.deviation), 0u);
      EXPECT_EQ(Written(curve.blueRed), 0u);
    }
  }
}

TEST(RawBlockSetUp, NullPointersAreRefusedBeforeAnyWrite) {
  const Frame f = RandomFrame(8, 8, 3);
  // Position 0 stands for the image and 1 to 6 for the outputs in argument order. One pointer is
  // null per round and the rest are valid, so the five or six remaining outputs show whether
  // anything was written before the null was noticed.
  for (int nullAt = 0; nullAt < 7; ++nullAt) {
    std::array<float, 6> out;
    out.fill(FromBits(kUntouched));
    std::array<float*, 6> p;
    for (size_t i = 0; i < 6; ++i) p[i] = nullAt == static_cast<int>(i) + 1 ? nullptr : &out[i];
    ComputeAntiData(nullAt == 0 ? nullptr : f.pixels.data(), 8, 8, 0, 0, 8, 8, p[0], p[1], p[2],
                    p[3], p[4], p[5]);
    for (float v : out) EXPECT_EQ(Bits(v), kUntouched) << "null at " << nullAt;
  }
  float deviation[4], blueRed[4];
  // Position 0 is the image, 1 the deviation curve and 2 the blue/red curve. The array that was
  // replaced by null is checked too, which is harmless because the call never received it.
  for (int nullAt = 0; nullAt < 3; ++nullAt) {
    for (int i = 0; i < 4; ++i) deviation[i] = blueRed[i] = FromBits(kUntouched);
    ComputeAntiCurve(nullAt == 0 ? nullptr : f.pixels.data(), 8, 8, 0, 0, 8, 8,
                     nullAt == 1 ? nullptr : deviation, nullAt == 2 ? nullptr : blueRed);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Bits(deviation[i]), kUntouched) << "null at " << nullAt;
      EXPECT_EQ(Bits(blueRed[i]), kUntouched) << "null at " << nullAt;
    }
  }
}

// 12 x 7 random pixels; the expected values below were computed outside the
// library with every step rounded to single precision.
const uint8_t kSmallFrame[7][12] = {
    {130, 183, 14, 238, 127, 26, 80, 57, 190, 240, 126, 194},
    {52, 127, 6, 110, 208, 143, 93, 199, 81, 36, 71, 227},
    {64, 67, 0, 2, 107, 110, 84, 85, 148, 160, 101, 104},
    {93, 100, 196, 152, 11, 184, 212, 84, 74, 135, 33, 169},
    {154, 1, 173, 33, 158, 181, 156, 246, 161, 94, 246, 241},
    {90, 29, 131, 11, 183, 206, 9, 214, 187, 192, 4, 231},
    {23, 92, 100, 60, 125, 236, 176, 181, 128, 236, 55, 188},
};

// The rows are joined without a gap, giving a row step of 12.
Frame SmallFrame() {
  Frame f{12, 7, {}};
  for (const auto& row : kSmallFrame) f.pixels.insert(f.pixels.end(), row, row + 12);
  return f;
}

// 104 x 102 pixels (7 r^2 + 13 c + 3 r c) mod 256.
Frame FormulaFrame() {
  Frame f{104, 102, std::vector<uint8_t>(104 * 102)};
  for (int r = 0; r < 102; ++r) {
    for (int c = 0; c < 104; ++c) {
      f.pixels[static_cast<size_t>(r * 104 + c)] =
          static_cast<uint8_t>((7 * r * r + 13 * c + 3 * r * c) % 256);
    }
  }
  return f;
}

// Even columns 0, odd columns 255.
Frame StripeFrame(int32_t width, int32_t height) {
  // In each 2 x 2 cell the first row is green, red and the second blue, green. These stripes
  // therefore make all reds 255, all blues 0 and half of the greens 255, which gives a green/red
  // ratio of 127.5 / 255 = 0.5 and a blue/red ratio of 0.
  Frame f{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
  for (size_t i = 0; i < f.pixels.size(); ++i) {
    f.pixels[i] = (i % static_cast<size_t>(width)) % 2 == 0 ? 0 : 255;
  }
  return f;
}

TEST(ComputeAntiData, MatchesSinglePrecisionStepsComputedIndependently) {
  struct Case {
    const char* name;
    Frame frame;
    Region roi;
    DataBits expected;
  };
  // In the stripe case D is 80,000 x 127^2 + 80,000 x 128^2, so the squares are taken about a
  // whole-number mean and not about 127.5. The expected deviation 127.50137 is the root of D /
  // 159,999, the pixel count less one. Changing either step alters the last bits, which is what
  // this comparison of patterns detects.
  const Case cases[] = {
      // Rounded to x 2, y 0, w 8, h 6; the last row is never read.
      {"small random block", SmallFrame(), {3, 1, 9, 7},
       {0x42F6F555, 0x4292B5C4, 0x42F55555, 0x42E7D555, 0x3F8537A7, 0x3F71E9BD}},
      {"100 x 100 block", FormulaFrame(), {2, 2, 100, 100},
       {0x42FF669B, 0x4293506C, 0x43010553, 0x4301212D, 0x3F7AA6FA, 0x3F801BA2}},
      // D = 2,601,040,000 exceeds the int32 range.
      {"400 x 400 stripes", StripeFrame(400, 400), {0, 0, 400, 400},
       {Bits(127.5f), 0x42FF00B4, Bits(255.0f), 0x00000000, Bits(0.5f), 0x00000000}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunAntiData(c.frame, c.roi), c.expected) << c.name;
  }
}

TEST(ComputeAntiCurve, MatchesSinglePrecisionStepsComputedIndependently) {
  {
    // Curves of exactly h / 2 values: ASan catches a write past them.
    const Frame f = SmallFrame();
    // The region 3, 1, 9 x 7 rounds to 2, 0, 8 x 6, hence three row pairs. In the first, the reds
    // are 238 + 26 + 57 + 240 = 561 and the blues 6 + 208 + 93 + 81 = 388; 388 / 561 = 0.69162 is
    // 0x3F310E25.
    std::vector<float> deviation(3), blueRed(3);
    ComputeAntiCurve(f.pixels.data(), 12, 7, 3, 1, 9, 7, deviation.data(), blueRed.data());
    const uint32_t expectedDeviation[] = {0x429F9643, 0x428519FA, 0x4290B15A};
    const uint32_t expectedBlueRed[] = {0x3F310E25, 0x3FB0C30C, 0x3F6BAAFA};
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(Bits(deviation[k]), expectedDeviation[k]) << k;
      EXPECT_EQ(Bits(blueRed[k]), expectedBlueRed[k]) << k;
    }
  }
  {
    const Frame f = FormulaFrame();
    std::vector<float> deviation(50), blueRed(50);
    ComputeAntiCurve(f.pixels.data(), 104, 102, 2, 2, 100, 100, deviation.data(), blueRed.data());
    // Four of the 50 row pairs are spot-checked, the first and the last among them. The deviation
    // at 31 is exactly 74, the root of 5476.
    const struct {
      size_t k;
      uint32_t deviation, blueRed;
    } expected[] = {{0, 0x4291CB5C, 0x3F8A8441},
                    {7, 0x42920A85, 0x3FB16C74},
                    {31, 0x42940000, 0x3F870914},
                    {49, 0x429414C0, 0x3F885E31}};
    for (const auto& e : expected) {
      EXPECT_EQ(Bits(deviation[e.k]), e.deviation) << e.k;
      EXPECT_EQ(Bits(blueRed[e.k]), e.blueRed) << e.k;
    }
  }
  {
    // Q = 2,275,910,000 for one row pair exceeds the int32 range.
    const Frame f = StripeFrame(70000, 2);
    // Q divided by the 140,000 pixels is 16256.5, yet the expected 127.49902 is the root of 16256:
    // the curve takes the root of a quotient without its fraction, unlike blockDeviation. A change
    // that kept the fraction would fail here.
    float deviation = 0.0f, blueRed = 0.0f;
    ComputeAntiCurve(f.pixels.data(), 70000, 2, 0, 0, 70000, 2, &deviation, &blueRed);
    EXPECT_EQ(Bits(deviation), 0x42FEFF7Fu);
    EXPECT_EQ(Bits(blueRed), 0x00000000u);
  }
}

TEST(RawBlock, ConstantAndBlackBlocks) {
  // Equal pixels make the deviation exactly 0 and both ratios exactly 1, at a middle level and at
  // the highest one, so no tolerance is needed.
  for (const uint8_t v : {uint8_t{77}, uint8_t{255}}) {
    const Frame f = FilledFrame(100, 100, v);
    const uint32_t level = Bits(static_cast<float>(v));
    EXPECT_EQ(RunAntiData(f, {0, 0, 100, 100}),
              (DataBits{level, 0x00000000, level, level, Bits(1.0f), Bits(1.0f)}))
        << int{v};
    const CurveBits curve = RunAntiCurve(f, {0, 0, 100, 100}, 50);
    ASSERT_EQ(Written(curve.deviation), 50u);
    for (size_t k = 0; k < 50; ++k) {
      EXPECT_EQ(curve.deviation[k], 0x00000000u) << k;
      EXPECT_EQ(curve.blueRed[k], Bits(1.0f)) << k;
    }
  }
  // All sums are 0 here. ComputeAntiData replaces the ratios by its default, while the curve lets
  // 0 / 0 through as NaN, which is tested with isnan because its sign and payload are not fixed.
  const Frame black = FilledFrame(100, 100, 0);
  EXPECT_EQ(RunAntiData(black, {0, 0, 100, 100}),
            (DataBits{0x00000000, 0x00000000, 0x00000000, 0x00000000, kNoRed, kNoRed}));
  const CurveBits curve = RunAntiCurve(black, {0, 0, 100, 100}, 50);
  ASSERT_EQ(Written(curve.deviation), 50u);
  for (size_t k = 0; k < 50; ++k) {
    EXPECT_EQ(curve.deviation[k], 0x00000000u) << k;
    EXPECT_TRUE(std::isnan(FromBits(curve.blueRed[k]))) << k;
  }
}

TEST(RawBlock, ZeroRedSumGivesInfinityOrNaNInTheCurveAndTheDefaultInTheData) {
  // Row pair 0: no red, one blue pixel of 9.  Row pair 1: no red, no blue.
  Frame f = FilledFrame(4, 4, 0);
  f.pixels[4 + 2] = 9;  // P(1, 2), blue
  f.pixels[0] = 50;     // greens only elsewhere
  f.pixels[15] = 50;
  // Row pair 0 divides 9 by 0 and gives infinity; row pair 1 divides 0 by 0 and gives NaN.
  const CurveBits curve = RunAntiCurve(f, {0, 0, 4, 4}, 2);
  EXPECT_EQ(curve.blueRed[0], Bits(std::numeric_limits<float>::infinity()));
  EXPECT_TRUE(std::isnan(FromBits(curve.blueRed[1])));
  // Over the whole block the red sum is still 0, so both ratios take the default even though the
  // blue sum is 9.
  const DataBits data = RunAntiData(f, {0, 0, 4, 4});
  EXPECT_EQ(data[4], kNoRed);
  EXPECT_EQ(data[5], kNoRed);
  EXPECT_EQ(data[3], Bits(2.25f));  // blueMean = 9 x 4 / 4 / 4
}

TEST(ComputeAntiData, BlocksWithoutPixels) {
  const Frame f = RandomFrame(8, 8, 11);
  // Serves as a marker in the table and is never compared with a result: `check` sees it and asks
  // isnan instead, so a NaN of any pattern passes.
  constexpr uint32_t kNaN = 0xFFFFFFFF;  // any NaN
  // The signs follow from the IEEE divisions. With no pixels the mean is 0 / 0, NaN, and the
  // deviation is the root of 0 / (0 - 1), which is -0. A block of -2 x 4 counts -8 pixels, so 0 /
  // -8 and the root of 0 / -9 are both -0. For -2 x -2 the count is 4 and the signs cancel.
  const struct {
    const char* name;
    Region roi;
    uint32_t mean, deviation, colourMean;
  } cases[] = {
      {"width 0", {0, 0, 1, 4}, kNaN, kNegativeZero, kNaN},
      {"height 0", {0, 0, 4, 0}, kNaN, kNegativeZero, kNaN},
      {"negative width", {4, 0, -2, 4}, kNegativeZero, kNegativeZero, kNegativeZero},
      {"negative width and height", {4, 4, -2, -2}, 0x00000000, 0x00000000, 0x00000000},
  };
  for (const auto& c : cases) {
    const DataBits d = RunAntiData(f, c.roi);
    const auto check = [&](uint32_t got, uint32_t want, const char* what) {
      if (want == kNaN) {
        EXPECT_TRUE(std::isnan(FromBits(got))) << c.name << " " << what;
      } else {
        EXPECT_EQ(got, want) << c.name << " " << what;
      }
    };
    check(d[0], c.mean, "blockMean");
    check(d[1], c.deviation, "blockDeviation");
    check(d[2], c.colourMean, "redMean");
    check(d[3], c.colourMean, "blueMean");
    // With no pixels the red sum is 0, so the ratios fall back to the default in all four cases,
    // including those where the means are NaN.
    EXPECT_EQ(d[4], kNoRed) << c.name;
    EXPECT_EQ(d[5], kNoRed) << c.name;
  }
}

TEST(ComputeAntiCurve, NegativeWidthGivesZeroAndNaNPerRowPair) {
  const Frame f = RandomFrame(8, 8, 5);
  // The positive height still yields two row pairs, each without pixels, and both are written. The
  // deviation is +0 here, whereas ComputeAntiData gives -0 for this same block; a shared helper
  // would have to keep that difference.
  const CurveBits curve = RunAntiCurve(f, {4, 0, -2, 4}, 2);
  ASSERT_EQ(Written(curve.deviation), 2u);
  for (size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(curve.deviation[k], 0x00000000u);
    EXPECT_TRUE(std::isnan(FromBits(curve.blueRed[k])));
  }
}

// A rounded width of 0 with one row pair or more is refused, whatever the
// height rounds from; with no row pair nothing is written either way.
TEST(ComputeAntiCurve, ZeroWidthIsRefusedFromTheFirstRowPair) {
  const Frame f = RandomFrame(8, 8, 6);
  // Widths 1, 0 and -1 all round to 0, and height 3 rounds to 2. The last region rounds to 0 x 0
  // and so has no row pair; its outcome looks the same as a refusal.
  for (const Region roi : {Region{2, 0, 1, 2}, Region{2, 0, 0, 3}, Region{2, 0, -1, 2},
                           Region{2, 2, 1, 6}, Region{2, 0, 1, 1}}) {
    const CurveBits curve = RunAntiCurve(f, roi, 4);
    EXPECT_EQ(Written(curve.deviation), 0u) << roi.width << " x " << roi.height;
    EXPECT_EQ(Written(curve.blueRed), 0u) << roi.width << " x " << roi.height;
  }
}

// 4096 x 2100 pixels of 255: the block's sum, 2,193,408,000, is past 2^31;
// every statistic is exact (255, 0, 255, 255, 1, 1).
TEST(ComputeAntiData, SumsPastInt32StayExact) {
  // The sum equals 133,875 x 2^14 and the factor fits in the 24 significant bits of a float, so
  // converting it loses nothing and exact results can be demanded.
  const Frame f = FilledFrame(4096, 2100, 255);
  EXPECT_EQ(RunAntiData(f, {0, 0, 4096, 2100}),
            (DataBits{Bits(255.0f), Bits(0.0f), Bits(255.0f), Bits(255.0f), Bits(1.0f),
                      Bits(1.0f)}));
}

using tarnel::antifake::PairSums;
using PairKernel = PairSums (*)(const uint8_t*, ptrdiff_t, size_t, int32_t) noexcept;

// The kernel variants this processor can run, each to match SumRowPairsPlain.
std::vector<std::pair<const char*, PairKernel>> PairKernels() {
  // The dispatching entry is tested alongside the variants, so the choice it makes on this
  // processor is covered as well.
  std::vector<std::pair<const char*, PairKernel>> kernels = {
      {"dispatch", &tarnel::antifake::SumRowPairs}};
#if defined(TARNEL_X86_KERNELS)
  kernels.emplace_back("sse2", &tarnel::antifake::SumRowPairsSse2);
  // The processor is asked at run time because calling a kernel whose instructions it lacks would
  // end the whole test program, not fail one test.
  if (tarnel::core::HasAvx2()) kernels.emplace_back("avx2", &tarnel::antifake::SumRowPairsAvx2);
#endif
#if defined(TARNEL_ARM_KERNELS)
  if (tarnel::core::HasNeon()) kernels.emplace_back("neon", &tarnel::antifake::SumRowPairsNeon);
#endif
  return kernels;
}

// Comparing field by field lets a failure name the sum that differs.
void ExpectSameSums(const PairSums& a, const PairSums& b) {
  EXPECT_EQ(a.greenRed, b.greenRed);
  EXPECT_EQ(a.red, b.red);
  EXPECT_EQ(a.blue, b.blue);
  EXPECT_EQ(a.greenBlue, b.greenBlue);
  EXPECT_EQ(a.squares, b.squares);
}

TEST(RawBlockKernels, RowPairSumsMatchThePlainLoop) {
  // The counts sit just below, at and above 16 and 32 bytes, so vector loops run with and without
  // a remainder; odd counts, no bytes and no row pairs are included too.
  const struct {
    size_t count;
    int32_t pairs;
    size_t gap;  // bytes between the end of one row and the start of the next
  } shapes[] = {
      {0, 2, 3},      {1, 1, 0},      {2, 3, 1},         {15, 2, 0},       {16, 1, 5},
      {17, 3, 2},     {31, 2, 0},     {32, 2, 7},        {33, 1, 0},       {46, 3, 1},
      {100, 4, 12},   {1600, 3, 0},   {0, 0, 0},         {64, 0, 0},
      // 16-bit lanes full of 255 just before each flush, and one vector past it.
      {128 * 16 + 14, 2, 0}, {128 * 16 + 16, 1, 3}, {128 * 32, 2, 0}, {128 * 32 + 32, 1, 1},
      {2 * 128 * 32 + 31, 2, 0}, {70001, 1, 0},
  };
  std::mt19937 rng(2024);
  for (const auto& shape : shapes) {
    const size_t step = shape.count + shape.gap;
    // There are two rows per pair, and the last row needs no gap after it. For 100 bytes, 4 pairs
    // and a gap of 12 the step is 112 and the span 7 x 112 + 100 = 884. Without row pairs the
    // subtraction would wrap around in size_t, hence the separate 0.
    const size_t span = shape.pairs > 0 ? (2 * static_cast<size_t>(shape.pairs) - 1) * step +
                                              shape.count
                                        : 0;
    // Shifting the first row by 0 to 3 bytes shows that the kernels do not depend on aligned rows.
    for (size_t misalign = 0; misalign < 4; ++misalign) {
      for (const int fill : {-1, 0, 255}) {
        // Exactly as many bytes as the kernel may read, so ASan sees any overrun.
        std::vector<uint8_t> bytes(misalign + span);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(fill < 0 ? rng() & 0xFF : fill);
        const uint8_t* top = bytes.data() + misalign;
        const auto pstep = static_cast<ptrdiff_t>(step);
        const PairSums want = tarnel::antifake::SumRowPairsPlain(top, pstep, shape.count,
                                                                 shape.pairs);
        for (const auto& [name, kernel] : PairKernels()) {
          SCOPED_TRACE(testing::Message() << name << ": " << shape.count << " x " << shape.pairs
                                          << " pairs, gap " << shape.gap << ", misaligned by "
                                          << misalign << ", fill " << fill);
          ExpectSameSums(kernel(top, pstep, shape.count, shape.pairs), want);
        }
      }
    }
  }
}

// Bit patterns are compared, so the fast form must also reproduce the sign of a zero and the exact
// NaN of the plain form.
void ExpectSameStatistics(const tarnel::antifake::BlockStatistics& a,
                          const tarnel::antifake::BlockStatistics& b) {
  EXPECT_EQ(Bits(a.blockMean), Bits(b.blockMean));
  EXPECT_EQ(Bits(a.redMean), Bits(b.redMean));
  EXPECT_EQ(Bits(a.blueMean), Bits(b.blueMean));
  EXPECT_EQ(Bits(a.greenRedRatio), Bits(b.greenRedRatio));
  EXPECT_EQ(Bits(a.blueRedRatio), Bits(b.blueRedRatio));
  EXPECT_EQ(Bits(a.blockDeviation), Bits(b.blockDeviation));
}

// Block 0 of each frame is the whole frame; the others are random.  The tall
// frame has more row pairs than the curves' one-pass form keeps.
TEST(RawBlockKernels, FastPathsMatchThePlainLoops) {
  const struct {
    int32_t width, height;
    int fill;  // -1 for random pixels
    int blocks;
  } frames[] = {{300, 40, -1, 300}, {1600, 1200, -1, 6}, {1600, 1200, 255, 2}, {34, 2100, -1, 6},
                {62, 2050, 255, 2}};
  std::mt19937 rng(2024);
  for (const auto& fs : frames) {
    Frame f = fs.fill < 0 ? RandomFrame(fs.width, fs.height, 99)
                          : FilledFrame(fs.width, fs.height, static_cast<uint8_t>(fs.fill));
    for (int trial = 0; trial < fs.blocks; ++trial) {
      Region block{0, 0, fs.width, fs.height};
      if (trial > 0) {
        // MeasureBlock and RowPairCurves are called directly, without the rounding of the exported
        // functions, so the block is built from even numbers inside the frame. At x 298 of 300 the
        // width is drawn from 0 and 2; a width or height of 0 can occur on purpose.
        block.x = 2 * static_cast<int32_t>(rng() % static_cast<uint32_t>(fs.width / 2));
        block.y = 2 * static_cast<int32_t>(rng() % static_cast<uint32_t>(fs.height / 2));
        block.width = 2 * static_cast<int32_t>(
                              rng() % static_cast<uint32_t>((fs.width - block.x) / 2 + 1));
        block.height = 2 * static_cast<int32_t>(
                               rng() % static_cast<uint32_t>((fs.height - block.y) / 2 + 1));
        // Only the first frame runs enough trials to reach a multiple of ten, so negative widths
        // are tried there alone.
        if (trial % 10 == 0) block.width = -block.width;
      }
      SCOPED_TRACE(testing::Message() << fs.width << " x " << fs.height << ", block " << block.x
                                      << ", " << block.y << ", " << block.width << " x "
                                      << block.height);
      ExpectSameStatistics(tarnel::antifake::MeasureBlock(f.pixels.data(), f.width, block),
                           tarnel::antifake::MeasureBlockPlain(f.pixels.data(), f.width, block));
      // ComputeAntiCurve refuses a width of 0 once there is a row pair, so the curve functions are
      // not asked for it. The statistics above are still compared for such a block.
      if (block.width == 0) continue;
      // This may be 0, in which case the four vectors are empty and the loop below compares
      // nothing.
      const size_t pairs = static_cast<size_t>(block.height / 2);
      std::vector<float> d1(pairs), b1(pairs), d2(pairs), b2(pairs);
      tarnel::antifake::RowPairCurves(f.pixels.data(), f.width, block, d1.data(), b1.data());
      tarnel::antifake::RowPairCurvesPlain(f.pixels.data(), f.width, block, d2.data(),
                                           b2.data());
      for (size_t k = 0; k < pairs; ++k) {
        EXPECT_EQ(Bits(d1[k]), Bits(d2[k])) << k;
        EXPECT_EQ(Bits(b1[k]), Bits(b2[k])) << k;
      }
    }
  }
}

// Curves that overlap each other or the pixels being measured end as the
// plain form leaves them: every deviation is written before the first ratio,
// and the ratio pass reads the pixels as the deviation pass left them.
TEST(RawBlockKernels, OverlappingCurvesEndAsInThePlainForm) {
  constexpr int32_t kWidth = 64;
  constexpr int32_t kHeight = 40;
  const Region block{2, 4, 56, 30};  // 15 row pairs, bytes 258 ... 2233
  // Float i starts at byte 4 x i, so 16 floats fill one row. Index 200 is byte 800, in row 12; its
  // 15 values reach into row 13, both inside the block, so early results can alter pixels that
  // later row pairs read. Indices 600 and 605 share ten floats.
  const struct {
    const char* name;
    size_t deviationAt, blueRedAt;  // float index into the frame's storage
  } cases[] = {
      {"curves on each other", 600, 605},
      {"deviations ahead of the rows read", 200, 600},
      {"ratios ahead of the rows read", 600, 300},
      {"both inside the block", 150, 420},
      {"deviations just before the block", 49, 600},
      {"ratios just after the block", 600, 559},
  };
  std::mt19937 rng(8);
  // The storage is a float vector viewed as bytes, not the reverse: the curves then lie at
  // properly aligned floats, and reading floats through uint8_t is allowed by the aliasing rules.
  std::vector<float> initial(static_cast<size_t>(kWidth * kHeight) / sizeof(float));
  for (float& v : initial) v = static_cast<float>(rng() % 1000) / 7.0f;
  for (const auto& c : cases) {
    // The calls overwrite their own input, so each form needs a fresh copy of the same starting
    // values.
    std::vector<float> fast = initial, plain = initial;
    const auto run = [&](std::vector<float>& storage, auto curves) {
      curves(reinterpret_cast<const uint8_t*>(storage.data()), kWidth, block,
             storage.data() + c.deviationAt, storage.data() + c.blueRedAt);
    };
    run(fast, tarnel::antifake::RowPairCurves);
    run(plain, tarnel::antifake::RowPairCurvesPlain);
    // The whole storage is compared, not just the two curves, so a stray write elsewhere is caught
    // as well. The loop stops at the first difference because one wrong value may be followed by
    // many others.
    for (size_t i = 0; i < fast.size(); ++i) {
      if (Bits(fast[i]) != Bits(plain[i])) {
        ADD_FAILURE() << c.name << ": first difference at float " << i;
        break;
      }
    }
  }
}

}  // namespace
