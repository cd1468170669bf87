// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ortova_double.h"
#include "tarnel.h"

namespace {

// A frame of exactly width x height bytes, so that a read past its last byte
// is a read past the allocation.
struct Frame {
  int32_t width;
  int32_t height;
  std::vector<uint8_t> pixels;

  Frame(int32_t w, int32_t h, uint8_t fill = 0)
      : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}
  uint8_t& At(int32_t x, int32_t y) {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  // Writes values along a row from (x, y), one per pixel.
  void Row(int32_t x, int32_t y, std::initializer_list<int> values) {
    for (const int v : values) At(x++, y) = static_cast<uint8_t>(v);
  }
  void Column(int32_t x, int32_t y, std::initializer_list<int> values) {
    for (const int v : values) At(x, y++) = static_cast<uint8_t>(v);
  }
};

// 10, 20, 30, 40 on every second pixel, 99 in between: score 12.
Frame SpecRow(int32_t width, int32_t height, int32_t y) {
  Frame f(width, height, 200);
  f.Row(0, y, {10, 99, 20, 99, 30, 99, 40, 99});
  return f;
}

Frame SpecColumn(int32_t width, int32_t height, int32_t x) {
  Frame f(width, height, 200);
  f.Column(x, 0, {10, 99, 20, 99, 30, 99, 40, 99});
  return f;
}

struct LineCase {
  const char* name;
  Frame frame;
  int32_t startX, startY, length, horizontal, maxScore;
  int32_t expected;
};

std::vector<LineCase> LineCases() {
  Frame odd(12, 8, 200);
  odd.Row(4, 6, {10, 200, 20, 200, 30, 200, 40});
  Frame alternating(8, 1);
  alternating.Row(0, 0, {0, 9, 255, 9, 0, 9, 255, 9});
  Frame twoSamples(4, 1);
  twoSamples.Row(0, 0, {0, 200, 1, 200});
  Frame shiftedColumn(2, 9, 200);
  shiftedColumn.Column(0, 1, {10, 99, 20, 99, 30, 99, 40, 99});
  return {
      // S = 100, m = 25, Q = 500, sqrt(500 / 3) = 12.9.
      {"SpecRow", SpecRow(8, 1, 0), 0, 0, 8, 1, 50, 12},
      {"CapEqualToScore", SpecRow(8, 1, 0), 0, 0, 8, 1, 12, 12},
      {"CapBelowScore", SpecRow(8, 1, 0), 0, 0, 8, 1, 11, 11},
      {"NegativeCap", SpecRow(8, 1, 0), 0, 0, 8, 1, -3, -3},
      // m = 0 (0.5 truncated), Q = 1, variance 1 / 1.
      {"TruncatedMean", twoSamples, 0, 0, 4, 1, 50, 1},
      {"OddStartAndLength", odd, 5, 7, 9, 1, 50, 12},
      {"MinusOneRoundsToZero", SpecRow(8, 1, 0), -1, 0, 9, 1, 50, 12},
      {"NegativeColumn", SpecRow(10, 1, 0), -2, 0, 8, 1, 50, 0},
      {"NegativeRow", SpecRow(8, 3, 0), 0, -2, 8, 1, 50, 0},
      {"Flat", Frame(8, 1, 77), 0, 0, 8, 1, 50, 0},
      // 0, 255, 0, 255: m = 127, Q = 65026, sqrt(65026 / 3) = 147.2.
      {"Alternating", alternating, 0, 0, 8, 1, 1000, 147},
      {"AlternatingCapped", alternating, 0, 0, 8, 1, 50, 50},
      // The end of the line against the frame, on the last row or column.
      {"EndsAtRightEdge", SpecRow(8, 3, 2), 0, 2, 8, 1, 50, 12},
      {"EndsPastRightEdge", SpecRow(8, 3, 2), 0, 2, 10, 1, 50, 0},
      {"ShiftedPastRightEdge", SpecRow(8, 3, 2), 2, 2, 8, 1, 50, 0},
      {"EndsAtBottomEdge", SpecColumn(3, 8, 2), 2, 0, 8, 0, 50, 12},
      {"EndsPastBottomEdge", SpecColumn(3, 8, 2), 2, 0, 10, 0, 50, 0},
      {"VerticalMinusOneRow", SpecColumn(1, 8, 0), 0, -1, 9, 0, 50, 12},
      {"VerticalNegativeRow", SpecColumn(1, 10, 0), 0, -2, 8, 0, 50, 0},
      // Outside the frame across the direction of travel.
      {"HorizontalBelowLastRow", SpecRow(8, 2, 0), 0, 2, 8, 1, 50, 0},
      {"HorizontalOddRowBelow", SpecRow(8, 2, 0), 0, 3, 8, 1, 50, 0},
      {"HorizontalLastOddRow", SpecRow(8, 3, 2), 0, 3, 8, 1, 50, 12},
      {"HorizontalFarBelow", SpecRow(8, 2, 0), 0, 1 << 30, 8, 1, 50, 0},
      // Read as offsets, column 2 of a 2-wide frame would be column 0 of the
      // next row, where the pattern lies one row down.
      {"VerticalRightOfLastColumn", shiftedColumn, 2, 0, 8, 0, 50, 0},
      {"VerticalLeftOfFirstColumn", shiftedColumn, -2, 2, 8, 0, 50, 0},
      {"VerticalFarRight", shiftedColumn, 1 << 30, 0, 8, 0, 50, 0},
      // No spread: one sample (rounded length 2) or none.
      {"OneSample", SpecRow(8, 1, 0), 0, 0, 2, 1, 50, 0},
      {"OneSampleOddLength", SpecRow(8, 1, 0), 0, 0, 3, 1, 50, 0},
      {"OneSampleNegativeCap", SpecRow(8, 1, 0), 0, 0, 2, 1, -5, -5},
      {"OneSampleVertical", SpecColumn(1, 8, 0), 0, 0, 3, 0, 50, 0},
      {"ZeroLength", SpecRow(8, 1, 0), 0, 0, 1, 1, 50, 0},
      {"NegativeLength", SpecRow(8, 1, 0), 6, 0, -4, 1, 50, 0},
      {"NegativeLengthNegativeCap", SpecRow(8, 1, 0), 6, 0, -4, 0, -7, -7},
      // An end beyond the int32 range is refused, not wrapped.
      {"EndBeyondInt32", SpecRow(8, 1, 0), 6, 0, INT32_MAX, 1, 50, 0},
  };
}

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineScoreTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineScoreTest, ScoresTheLine) {
  const LineCase& c = GetParam();
  EXPECT_EQ(ComputeFingerImageScore(c.frame.pixels.data(), c.frame.width, c.frame.height,
                                    c.startX, c.startY, c.length, c.horizontal, c.maxScore),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineScoreTest, ::testing::ValuesIn(LineCases()),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(LineScore, NullImageScoresZero) {
  EXPECT_EQ(ComputeFingerImageScore(nullptr, 8, 1, 0, 0, 8, 1, 50), 0);
  EXPECT_EQ(ComputeFingerImageScore(nullptr, 8, 1, 0, 0, 8, 1, -5), 0);
}

TEST(LineScore, AnyNonZeroFlagIsHorizontal) {
  Frame f = SpecRow(8, 8, 0);
  EXPECT_EQ(ComputeFingerImageScore(f.pixels.data(), 8, 8, 0, 0, 8, -1, 50), 12);
  // Column 0 holds 10, 200, 200, 200 on the sampled rows.
  EXPECT_EQ(ComputeFingerImageScore(f.pixels.data(), 8, 8, 0, 0, 8, 0, 1000), 95);
}

// 222 samples of 255 and 2,570 of 0: the variance rounds to 4760.99951 in
// single precision, whose root 68.9999965 would round to 69.0f; the score
// truncates the double root.
TEST(LineScore, TruncatesTheDoubleRootNotASingleOne) {
  const int32_t n = 2792;
  Frame f(2 * n, 1);
  for (int32_t j = 0; j < 222; ++j) f.At(2 * j, 0) = 255;
  EXPECT_EQ(ComputeFingerImageScore(f.pixels.data(), f.width, 1, 0, 0, 2 * n, 1, 1000), 68);
}

// 300,000 samples alternating 0 and 255: Q = 4,876,950,000 is beyond int32
// (wrapped it would give 44).  sqrt(16256.5547) = 127.5.
TEST(LineScore, LongLinesSumWithoutOverflow) {
  const int32_t n = 300000;
  Frame f(2 * n, 1);
  for (int32_t j = 1; j < n; j += 2) f.At(2 * j, 0) = 255;
  EXPECT_EQ(ComputeFingerImageScore(f.pixels.data(), f.width, 1, 0, 0, 2 * n, 1, 1000), 127);
}

// ---- Fixed lines of a context ---------------------------------------------

constexpr int32_t kW = 1600;
constexpr int32_t kH = 1200;

// What AntiFake_Init stores for a finger centre: signature and start points.
AntiFakeContext ContextAt(int32_t cx, int32_t cy) {
  static const TarnelPoint kScanOffsets[8] = {{-140, 0}, {115, 110}, {60, -75}, {60, 95},
                                              {-295, -75}, {235, 180}, {60, -140}, {60, 180}};
  AntiFakeContext ctx{};
  ctx.signature = TARNEL_CONTEXT_SIGNATURE;
  for (int k = 0; k < 8; ++k) {
    ctx.scanLineStart[k] = {cx + kScanOffsets[k].x, cy + kScanOffsets[k].y};
  }
  ctx.centreLineStart[0] = {cx - 90, cy - 25};
  ctx.centreLineStart[1] = {cx - 90, cy + 130};
  return ctx;
}

// Bits 26-31 of a multiplicative hash: levels 0 ... 63 with no structure.
uint8_t HashPixel(int32_t x, int32_t y) {
  const uint32_t h =
      (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 2246822519u);
  return static_cast<uint8_t>(h >> 26);
}

Frame HashFrame() {
  Frame f(kW, kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) f.At(x, y) = HashPixel(x, y);
  return f;
}

// The start points AntiFake_Init stores for the default centre, worked out by
// hand from the line offsets, are the ones ContextAt builds the other tests'
// records with.
TEST(MainFiq, DefaultContextStartPoints) {
  tarnel::test::OrtovaDouble::Reset();
  AntiFakeContext* made = AntiFake_Init(674, 468);
  ASSERT_NE(made, nullptr);
  const TarnelPoint scan[8] = {{534, 468}, {789, 578}, {734, 393}, {734, 563},
                               {379, 393}, {909, 648}, {734, 328}, {734, 648}};
  const AntiFakeContext built = ContextAt(674, 468);
  for (const AntiFakeContext* ctx : {static_cast<const AntiFakeContext*>(made), &built}) {
    SCOPED_TRACE(ctx == made ? "AntiFake_Init" : "ContextAt");
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(ctx->scanLineStart[k].x, scan[k].x) << "line " << k + 1;
      EXPECT_EQ(ctx->scanLineStart[k].y, scan[k].y) << "line " << k + 1;
    }
    EXPECT_EQ(ctx->centreLineStart[0].x, 584);
    EXPECT_EQ(ctx->centreLineStart[0].y, 443);
    EXPECT_EQ(ctx->centreLineStart[1].x, 584);
    EXPECT_EQ(ctx->centreLineStart[1].y, 598);
  }
  AntiFake_Free(made);
}

// Each main line alone (the others moved off the frame) on a zero frame whose
// only non-zero pixels are the line's first and last sample (100) and the
// pixels one sample before and after it (250).  The score depends on the
// sample count: one sample more or less, a shifted start or the wrong
// direction all change it.
TEST(MainFiq, EachLineHasItsLengthOrientationAndCap) {
  const AntiFakeContext base = ContextAt(674, 468);
  const int32_t lengths[8] = {135, 115, 85, 85, 155, 110, 70, 70};
  const bool horizontal[8] = {true, true, false, false, true, true, false, false};
  // Two samples of 100 among n - 2 zeros, by sample count.
  const int32_t expected[8] = {17 /*67*/, 18 /*57*/, 21 /*42*/, 21 /*42*/,
                               16 /*77*/, 18 /*55*/, 23 /*35*/, 23 /*35*/};
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k + 1);
    AntiFakeContext ctx = base;
    for (int j = 0; j < 8; ++j)
      if (j != k) ctx.scanLineStart[j] = {-2, -2};
    const int32_t x = (base.scanLineStart[k].x / 2) * 2;
    const int32_t y = (base.scanLineStart[k].y / 2) * 2;
    const int32_t n = lengths[k] / 2;
    Frame f(kW, kH);
    auto sample = [&](int32_t j) -> uint8_t& {
      return horizontal[k] ? f.At(x + 2 * j, y) : f.At(x, y + 2 * j);
    };
    sample(-1) = 250;
    sample(0) = 100;
    sample(n - 1) = 100;
    sample(n) = 250;
    EXPECT_EQ(ComputeMainFIQ(&ctx, f.pixels.data(), kW, kH), expected[k]);

    // Samples alternating 0 and 255 reach the cap.
    for (int32_t j = 0; j < n; ++j) sample(j) = (j % 2) ? 255 : 0;
    EXPECT_EQ(ComputeMainFIQ(&ctx, f.pixels.data(), kW, kH), 50);
  }
}

