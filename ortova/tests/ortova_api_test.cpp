// SPDX-License-Identifier: MIT
// The handle's set-up, point look-up and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "ortova.h"
#include "ortova_test_support.h"

namespace ortova_test {
namespace {

const GridCase kCornerCases[] = {
    {"upright", {10, 20, 110, 20, 10, 95, 110, 95}, 100, 75},
    {"upper region", {690, 393, 788, 410, 677, 466, 775, 484}, 100, 75},
    {"middle region", {690, 488, 788, 505, 682, 537, 779, 554}, 100, 50},
    {"perspective", {300, 200, 1300, 260, 200, 1000, 1450, 1100}, 160, 120},
    {"mirrored", {900, 100, 100, 100, 900, 700, 100, 700}, 3, 2},
    {"turned half round", {1500, 1100, 1400, 1100, 1500, 1000, 1400, 1000}, 100, 100},
};

TEST(OrtovaPoints, TargetCornersGiveTheGridPoints) {
  for (const GridCase& cc : kCornerCases) {
    SCOPED_TRACE(cc.name);
    const Handle h = MakeHandle(1600, 1200, cc.grid, cc.targetW, cc.targetH);
    ASSERT_TRUE(h);
    const int32_t corners[4][2] = {{0, 0}, {cc.targetW, 0}, {0, cc.targetH},
                                   {cc.targetW, cc.targetH}};
    for (int k = 0; k < 4; ++k) {
      int32_t x = -1;
      int32_t y = -1;
      ASSERT_EQ(ortova_get_ori_offset(h.get(), corners[k][0], corners[k][1], &x, &y), ORTOVA_OK);
      EXPECT_EQ(x, cc.grid[static_cast<size_t>(2 * k)]) << "corner " << k;
      EXPECT_EQ(y, cc.grid[static_cast<size_t>(2 * k + 1)]) << "corner " << k;
    }
  }
}

// A projective mapping sends the target's centre to the crossing of the
// grid's diagonals (a bilinear one would not), and keeps straight lines.
TEST(OrtovaPoints, MappingIsProjective) {
  const GridPoints g = {100, 100, 1100, 300, 200, 900, 1500, 1150};
  const Handle h = MakeHandle(1600, 1200, g, 400, 300);
  ASSERT_TRUE(h);
  // Diagonals 0-3 and 1-2.
  const double d1x = g[6] - g[0];
  const double d1y = g[7] - g[1];
  const double d2x = g[4] - g[2];
  const double d2y = g[5] - g[3];
  const double t = ((g[2] - g[0]) * d2y - (g[3] - g[1]) * d2x) / (d1x * d2y - d1y * d2x);
  const double cx = g[0] + t * d1x;
  const double cy = g[1] + t * d1y;
  int32_t x = 0;
  int32_t y = 0;
  ASSERT_EQ(ortova_get_ori_offset(h.get(), 200, 150, &x, &y), ORTOVA_OK);
  EXPECT_EQ(x, std::lround(cx));
  EXPECT_EQ(y, std::lround(cy));
  // The bilinear blend of the corners lies well away from that point.
  const double meanX = (g[0] + g[2] + g[4] + g[6]) / 4.0;
  const double meanY = (g[1] + g[3] + g[5] + g[7]) / 4.0;
  EXPECT_GT(std::hypot(meanX - cx, meanY - cy), 20.0);

  // Points along the target's diagonal stay near the grid's diagonal 0-3.
  for (int32_t k = 0; k <= 10; ++k) {
    ASSERT_EQ(ortova_get_ori_offset(h.get(), 40 * k, 30 * k, &x, &y), ORTOVA_OK);
    const double distance = std::fabs((x - g[0]) * d1y - (y - g[1]) * d1x) / std::hypot(d1x, d1y);
    EXPECT_LE(distance, 1.0) << k;
  }
}

TEST(OrtovaPoints, NearestPixelAndClampedToTheFrame) {
  // 2x magnification: target point (u, v) maps to (10 + u/2, 10 + v/2).
  const Handle h = MakeHandle(40, 30, {10, 10, 20, 10, 10, 20, 20, 20}, 20, 20);
  ASSERT_TRUE(h);
  struct Row {
    int32_t u, v, x, y;
  };
  const Row rows[] = {
      {0, 0, 10, 10},      {1, 1, 11, 11},     // halves round up
      {2, 3, 11, 12},      {19, 19, 20, 20},   // inside the target
      {-100, 0, 0, 10},    {0, -100, 10, 0},   // past the left and top
      {100, 100, 39, 29},  {60, 39, 39, 29},   // past the right and bottom
      {INT32_MAX, INT32_MIN, 39, 0},           // far away
  };
  for (const Row& r : rows) {
    int32_t x = -1;
    int32_t y = -1;
    ASSERT_EQ(ortova_get_ori_offset(h.get(), r.u, r.v, &x, &y), ORTOVA_OK) << r.u << "," << r.v;
    EXPECT_EQ(x, r.x) << r.u << "," << r.v;
    EXPECT_EQ(y, r.y) << r.u << "," << r.v;
  }
}

// Extreme grids, sizes and points: no overflow, the answer stays in the
// frame or the point is refused (UBSan checks the conversions).
TEST(OrtovaPoints, ExtremeValuesStayDefined) {
  const GridPoints grids[] = {
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MAX},
      {0, 0, 10, 0, 0, 10, INT32_MAX, INT32_MAX},  // strongly perspective
      {0, 0, INT32_MAX, 0, 0, 1, 1, 1},
      {-5, -5, 5, -5, -5, 5, 6, 6},
  };
  const int32_t points[] = {INT32_MIN, -1000000, -1, 0, 1, 1000000, INT32_MAX};
  for (const GridPoints& g : grids) {
    const Handle h = MakeHandle(1600, 1200, g, INT32_MAX, INT32_MAX);
    ASSERT_TRUE(h);
    for (const int32_t u : points) {
      for (const int32_t v : points) {
        int32_t x = -7;
        int32_t y = -7;
        const int32_t rc = ortova_get_ori_offset(h.get(), u, v, &x, &y);
        if (rc == ORTOVA_OK) {
          EXPECT_TRUE(x >= 0 && x < 1600 && y >= 0 && y < 1200) << u << "," << v;
        } else {
          EXPECT_EQ(rc, ORTOVA_ERROR_ARGUMENT);
          EXPECT_EQ(x, -7);
          EXPECT_EQ(y, -7);
        }
      }
    }
  }
}

// A perspective grid has a horizon: target points on or past it have no
// frame point.
TEST(OrtovaPoints, PointsPastTheHorizonAreRefused) {
  // Near edge 1000 wide, far edge 100: the target's rows converge on the
  // vanishing point (500, 111.1), and the horizon is the target row
  // v = -100/9, a little before the near edge.
  const Handle h = MakeHandle(1600, 1200, {0, 0, 1000, 0, 450, 100, 550, 100}, 100, 100);
  ASSERT_TRUE(h);
  int32_t x = 5;
  int32_t y = 5;
  ASSERT_EQ(ortova_get_ori_offset(h.get(), 50, 1000, &x, &y), ORTOVA_OK);
  EXPECT_EQ(x, 500);
  EXPECT_EQ(y, 110);
  ASSERT_EQ(ortova_get_ori_offset(h.get(), 50, -11, &x, &y), ORTOVA_OK);
  EXPECT_EQ(y, 0);  // far above the frame, clamped
  for (const int32_t v : {-12, -20, INT32_MIN}) {
    int32_t x2 = 5;
    int32_t y2 = 5;
    EXPECT_EQ(ortova_get_ori_offset(h.get(), 50, v, &x2, &y2), ORTOVA_ERROR_ARGUMENT) << v;
    EXPECT_EQ(x2, 5);
    EXPECT_EQ(y2, 5);
  }
}

TEST(OrtovaRefusals, NullHandle) {
  uint8_t raw[4] = {1, 2, 3, 4};
  uint8_t planes[3] = {9, 9, 9};
  int32_t x = 9;
  int32_t y = 9;
  EXPECT_EQ(ortova_quality(nullptr, 0), ORTOVA_ERROR_HANDLE);
  EXPECT_EQ(ortova_size_origin(nullptr, 1600, 1200), ORTOVA_ERROR_HANDLE);
  EXPECT_EQ(ortova_grid(nullptr, 0, 0, 10, 0, 0, 10, 10, 10), ORTOVA_ERROR_HANDLE);
  EXPECT_EQ(ortova_size_target(nullptr, 10, 10), ORTOVA_ERROR_HANDLE);
  EXPECT_EQ(ortova_image_to_rgb(nullptr, raw, &planes[0], &planes[1], &planes[2]),
            ORTOVA_ERROR_HANDLE);
  EXPECT_EQ(ortova_get_ori_offset(nullptr, 0, 0, &x, &y), ORTOVA_ERROR_HANDLE);
  EXPECT_EQ(ortova_free(nullptr), ORTOVA_OK);
  EXPECT_EQ(ortova_init(nullptr), ORTOVA_ERROR_ARGUMENT);
  EXPECT_EQ(planes[0] + planes[1] + planes[2], 27);
  EXPECT_EQ(x + y, 18);
}

// Each of the three settings is needed; a handle missing one writes nothing.
TEST(OrtovaRefusals, IncompleteSetUp) {
  const Mosaic m = MakeMosaic(16, 16, [](Colour, int32_t, int32_t) -> uint8_t { return 77; });
  enum Step { kOrigin = 1, kGrid = 2, kTarget = 4 };
  for (int steps = 0; steps < 7; ++steps) {
    SCOPED_TRACE("steps " + std::to_string(steps));
    const Handle h = NewHandle();
    ASSERT_TRUE(h);
    if ((steps & kOrigin) != 0) {
      ASSERT_EQ(ortova_size_origin(h.get(), 16, 16), ORTOVA_OK);
    }
    if ((steps & kGrid) != 0) {
      ASSERT_EQ(ortova_grid(h.get(), 2, 2, 6, 2, 2, 6, 6, 6), ORTOVA_OK);
    }
    if ((steps & kTarget) != 0) {
      ASSERT_EQ(ortova_size_target(h.get(), 4, 4), ORTOVA_OK);
    }
    PlaneSet out(4, 4);
    EXPECT_EQ(Rectify(h.get(), m, out), ORTOVA_ERROR_STATE);
    EXPECT_TRUE(out.AllEqual(0xA5));
    int32_t x = -3;
    int32_t y = -3;
    EXPECT_EQ(ortova_get_ori_offset(h.get(), 1, 1, &x, &y), ORTOVA_ERROR_STATE);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, -3);
  }
}

