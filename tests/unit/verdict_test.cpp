// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "float_bits.h"
#include "ortova_double.h"
#include "tarnel.h"

namespace {

using tarnel::test::Bits;
using tarnel::test::OrtovaDouble;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The verdict reads only the signature and the contrasts, and writes the
// thresholds, so a bare record stands in for a measured context.
AntiFakeContext WithContrasts(float upper, float middle, float lower) {
  // Value-initialisation zeroes every member not set below, so two records built from the same
  // contrasts differ in nothing the tests could trip over.
  AntiFakeContext c{};
  // A context with any other value here is refused; BadContextLeavesStatusAndRecordUntouched
  // relies on that by using 0x12121213.
  c.signature = 0x12121212;
  c.blueContrast[0] = upper;
  c.blueContrast[1] = middle;
  c.blueContrast[2] = lower;
  return c;
}

// The codes add up from -1: a failed middle quotient (c1 / c0) takes off 8 and a failed lower
// quotient (c2 / c0) takes off 16. So 5 / 100 = 0.05, below 0.08, together with 50 / 100 = 0.5,
// above 0.14, gives -1 - 8 - 16 = -25.
struct VerdictCase {
  float c0, c1, c2;
  int32_t code;
};

class Verdict : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdict, CodeIsTheSameUnderAllThreeSets) {
  const VerdictCase& v = GetParam();
  for (const int32_t set : {0, 1, 2}) {
    AntiFakeContext ctx = WithContrasts(v.c0, v.c1, v.c2);
    // Whatever the context held is replaced before the tests read it.
    ctx.thresholds = {1000.0f, -1000.0f, 0.0f, 1000.0f, 0.0f, 0.0f, 9};
    // 12345 is no verdict code, so a status the call failed to write would show.
    int32_t status = 12345;
    // The return value tells whether a verdict was reached, not what it was: it is 1 for the
    // failing codes too.
    EXPECT_EQ(AntiFake_GetStatus(&ctx, &status, set), 1);
    EXPECT_EQ(status, v.code) << v.c0 << " " << v.c1 << " " << v.c2 << " set " << set;
    // The code is equal under all three sets, so it cannot show which one was applied; the stored
    // index can.
    EXPECT_EQ(ctx.thresholds.setIndex, set);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Contrasts, Verdict,
    ::testing::Values(
        // Both quotients meet their bounds exactly (14 / 100 is 0.14f, 8 / 100 is 0.08f).
        VerdictCase{100.0f, 8.0f, 14.0f, -1},
        VerdictCase{100.0f, 1000.0f, 14.0f, -1},  // middle ratio exactly 10
        VerdictCase{100.0f, 1001.0f, 14.0f, -9},
        VerdictCase{100.0f, 7.99f, 14.0f, -9},
        VerdictCase{100.0f, 8.0f, 15.0f, -17},
        VerdictCase{100.0f, 5.0f, 50.0f, -25},
        // No comparison yet: 0 / 0 is NaN, and a NaN passes both tests.
        VerdictCase{0.0f, 0.0f, 0.0f, -1},
        VerdictCase{0.0f, 5.0f, 5.0f, -25},  // +infinity fails both
        VerdictCase{kNaN, 5.0f, 5.0f, -1},
        VerdictCase{100.0f, kNaN, 50.0f, -17},
        VerdictCase{kInf, 5.0f, 5.0f, -9},  // both quotients 0: only the middle minimum fails
        VerdictCase{-100.0f, 8.0f, 14.0f, -9}));  // negative quotients are below the minimum

TEST(AntiFakeGetStatus, FreshContextPassesBothTests) {
  OrtovaDouble::Reset();
  AntiFakeContext* ctx = AntiFake_Init(674, 468);
  // An ASSERT, because the calls below need a real context to say anything about a fresh one.
  ASSERT_NE(ctx, nullptr);
  int32_t status = 0;
  EXPECT_EQ(AntiFake_GetStatus(ctx, &status, 0), 1);
  EXPECT_EQ(status, -1);
  // Asking again without a new measurement gives the same code.
  EXPECT_EQ(AntiFake_GetStatus(ctx, &status, 2), 1);
  EXPECT_EQ(status, -1);
  AntiFake_Free(ctx);
}

TEST(AntiFakeGetStatus, CopiesAllSevenMembersOfTheSelectedSet) {
  // Bit patterns make the comparison exact to the last bit. Only the last two columns differ
  // between sets: 0.75 and 4.0, then 0.85 and 3.8, then 0.9 and 3.5. The first four are 0.14,
  // 0.08, 15 and 10 throughout.
  const uint32_t expected[3][6] = {
      {0x3E0F5C29, 0x3DA3D70A, 0x41700000, 0x41200000, 0x3F400000, 0x40800000},
      {0x3E0F5C29, 0x3DA3D70A, 0x41700000, 0x41200000, 0x3F59999A, 0x40733333},
      {0x3E0F5C29, 0x3DA3D70A, 0x41700000, 0x41200000, 0x3F666666, 0x40600000}};
  for (int32_t set = 0; set < 3; ++set) {
    AntiFakeContext ctx = WithContrasts(100.0f, 8.0f, 14.0f);
    int32_t status = 0;
    ASSERT_EQ(AntiFake_GetStatus(&ctx, &status, set), 1);
    const ThresholdSet& t = ctx.thresholds;
    const uint32_t* e = expected[set];
    EXPECT_EQ(Bits(t.lowerRatioMax), e[0]) << set;
    EXPECT_EQ(Bits(t.middleRatioMin), e[1]) << set;
    EXPECT_EQ(Bits(t.reserveLimitA), e[2]) << set;
    EXPECT_EQ(Bits(t.middleRatioMax), e[3]) << set;
    EXPECT_EQ(Bits(t.reserveLimitB), e[4]) << set;
    EXPECT_EQ(Bits(t.reserveLimitC), e[5]) << set;
    EXPECT_EQ(t.setIndex, set);
  }
}

TEST(AntiFakeGetStatus, RefusedSetWritesZeroAndKeepsTheThresholds) {
  // Both neighbours of the valid range 0 to 2 are tried, then the extremes of the type.
  for (const int32_t set : {3, -1, 4, std::numeric_limits<int32_t>::min(),
                            std::numeric_limits<int32_t>::max()}) {
    AntiFakeContext ctx = WithContrasts(100.0f, 8.0f, 14.0f);
    // These values match none of the three sets, so a copy made despite the refusal would show in
    // the memcmp below.
    ctx.thresholds = {0.1f, 0.09f, 15.0f, 0.0f, 0.63f, 1.44f, 0};
    AntiFakeContext before;
    // memcmp also compares padding bytes, which a plain assignment need not copy; memcpy makes the
    // snapshot equal byte for byte.
    std::memcpy(&before, &ctx, sizeof before);
    int32_t status = 12345;
    EXPECT_EQ(AntiFake_GetStatus(&ctx, &status, set), 0) << set;
    // 0 is distinct from the verdict codes, which start at -1 and go down.
    EXPECT_EQ(status, 0) << set;
    EXPECT_EQ(AntiFake_GetStatus(&ctx, nullptr, set), 0) << set;
    EXPECT_EQ(0, std::memcmp(&before, &ctx, sizeof before)) << set;
  }
}

TEST(AntiFakeGetStatus, NullStatusStillSelectsTheSet) {
  AntiFakeContext ctx = WithContrasts(100.0f, 8.0f, 14.0f);
  // A return of 0 does not mean the record is unchanged: the set is copied although there is
  // nowhere to put the verdict.
  EXPECT_EQ(AntiFake_GetStatus(&ctx, nullptr, 1), 0);
  EXPECT_EQ(Bits(ctx.thresholds.lowerRatioMax), 0x3E0F5C29u);
  EXPECT_EQ(Bits(ctx.thresholds.middleRatioMin), 0x3DA3D70Au);
  EXPECT_EQ(Bits(ctx.thresholds.reserveLimitB), 0x3F59999Au);  // 0.85
  EXPECT_EQ(Bits(ctx.thresholds.reserveLimitC), 0x40733333u);  // 3.8
  EXPECT_EQ(ctx.thresholds.setIndex, 1);
}

TEST(AntiFakeGetStatus, BadContextLeavesStatusAndRecordUntouched) {
  int32_t status = 12345;
  EXPECT_EQ(AntiFake_GetStatus(nullptr, &status, 0), 0);
  EXPECT_EQ(status, 12345);
  AntiFakeContext ctx = WithContrasts(100.0f, 8.0f, 14.0f);
  ctx.signature = 0x12121213;
  AntiFakeContext before;
  std::memcpy(&before, &ctx, sizeof before);
  // Set 3 with a good context would write 0 to status. That 12345 survives here shows the context
  // is checked before the set.
  for (const int32_t set : {0, 3}) {
    EXPECT_EQ(AntiFake_GetStatus(&ctx, &status, set), 0);
    EXPECT_EQ(status, 12345);
    EXPECT_EQ(0, std::memcmp(&before, &ctx, sizeof before));
  }
}

}  // namespace
