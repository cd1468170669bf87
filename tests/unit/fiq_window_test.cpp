// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fiq/window_spread.h"
#include "float_bits.h"
#include "ortova_double.h"
#include "tarnel.h"

namespace {

using tarnel::test::Bits;
using tarnel::test::OrtovaCall;
using tarnel::test::OrtovaDouble;

// ---- Window spread ---------------------------------------------------------

struct SpreadCase {
  const char* name;
  int lowCount;  // samples of level low, then 800 - lowCount of level high
  uint8_t low;
  uint8_t high;
  uint32_t bits;  // expected deviation, worked out in float32 on its own
};

void PrintTo(const SpreadCase& c, std::ostream* os) { *os << c.name; }

class WindowSpreadTest : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(WindowSpreadTest, MatchesTheBits) {
  const SpreadCase& c = GetParam();
  uint8_t samples[800];
  for (int i = 0; i < 800; ++i) samples[i] = i < c.lowCount ? c.low : c.high;
  float deviation = -1.0f;
  tarnel::fiq::ComputeWindowSpread(samples, &deviation);
  EXPECT_EQ(Bits(deviation), c.bits) << deviation;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, WindowSpreadTest,
    ::testing::Values(
        SpreadCase{"Equal", 800, 93, 93, 0x00000000u},
        // m = 1, Q = 800: sqrt(800 / 799) = 1.00063.
        SpreadCase{"ZeroAndTwo", 400, 0, 2, 0x3f801480u},
        // m = 0 (0.5 truncated), Q = 400: 0.7075.
        SpreadCase{"ZeroAndOne", 400, 0, 1, 0x3f3521f1u},
        // The largest spread: 127.58.
        SpreadCase{"ZeroAnd255", 400, 0, 255, 0x42ff2957u},
        // m = 199 (199.775 truncated): 6.411.
        SpreadCase{"OneOff", 1, 20, 200, 0x40cd2734u}),
    [](const ::testing::TestParamInfo<SpreadCase>& info) { return std::string(info.param.name); });

// ---- Window placement and sampling order ----------------------------------

struct Rect {
  int32_t x0, x1, y0, y1;  // first and last column, first and last row
};

std::vector<std::pair<int64_t, int64_t>> SamplingOrder(const std::vector<Rect>& windows) {
  std::vector<std::pair<int64_t, int64_t>> order;
  for (const Rect& w : windows)
    for (int32_t y = w.y0; y <= w.y1; ++y)
      for (int32_t x = w.x0; x <= w.x1; ++x) order.emplace_back(x, y);
  return order;
}

std::vector<std::pair<int64_t, int64_t>> RecordedPoints(const std::vector<OrtovaCall>& calls,
                                                        int handleId) {
  std::vector<std::pair<int64_t, int64_t>> points;
  for (const OrtovaCall& c : calls) {
    EXPECT_EQ(c.name, "get_ori_offset");
    EXPECT_EQ(c.handle, handleId);
    if (c.args.size() == 2) points.emplace_back(c.args[0], c.args[1]);
  }
  return points;
}

// A frame of exactly the given size: a read past it is a read past the
// allocation.
std::vector<uint8_t> Frame(int32_t width, int32_t height, uint8_t fill) {
  return std::vector<uint8_t>(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
}

TEST(MainFiqEx, Samples3200PointsOfFourWindowsInOrder) {
  OrtovaDouble& d = OrtovaDouble::Reset();
  ortova_rectifier handle{7};
  const std::vector<uint8_t> frame = Frame(16, 16, 5);
  int32_t scores[4] = {-1, -1, -1, -1};
  EXPECT_EQ(ComputeMainFIQEx(&handle, frame.data(), 16, 16, 250, 250, scores), 0);
  // Left, right, upper, lower of a 250 x 250 target: 3 x 62 = 186, not 187.
  const auto expected = SamplingOrder({{42, 81, 115, 134},
                                       {166, 205, 115, 134},
                                       {115, 134, 42, 81},
                                       {115, 134, 166, 205}});
  ASSERT_EQ(d.calls.size(), 3200u);
  EXPECT_EQ(RecordedPoints(d.calls, 7), expected);
}

TEST(MainFiqEx, WindowsFollowTruncatedQuartersAndHalves) {
  OrtovaDouble& d = OrtovaDouble::Reset();
  ortova_rectifier handle{1};
  const std::vector<uint8_t> frame = Frame(4, 4, 0);
  // 103 / 4 = 25, 103 / 2 = 51; 90 / 4 = 22, 90 / 2 = 45.
  ComputeMainFIQEx(&handle, frame.data(), 4, 4, 103, 90, nullptr);
  EXPECT_EQ(RecordedPoints(d.calls, 1), SamplingOrder({{5, 44, 35, 54},
                                                        {55, 94, 35, 54},
                                                        {41, 60, 2, 41},
                                                        {41, 60, 46, 85}}));
  // A target smaller than the windows is passed on as it is.
  d = OrtovaDouble::Reset();
  ComputeMainFIQEx(&handle, frame.data(), 4, 4, 0, -5, nullptr);
  EXPECT_EQ(RecordedPoints(d.calls, 1), SamplingOrder({{-20, 19, -12, 7},
                                                        {-20, 19, -12, 7},
                                                        {-10, 9, -21, 18},
                                                        {-10, 9, -23, 16}}));
}

// Identity mapping over a 250 x 250 frame painted so that each window has its
// own score: left all equal (0), right 0/2 (1), upper 0/255 (127), lower
// 0/20 (10), in halves by column.
TEST(MainFiqEx, ScoresEachWindowIntoItsSlot) {
  OrtovaDouble& d = OrtovaDouble::Reset();
  d.mapPoint = [](int32_t x, int32_t y, int32_t* sx, int32_t* sy) {
    *sx = x;
    *sy = y;
  };
  std::vector<uint8_t> frame = Frame(250, 250, 0);
  auto at = [&](int32_t x, int32_t y) -> uint8_t& {
    return frame[static_cast<size_t>(y) * 250 + static_cast<size_t>(x)];
  };
  for (int32_t y = 115; y <= 134; ++y) {
    for (int32_t x = 42; x <= 81; ++x) at(x, y) = 60;
    for (int32_t x = 166; x <= 205; ++x) at(x, y) = x < 186 ? 0 : 2;
  }
  for (int32_t x = 115; x <= 134; ++x) {
    for (int32_t y = 42; y <= 81; ++y) at(x, y) = x < 125 ? 0 : 255;
    for (int32_t y = 166; y <= 205; ++y) at(x, y) = x < 125 ? 20 : 0;
  }
  ortova_rectifier handle{3};
  int32_t scores[4] = {-1, -1, -1, -1};
  EXPECT_EQ(ComputeMainFIQEx(&handle, frame.data(), 250, 250, 250, 250, scores), 138);
  EXPECT_EQ(scores[0], 0);
  EXPECT_EQ(scores[1], 1);
  EXPECT_EQ(scores[2], 127);
  EXPECT_EQ(scores[3], 10);
  EXPECT_EQ(d.calls.size(), 3200u);

  // Without an output array the same pass runs and the result is 0.
  d.calls.clear();
  EXPECT_EQ(ComputeMainFIQEx(&handle, frame.data(), 250, 250, 250, 250, nullptr), 0);
  EXPECT_EQ(d.calls.size(), 3200u);
}

TEST(MainFiqEx, NullHandleIsRefusedBeforeAnyCall) {
  OrtovaDouble& d = OrtovaDouble::Reset();
  const std::vector<uint8_t> frame = Frame(250, 250, 0);
  int32_t scores[4] = {-1, -2, -3, -4};
  EXPECT_EQ(ComputeMainFIQEx(nullptr, frame.data(), 250, 250, 250, 250, scores), -1);
  EXPECT_EQ(ComputeMainFIQEx(nullptr, nullptr, 0, 0, 250, 250, nullptr), -1);
  EXPECT_TRUE(d.calls.empty());
  EXPECT_EQ(scores[0], -1);
  EXPECT_EQ(scores[3], -4);
}

TEST(MainFiqEx, NoFrameIsRefusedBeforeAnyCall) {
  OrtovaDouble& d = OrtovaDouble::Reset();
  d.mapPoint = [](int32_t, int32_t, int32_t* sx, int32_t* sy) { *sx = *sy = 0; };
  ortova_rectifier handle{1};
  const std::vector<uint8_t> frame = Frame(4, 4, 9);
  const struct {
    const uint8_t* image;
    int32_t width, height;
  } refused[] = {{nullptr, 4, 4}, {frame.data(), 0, 4}, {frame.data(), 4, 0},
                 {frame.data(), -4, 4}, {frame.data(), 4, INT_MIN}};
  for (const auto& r : refused) {
    int32_t scores[4] = {-1, -2, -3, -4};
    EXPECT_EQ(ComputeMainFIQEx(&handle, r.image, r.width, r.height, 250, 250, scores), 0);
    EXPECT_EQ(scores[0], -1);
    EXPECT_EQ(scores[1], -2);
    EXPECT_EQ(scores[2], -3);
    EXPECT_EQ(scores[3], -4);
  }
  EXPECT_TRUE(d.calls.empty());
}

// Sources outside a 4 x 3 frame read the nearest frame pixel, each coordinate
// clamped on its own.  Frame, row by row: 255 77 77 77 / 0 77 77 2 / 0 20 77 77.
TEST(MainFiqEx, SourcesOutsideTheFrameReadTheNearestPixel) {
  OrtovaDouble& d = OrtovaDouble::Reset();
  d.mapPoint = [](int32_t x, int32_t y, int32_t* sx, int32_t* sy) {
    if (y >= 115 && y <= 134 && x <= 81) {  // left: (0, 1) and (3, 1)
      *sx = x < 62 ? -7 : 1000;
      *sy = 1;
    } else if (y >= 115 && y <= 134) {  // right: (1, 0) and (1, 2)
      *sx = 1;
      *sy = x < 186 ? INT_MIN : INT_MAX;
    } else if (y <= 81) {  // upper: (3, 0) and (0, 0)
      *sx = x < 125 ? INT_MAX : INT_MIN;
      *sy = x < 125 ? INT_MIN : -1;
    } else {  // lower: (2, 2)
      *sx = 2;
      *sy = 5;
    }
  };
  const std::vector<uint8_t> frame = {255, 77, 77, 77, 0, 77, 77, 2, 0, 20, 77, 77};
  ortova_rectifier handle{1};
  int32_t scores[4] = {-1, -1, -1, -1};
  EXPECT_EQ(ComputeMainFIQEx(&handle, frame.data(), 4, 3, 250, 250, scores), 118);
  EXPECT_EQ(scores[0], 1);   // 400 x 0, 400 x 2
  EXPECT_EQ(scores[1], 28);  // 400 x 77, 400 x 20: m = 48, sqrt(650000 / 799)
  EXPECT_EQ(scores[2], 89);  // 400 x 77, 400 x 255: m = 166, sqrt(6336800 / 799)
  EXPECT_EQ(scores[3], 0);   // 800 x 77
  EXPECT_EQ(d.calls.size(), 3200u);
}

// The source position starts at (0, 0) in every call and carries over from
// one lookup to the next, across windows, when a lookup writes nothing.
TEST(MainFiqEx, ALookupThatWritesNothingRepeatsThePreviousPosition) {
  OrtovaDouble& d = OrtovaDouble::Reset();
  int call = 0;
  d.mapPoint = [&call](int32_t, int32_t, int32_t* sx, int32_t* sy) {
    const int i = call++;
    auto set = [&](int32_t x, int32_t y) {
      *sx = x;
      *sy = y;
    };
    if (i >= 400 && i < 800) set(1, 0);  // calls 0 ... 399 read (0, 0)
    if (i == 800) set(3, 1);             // the whole right window reads (3, 1)
    if (i >= 1600 && i < 2000) set(2, 1);
    if (i >= 2000 && i < 2400) set(1, 1);
    if (i >= 2800) set(2, 0);            // calls 2400 ... 2799 repeat (1, 1)
  };
  // Row 0: 200 0 20 77; row 1: 77 0 2 20.
  const std::vector<uint8_t> frame = {200, 0, 20, 77, 77, 0, 2, 20};
  ortova_rectifier handle{1};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    call = 0;
    int32_t scores[4] = {-1, -1, -1, -1};
    EXPECT_EQ(ComputeMainFIQEx(&handle, frame.data(), 4, 2, 250, 250, scores), 111);
    EXPECT_EQ(scores[0], 100);  // 400 x 200, 400 x 0
    EXPECT_EQ(scores[1], 0);    // 800 x 20
    EXPECT_EQ(scores[2], 1);    // 400 x 2, 400 x 0
    EXPECT_EQ(scores[3], 10);   // 400 x 0, 400 x 20
  }
}

}  // namespace