TEST(OrtovaRefusals, NullPointers) {
  const Mosaic m = MakeMosaic(16, 16, [](Colour, int32_t, int32_t) -> uint8_t { return 77; });
  const Handle h = MakeHandle(16, 16, {2, 2, 6, 2, 2, 6, 6, 6}, 4, 4);
  ASSERT_TRUE(h);
  PlaneSet out(4, 4);
  const uint8_t* raw = m.pixels.get();
  EXPECT_EQ(ortova_image_to_rgb(h.get(), nullptr, out.red(), out.green(), out.blue()),
            ORTOVA_ERROR_ARGUMENT);
  EXPECT_EQ(ortova_image_to_rgb(h.get(), raw, nullptr, out.green(), out.blue()),
            ORTOVA_ERROR_ARGUMENT);
  EXPECT_EQ(ortova_image_to_rgb(h.get(), raw, out.red(), nullptr, out.blue()),
            ORTOVA_ERROR_ARGUMENT);
  EXPECT_EQ(ortova_image_to_rgb(h.get(), raw, out.red(), out.green(), nullptr),
            ORTOVA_ERROR_ARGUMENT);
  EXPECT_TRUE(out.AllEqual(0xA5));
  int32_t v = -3;
  EXPECT_EQ(ortova_get_ori_offset(h.get(), 0, 0, &v, nullptr), ORTOVA_ERROR_ARGUMENT);
  EXPECT_EQ(ortova_get_ori_offset(h.get(), 0, 0, nullptr, &v), ORTOVA_ERROR_ARGUMENT);
  EXPECT_EQ(v, -3);
  // The handle still works.
  EXPECT_EQ(Rectify(h.get(), m, out), ORTOVA_OK);
  EXPECT_TRUE(out.AllEqual(77));
}