struct ContextCase {
  int32_t centreY;
  int32_t mainTotal;
  int32_t upper;
  int32_t lower;
};

// Totals of the hash frame, worked out independently line by line.
// Centre y 1000: line 8 (rows 1180 ... 1249) is refused, lines 1-7 score
// 18, 18, 18, 19, 18, 18, 18.  Centre y 1200: lines 1, 2, 6 and the lower
// centre line start below the last row and lines 3, 4, 8 end past it; only
// lines 5 and 7 score (18 each).
class ContextLinesTest : public ::testing::TestWithParam<ContextCase> {};

TEST_P(ContextLinesTest, LinesOutsideTheFrameAddZero) {
  static const Frame frame = HashFrame();
  const ContextCase& c = GetParam();
  // The hand-built record and one made by AntiFake_Init (handles from the
  // test double) score alike.
  const AntiFakeContext built = ContextAt(674, c.centreY);
  tarnel::test::OrtovaDouble::Reset();
  AntiFakeContext* made = AntiFake_Init(674, c.centreY);
  ASSERT_NE(made, nullptr);
  for (const AntiFakeContext* ctx : {&built, static_cast<const AntiFakeContext*>(made)}) {
    SCOPED_TRACE(ctx == &built ? "built" : "AntiFake_Init");
    EXPECT_EQ(ComputeMainFIQ(ctx, frame.pixels.data(), kW, kH), c.mainTotal);
    int32_t upper = -1, middle = -1, lower = -1;
    EXPECT_EQ(ComputeFingerCenterFIQ(ctx, frame.pixels.data(), kW, kH, &upper, &middle, &lower),
              1);
    EXPECT_EQ(upper, c.upper);
    EXPECT_EQ(middle, 0);
    EXPECT_EQ(lower, c.lower);
  }
  AntiFake_Free(made);
}