// Refused sizes and grids leave the previous setting in force.
TEST(OrtovaRefusals, BadSizesAndGridsKeepTheSetting) {
  // Frame 40 x 30, upright grid at (10, 10), target 8 x 6: target (8, 6) is
  // frame (18, 16); a point far away clamps to (39, 29).
  const Handle h = MakeHandle(40, 30, {10, 10, 18, 10, 10, 16, 18, 16}, 8, 6);
  ASSERT_TRUE(h);
  auto expectSetting = [&](const std::string& after) {
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_EQ(ortova_get_ori_offset(h.get(), 8, 6, &x, &y), ORTOVA_OK) << after;
    EXPECT_EQ(x, 18) << after;
    EXPECT_EQ(y, 16) << after;
    ASSERT_EQ(ortova_get_ori_offset(h.get(), 1000, 1000, &x, &y), ORTOVA_OK) << after;
    EXPECT_EQ(x, 39) << after;
    EXPECT_EQ(y, 29) << after;
  };
  const int32_t badSizes[][2] = {{0, 10}, {10, 0}, {-1, 10}, {10, -1}, {INT32_MIN, INT32_MIN}};
  for (const auto& s : badSizes) {
    EXPECT_EQ(ortova_size_origin(h.get(), s[0], s[1]), ORTOVA_ERROR_ARGUMENT);
    EXPECT_EQ(ortova_size_target(h.get(), s[0], s[1]), ORTOVA_ERROR_ARGUMENT);
    expectSetting("size " + std::to_string(s[0]) + "x" + std::to_string(s[1]));
  }
  // A frame needs a whole mosaic cell, so that every colour has a sample.
  EXPECT_EQ(ortova_size_origin(h.get(), 1, 30), ORTOVA_ERROR_ARGUMENT);
  EXPECT_EQ(ortova_size_origin(h.get(), 40, 1), ORTOVA_ERROR_ARGUMENT);
  expectSetting("a frame of one column or row");

  struct BadGrid {
    const char* name;
    GridPoints g;
  };
  const BadGrid badGrids[] = {
      {"one point", {5, 5, 5, 5, 5, 5, 5, 5}},
      {"collinear", {0, 0, 10, 0, 20, 0, 30, 0}},
      {"three collinear", {0, 0, 10, 0, 0, 10, 5, 5}},
      {"reflex at the height corner", {0, 0, 10, 0, 0, 10, -5, 30}},
      {"bow tie", {0, 0, 10, 10, 0, 10, 10, 0}},
      {"dented", {0, 0, 10, 0, 0, 10, 3, 3}},
      {"repeated corner", {0, 0, 10, 0, 10, 0, 10, 10}},
      // The pivot lies on the line from point 1 to point 2; rounding alone
      // would let this one through.
      {"straight angle at the pivot",
       {-699, 852, -836033455, -546533084, 1269279801, 829758852, 552473, -2537709}},
      {"huge and flat",
       {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN + 1, INT32_MIN + 1, INT32_MAX - 1,
        INT32_MAX - 1}},
  };
  for (const BadGrid& b : badGrids) {
    EXPECT_EQ(ortova_grid(h.get(), b.g[0], b.g[1], b.g[2], b.g[3], b.g[4], b.g[5], b.g[6], b.g[7]),
              ORTOVA_ERROR_ARGUMENT)
        << b.name;
    expectSetting(b.name);
  }
}

TEST(OrtovaRefusals, ResettingTakesEffect) {
  const Handle h = MakeHandle(40, 30, {10, 10, 18, 10, 10, 16, 18, 16}, 8, 6);
  ASSERT_TRUE(h);
  int32_t x = 0;
  int32_t y = 0;
  // The grid and the target can each be replaced; the mapping follows.
  ASSERT_EQ(ortova_size_target(h.get(), 16, 12), ORTOVA_OK);
  ASSERT_EQ(ortova_get_ori_offset(h.get(), 8, 6, &x, &y), ORTOVA_OK);
  EXPECT_EQ(x, 14);
  EXPECT_EQ(y, 13);
  ASSERT_EQ(ortova_grid(h.get(), 0, 0, 16, 0, 0, 12, 16, 12), ORTOVA_OK);
  ASSERT_EQ(ortova_get_ori_offset(h.get(), 8, 6, &x, &y), ORTOVA_OK);
  EXPECT_EQ(x, 8);
  EXPECT_EQ(y, 6);
  ASSERT_EQ(ortova_size_origin(h.get(), 6, 5), ORTOVA_OK);
  ASSERT_EQ(ortova_get_ori_offset(h.get(), 8, 6, &x, &y), ORTOVA_OK);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 4);
}

// A frame or target size set again takes effect when either side changes,
// also to the other size's values, and unchanged keeps what the handle gives:
// each handle rectifies as one set up with its final sizes from the start.
TEST(OrtovaRefusals, SizesSetAgainOneSideAtATime) {
  const GridPoints grid = {10, 10, 18, 10, 10, 16, 18, 16};
  const struct {
    const char* name;
    int32_t originW, originH, targetW, targetH;
  } cases[] = {
      {"the same sizes again", 40, 30, 8, 6}, {"target height only", 40, 30, 8, 9},
      {"target width only", 40, 30, 11, 6},   {"frame height only", 40, 12, 8, 6},
      {"frame width only", 12, 30, 8, 6},     {"frame to the target's size", 8, 6, 8, 6},
      {"target to the frame's size", 40, 30, 40, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Handle h = MakeHandle(40, 30, grid, 8, 6);
    ASSERT_TRUE(h);
    ASSERT_EQ(ortova_size_origin(h.get(), c.originW, c.originH), ORTOVA_OK);
    ASSERT_EQ(ortova_size_target(h.get(), c.targetW, c.targetH), ORTOVA_OK);
    const Handle fresh = MakeHandle(c.originW, c.originH, grid, c.targetW, c.targetH);
    ASSERT_TRUE(fresh);
    const Mosaic m = MakeMosaic(c.originW, c.originH, [](Colour colour, int32_t x, int32_t y) {
      return static_cast<uint8_t>(7 * x + 13 * y + 50 * static_cast<int>(colour));
    });
    PlaneSet got(c.targetW, c.targetH), want(c.targetW, c.targetH);
    ASSERT_EQ(Rectify(h.get(), m, got), ORTOVA_OK);
    ASSERT_EQ(Rectify(fresh.get(), m, want), ORTOVA_OK);
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_TRUE(std::equal(got.planes[k].get(), got.planes[k].get() + got.size,
                             want.planes[k].get()))
          << "plane " << k;
    }
  }
}