INSTANTIATE_TEST_SUITE_P(Centres, ContextLinesTest,
                         ::testing::Values(ContextCase{468, 145, 18, 18},
                                           ContextCase{1000, 127, 18, 18},
                                           ContextCase{1200, 36, 18, 0}));

// On a frame where the record's lines score, a signature one bit off gives 0:
// the score does not come from the lines.
TEST(MainFiq, RefusesAMissingOrInvalidContext) {
  static const Frame frame = HashFrame();
  EXPECT_EQ(ComputeMainFIQ(nullptr, frame.pixels.data(), kW, kH), 0);
  AntiFakeContext ctx = ContextAt(674, 468);
  ASSERT_EQ(ComputeMainFIQ(&ctx, frame.pixels.data(), kW, kH), 145);
  for (const int32_t signature : {TARNEL_CONTEXT_SIGNATURE ^ 1, 0, -TARNEL_CONTEXT_SIGNATURE}) {
    ctx.signature = signature;
    EXPECT_EQ(ComputeMainFIQ(&ctx, frame.pixels.data(), kW, kH), 0) << signature;
  }
}

TEST(MainFiq, NullImageScoresEveryLineZero) {
  const AntiFakeContext ctx = ContextAt(674, 468);
  EXPECT_EQ(ComputeMainFIQ(&ctx, nullptr, kW, kH), 0);
}