TEST(OrtovaHandles, AreIndependent) {
  const Mosaic m = MakeMosaic(16, 16, [](Colour c, int32_t, int32_t) -> uint8_t {
    return c == Colour::kRed ? 10 : c == Colour::kGreen ? 20 : 30;
  });
  const Handle a = MakeHandle(16, 16, {2, 2, 6, 2, 2, 6, 6, 6}, 4, 4);
  const Handle b = MakeHandle(16, 16, {0, 0, 16, 0, 0, 16, 16, 16}, 8, 8, ORTOVA_MODE_NEAREST);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(ortova_quality(a.get(), ORTOVA_MODE_NEAREST), ORTOVA_OK);
  ASSERT_EQ(ortova_quality(b.get(), ORTOVA_MODE_BILINEAR), ORTOVA_OK);
  int32_t x = 0;
  int32_t y = 0;
  ASSERT_EQ(ortova_get_ori_offset(a.get(), 4, 4, &x, &y), ORTOVA_OK);
  EXPECT_EQ(x, 6);
  ASSERT_EQ(ortova_get_ori_offset(b.get(), 4, 4, &x, &y), ORTOVA_OK);
  EXPECT_EQ(x, 8);
  PlaneSet outA(4, 4);
  PlaneSet outB(8, 8);
  EXPECT_EQ(Rectify(a.get(), m, outA), ORTOVA_OK);
  EXPECT_EQ(Rectify(b.get(), m, outB), ORTOVA_OK);
  EXPECT_EQ(outA.at(Colour::kBlue, 3, 3), 30);
  EXPECT_EQ(outB.at(Colour::kRed, 7, 7), 10);
}

}  // namespace
}  // namespace ortova_test