// Each centre line alone: 150 samples, first and last 100, neighbours 250.
TEST(CentreFiq, ScoresBothLinesWithTheirLengthAndCap) {
  AntiFakeContext ctx = ContextAt(674, 468);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const int32_t x = (ctx.centreLineStart[k].x / 2) * 2;
    const int32_t y = (ctx.centreLineStart[k].y / 2) * 2;
    Frame f(kW, kH);
    f.At(x - 2, y) = 250;
    f.At(x, y) = 100;
    f.At(x + 298, y) = 100;
    f.At(x + 300, y) = 250;
    int32_t scores[2] = {-1, -1};
    int32_t middle = -1;
    ASSERT_EQ(ComputeFingerCenterFIQ(&ctx, f.pixels.data(), kW, kH, &scores[0], &middle,
                                     &scores[1]),
              1);
    EXPECT_EQ(scores[k], 11);
    EXPECT_EQ(scores[1 - k], 0);
    EXPECT_EQ(middle, 0);

    for (int32_t j = 0; j < 150; ++j) f.At(x + 2 * j, y) = (j % 2) ? 255 : 0;
    ASSERT_EQ(ComputeFingerCenterFIQ(&ctx, f.pixels.data(), kW, kH, &scores[0], &middle,
                                     &scores[1]),
              1);
    EXPECT_EQ(scores[k], 100);
  }
}

TEST(CentreFiq, RefusedArgumentsWriteNothing) {
  const Frame f(kW, kH, 9);
  const uint8_t* image = f.pixels.data();
  AntiFakeContext ctx = ContextAt(674, 468);
  AntiFakeContext bad = ctx;
  bad.signature = 0;
  int32_t u = -11, m = -12, l = -13;
  EXPECT_EQ(ComputeFingerCenterFIQ(nullptr, image, kW, kH, &u, &m, &l), 0);
  EXPECT_EQ(ComputeFingerCenterFIQ(&bad, image, kW, kH, &u, &m, &l), 0);
  EXPECT_EQ(ComputeFingerCenterFIQ(&ctx, nullptr, kW, kH, &u, &m, &l), 0);
  EXPECT_EQ(ComputeFingerCenterFIQ(&ctx, image, kW, kH, nullptr, &m, &l), 0);
  EXPECT_EQ(ComputeFingerCenterFIQ(&ctx, image, kW, kH, &u, nullptr, &l), 0);
  EXPECT_EQ(ComputeFingerCenterFIQ(&ctx, image, kW, kH, &u, &m, nullptr), 0);
  EXPECT_EQ(u, -11);
  EXPECT_EQ(m, -12);
  EXPECT_EQ(l, -13);
}

// A line refused by its range check still stores 0 and the call succeeds.
TEST(CentreFiq, ALineOutsideTheFrameStoresZero) {
  AntiFakeContext ctx = ContextAt(674, 468);
  ctx.centreLineStart[0] = {1400, 10};  // ends at column 1700
  Frame f(kW, kH);
  for (int32_t x = 1400; x < kW; x += 4) f.At(x, 10) = 255;
  int32_t u = -1, m = -1, l = -1;
  EXPECT_EQ(ComputeFingerCenterFIQ(&ctx, f.pixels.data(), kW, kH, &u, &m, &l), 1);
  EXPECT_EQ(u, 0);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(l, 0);
}

}  // namespace
