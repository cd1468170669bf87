// SPDX-License-Identifier: MIT
// ortova_image_to_rgb: what the three planes hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ortova.h"
#include "ortova_test_support.h"

namespace ortova_test {
namespace {

// Frames in these tests are 64 x 48 unless a test says otherwise.
const GridCase kGrids[] = {
    {"upright", {10, 8, 30, 8, 10, 20, 30, 20}, 20, 12},
    {"turned 10 degrees", {20, 10, 38, 13, 17, 24, 35, 27}, 18, 14},
    {"perspective", {12, 6, 50, 10, 8, 40, 56, 44}, 30, 25},
    {"mirrored", {40, 10, 10, 10, 40, 35, 10, 35}, 30, 25},
    {"magnified", {20, 20, 25, 20, 20, 24, 25, 24}, 40, 32},
    {"past every edge", {-15, -10, 80, -12, -20, 60, 75, 70}, 50, 40},
    {"outside the frame", {-40, -30, -20, -30, -40, -10, -20, -10}, 8, 8},
};

TEST(OrtovaImage, ConstantColoursGiveConstantPlanes) {
  const Mosaic m = MakeMosaic(64, 48, [](Colour c, int32_t, int32_t) -> uint8_t {
    return c == Colour::kRed ? 201 : c == Colour::kGreen ? 97 : 3;
  });
  for (const int32_t mode : {ORTOVA_MODE_BILINEAR, ORTOVA_MODE_NEAREST}) {
    for (const GridCase& gc : kGrids) {
      SCOPED_TRACE(std::string(gc.name) + ", mode " + std::to_string(mode));
      const Handle h = MakeHandle(m.width, m.height, gc.grid, gc.targetW, gc.targetH, mode);
      ASSERT_TRUE(h);
      PlaneSet out(gc.targetW, gc.targetH);
      ASSERT_EQ(Rectify(h.get(), m, out), ORTOVA_OK);
      for (int32_t v = 0; v < gc.targetH; ++v) {
        for (int32_t u = 0; u < gc.targetW; ++u) {
          ASSERT_EQ(out.at(Colour::kRed, u, v), 201) << u << "," << v;
          ASSERT_EQ(out.at(Colour::kGreen, u, v), 97) << u << "," << v;
          ASSERT_EQ(out.at(Colour::kBlue, u, v), 3) << u << "," << v;
        }
      }
    }
  }
}

// An upright grid of the target's size copies pixels one to one.  Each plane
// then holds the raw value at the sites of its colour and the classic
// bilinear demosaic elsewhere: the mean of the two or four nearest samples of
// the colour, halves rounded up.
TEST(OrtovaImage, UprightGridIsTheClassicDemosaic) {
  std::mt19937 rng(7);
  const Mosaic m = MakeMosaic(40, 30, [&](Colour, int32_t, int32_t) {
    return static_cast<uint8_t>(rng() & 0xFF);
  });
  auto mean = [&](std::initializer_list<std::pair<int, int>> at) {
    int sum = 0;
    for (const auto& [x, y] : at) sum += m.at(x, y);
    const int n = static_cast<int>(at.size());
    return static_cast<uint8_t>((2 * sum + n) / (2 * n));
  };
  auto expected = [&](Colour plane, int x, int y) -> uint8_t {
    const Colour site = ColourAt(x, y);
    if (site == plane) return m.at(x, y);
    if (plane == Colour::kGreen) return mean({{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}});
    if (site != Colour::kGreen) {
      return mean({{x - 1, y - 1}, {x + 1, y - 1}, {x - 1, y + 1}, {x + 1, y + 1}});
    }
    // A green site: its red and blue neighbours lie along its row or its
    // column, depending on the row.
    const bool alongRow = (plane == Colour::kRed) == (y % 2 == 0);
    return alongRow ? mean({{x - 1, y}, {x + 1, y}}) : mean({{x, y - 1}, {x, y + 1}});
  };
  // Every phase of the mosaic under the pivot.
  for (const int x0 : {4, 5}) {
    for (const int y0 : {6, 7}) {
      SCOPED_TRACE("pivot " + std::to_string(x0) + "," + std::to_string(y0));
      const int32_t w = 24;
      const int32_t h = 18;
      for (const int32_t mode : {ORTOVA_MODE_BILINEAR, ORTOVA_MODE_NEAREST}) {
        const Handle r = MakeHandle(m.width, m.height,
                               {x0, y0, x0 + w, y0, x0, y0 + h, x0 + w, y0 + h}, w, h, mode);
        ASSERT_TRUE(r);
        PlaneSet out(w, h);
        ASSERT_EQ(Rectify(r.get(), m, out), ORTOVA_OK);
        for (int32_t v = 0; v < h; ++v) {
          for (int32_t u = 0; u < w; ++u) {
            const int x = x0 + u;
            const int y = y0 + v;
            for (const Colour c : {Colour::kRed, Colour::kGreen, Colour::kBlue}) {
              if (mode == ORTOVA_MODE_BILINEAR) {
                ASSERT_EQ(out.at(c, u, v), expected(c, x, y))
                    << "plane " << static_cast<int>(c) << " at " << x << "," << y;
              } else if (ColourAt(x, y) == c) {
                ASSERT_EQ(out.at(c, u, v), m.at(x, y));
              }
            }
          }
        }
      }
    }
  }
}

// A smooth colour field sampled into the mosaic is reproduced within one
// level of its value at the exact mapped point, for the regions libtarnel
// places in a full frame and for a perspective view.
TEST(OrtovaImage, SmoothFieldWithinOneLevel) {
  auto field = [](Colour c, double x, double y) {
    switch (c) {
      case Colour::kRed: return 40.0 + 0.09 * x + 0.05 * y;
      case Colour::kGreen: return 128.0 + 60.0 * std::sin(x / 90.0) * std::cos(y / 70.0);
      case Colour::kBlue: return 230.0 - 0.07 * x - 0.08 * y + 1e-5 * (x - 800) * (y - 600);
    }
    return 0.0;
  };
  const Mosaic m = MakeMosaic(1600, 1200, [&](Colour c, int32_t x, int32_t y) {
    return static_cast<uint8_t>(std::lround(field(c, x, y)));
  });
  const GridCase cases[] = {
      {"upper region", {690, 393, 788, 410, 677, 466, 775, 484}, 100, 75},
      {"middle region", {690, 488, 788, 505, 682, 537, 779, 554}, 100, 50},
      {"lower region", {690, 558, 788, 575, 677, 631, 775, 649}, 100, 75},
      {"perspective", {300, 200, 1300, 260, 200, 1000, 1450, 1100}, 160, 120},
      {"shrunk and turned", {100, 300, 1100, 100, 300, 1100, 1300, 900}, 120, 120},
  };
  for (const GridCase& gc : cases) {
    SCOPED_TRACE(gc.name);
    const Handle h = MakeHandle(m.width, m.height, gc.grid, gc.targetW, gc.targetH);
    ASSERT_TRUE(h);
    PlaneSet out(gc.targetW, gc.targetH);
    ASSERT_EQ(Rectify(h.get(), m, out), ORTOVA_OK);
    const ReferenceMap map(gc.grid, gc.targetW, gc.targetH);
    for (int32_t v = 0; v < gc.targetH; ++v) {
      for (int32_t u = 0; u < gc.targetW; ++u) {
        double x = 0.0;
        double y = 0.0;
        map.Map(u, v, &x, &y);
        for (const Colour c : {Colour::kRed, Colour::kGreen, Colour::kBlue}) {
          ASSERT_NEAR(out.at(c, u, v), field(c, x, y), 1.0)
              << "plane " << static_cast<int>(c) << " at " << u << "," << v;
        }
      }
    }
  }
}

// Whether a plane level is the reference's at (x, y).  The library and the
// reference map through different arithmetic, so where a level or a nearest
// sample changes right at the point, the last bits may decide: a point a
// hair away, or the half-pixel point the two stand for, may answer instead.
bool Agrees(int got, const Mosaic& m, Colour c, double x, double y, bool nearest) {
  constexpr double kHair = 1e-9;
  auto candidates = [&](double p, double last) {
    p = std::fmin(std::fmax(p, 0.0), last);
    const double half = std::round(2.0 * p) / 2.0;
    return std::array<double, 4>{p, p - kHair, p + kHair,
                                 std::fabs(half - p) < kHair ? half : p};
  };
  for (const double cx : candidates(x, m.width - 1.0)) {
    for (const double cy : candidates(y, m.height - 1.0)) {
      const double want = ReferenceSample(m, c, cx, cy, nearest);
      if (got == static_cast<int>(std::floor(want + 0.5))) return true;
      if (std::fabs(want - std::floor(want) - 0.5) < kHair && std::fabs(got - want) < 0.5 + kHair) {
        return true;
      }
    }
  }
  return false;
}

// The planes agree with a plain reference of the documented interpolation
// over random frames and grids, including grids that reach past the frame,
// odd frame sizes and the smallest frame.  The frames are exactly their size,
// so an out-of-bounds read fails under AddressSanitizer.
TEST(OrtovaImage, MatchesPlainReferenceEverywhere) {
  std::mt19937 rng(2024);
  const int32_t sizes[][2] = {{2, 2}, {3, 3}, {2, 5}, {7, 4}, {33, 21}, {64, 48}};
  int compared = 0;
  for (const auto& size : sizes) {
    const Mosaic m = MakeMosaic(size[0], size[1], [&](Colour, int32_t, int32_t) {
      return static_cast<uint8_t>(rng() & 0xFF);
    });
    std::uniform_int_distribution<int32_t> pos(-size[0] / 2 - 3, size[0] + size[0] / 2 + 3);
    std::uniform_int_distribution<int32_t> target(1, 24);
    for (int trial = 0; trial < 60; ++trial) {
      const GridPoints g = {pos(rng), pos(rng), pos(rng), pos(rng),
                            pos(rng), pos(rng), pos(rng), pos(rng)};
      const int32_t tw = target(rng);
      const int32_t th = target(rng);
      for (const int32_t mode : {ORTOVA_MODE_BILINEAR, ORTOVA_MODE_NEAREST}) {
        const Handle h = MakeHandle(m.width, m.height, g, tw, th, mode);
        if (!h) continue;  // a random grid that is not convex
        PlaneSet out(tw, th);
        ASSERT_EQ(Rectify(h.get(), m, out), ORTOVA_OK);
        const ReferenceMap map(g, tw, th);
        for (int32_t v = 0; v < th; ++v) {
          for (int32_t u = 0; u < tw; ++u) {
            double x = 0.0;
            double y = 0.0;
            map.Map(u, v, &x, &y);
            for (const Colour c : {Colour::kRed, Colour::kGreen, Colour::kBlue}) {
              ASSERT_TRUE(Agrees(out.at(c, u, v), m, c, x, y, mode == ORTOVA_MODE_NEAREST))
                  << "frame " << m.width << "x" << m.height << " grid " << g[0] << "," << g[1]
                  << " " << g[2] << "," << g[3] << " " << g[4] << "," << g[5] << " " << g[6]
                  << "," << g[7] << " target " << tw << "x" << th << " pixel " << u << "," << v
                  << " plane " << static_cast<int>(c) << " mode " << mode;
              ++compared;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 10000);
}

// Widely spaced samples: upright grids of 4.33 ... 4.67 frame pixels per
// target pixel put the blocks of four neighbouring target pixels 12 to 14
// columns apart, on both sides of the widest spread that one 16-byte load
// covers.  Whichever way the library reads them, the planes are the
// reference's.
TEST(OrtovaImage, WidelySpacedSamplesMatchTheReference) {
  std::mt19937 rng(77);
  const Mosaic m = MakeMosaic(160, 40, [&](Colour, int32_t, int32_t) {
    return static_cast<uint8_t>(rng() & 0xFF);
  });
  int compared = 0;
  for (const int32_t gridWidth : {65, 66, 67, 68, 69}) {  // 15 target pixels wide
    for (const int32_t left : {3, 4, 5, 6}) {
      const GridPoints g = {left, 5, left + gridWidth, 5, left, 25, left + gridWidth, 25};
      const Handle h = MakeHandle(m.width, m.height, g, 15, 20);
      ASSERT_TRUE(h);
      PlaneSet out(15, 20);
      ASSERT_EQ(Rectify(h.get(), m, out), ORTOVA_OK);
      const ReferenceMap map(g, 15, 20);
      for (int32_t v = 0; v < 20; ++v) {
        for (int32_t u = 0; u < 15; ++u) {
          double x = 0.0, y = 0.0;
          map.Map(u, v, &x, &y);
          for (const Colour c : {Colour::kRed, Colour::kGreen, Colour::kBlue}) {
            ASSERT_TRUE(Agrees(out.at(c, u, v), m, c, x, y, false))
                << "grid width " << gridWidth << " left " << left << " pixel " << u << "," << v
                << " plane " << static_cast<int>(c);
            ++compared;
          }
        }
      }
    }
  }
  EXPECT_EQ(compared, 5 * 4 * 15 * 20 * 3);
}

// A region beyond an edge reads the border: left of the frame every target
// pixel sees column 0, so each plane repeats what it gives at column 0.
TEST(OrtovaImage, BeyondTheEdgeReadsTheBorder) {
  std::mt19937 rng(3);
  const Mosaic m = MakeMosaic(20, 16, [&](Colour, int32_t, int32_t) {
    return static_cast<uint8_t>(rng() & 0xFF);
  });
  // Column 0 itself, one target row per frame row.
  const Handle border = MakeHandle(m.width, m.height, {0, 0, 1, 0, 0, 16, 1, 16}, 1, 16);
  const Handle beyond = MakeHandle(m.width, m.height, {-30, 0, -10, 0, -30, 16, -10, 16}, 5, 16);
  ASSERT_TRUE(border && beyond);
  PlaneSet edge(1, 16);
  PlaneSet out(5, 16);
  ASSERT_EQ(Rectify(border.get(), m, edge), ORTOVA_OK);
  ASSERT_EQ(Rectify(beyond.get(), m, out), ORTOVA_OK);
  for (int32_t v = 0; v < 16; ++v) {
    for (int32_t u = 0; u < 5; ++u) {
      for (const Colour c : {Colour::kRed, Colour::kGreen, Colour::kBlue}) {
        ASSERT_EQ(out.at(c, u, v), edge.at(c, 0, v)) << u << "," << v;
      }
    }
    // Red is absent from column 0: it comes from column 1 of the same row
    // on red rows.
    if (v % 2 == 0) {
      EXPECT_EQ(edge.at(Colour::kRed, 0, v), m.at(1, v));
    }
  }
}

// Every setting may change after the handle has been used: each change
// takes full effect, as if the handle had been set up that way from the
// start (what the handle works out per setting is worked out again).
TEST(OrtovaImage, ChangesAfterUseTakeEffect) {
  struct Setting {
    int32_t originW, originH;
    GridPoints grid;
    int32_t targetW, targetH;
    int32_t mode;
  };
  struct Step {
    const char* name;
    void (*apply)(Setting&);
  };
  const Step steps[] = {
      {"set up", [](Setting&) {}},
      {"another grid", [](Setting& s) { s.grid = {12, 6, 50, 10, 8, 40, 56, 44}; }},
      {"a larger target", [](Setting& s) { s.targetW = 40, s.targetH = 30; }},
      {"a target narrower than eight", [](Setting& s) { s.targetW = 7, s.targetH = 3; }},
      {"a single pixel", [](Setting& s) { s.targetW = 1, s.targetH = 1; }},
      {"mode 1", [](Setting& s) { s.mode = ORTOVA_MODE_NEAREST; }},
      {"mode 1, another target", [](Setting& s) { s.targetW = 33, s.targetH = 17; }},
      {"mode 0 again", [](Setting& s) { s.mode = ORTOVA_MODE_BILINEAR; }},
      {"a smaller frame", [](Setting& s) { s.originW = 40, s.originH = 30; }},
      {"a target of 34,000 pixels", [](Setting& s) { s.targetW = 200, s.targetH = 170; }},
      {"a small target again", [](Setting& s) { s.targetW = 25, s.targetH = 18; }},
  };
  std::mt19937 rng(11);
  Setting now{64, 48, {20, 10, 38, 13, 17, 24, 35, 27}, 20, 12, ORTOVA_MODE_BILINEAR};
  const Handle h = MakeHandle(now.originW, now.originH, now.grid, now.targetW, now.targetH);
  ASSERT_TRUE(h);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const Setting before = now;
    step.apply(now);
    const GridPoints& g = now.grid;
    if (now.mode != before.mode) {
      ASSERT_EQ(ortova_quality(h.get(), now.mode), ORTOVA_OK);
    }
    if (now.originW != before.originW || now.originH != before.originH) {
      ASSERT_EQ(ortova_size_origin(h.get(), now.originW, now.originH), ORTOVA_OK);
    }
    if (now.grid != before.grid) {
      ASSERT_EQ(ortova_grid(h.get(), g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]), ORTOVA_OK);
    }
    if (now.targetW != before.targetW || now.targetH != before.targetH) {
      ASSERT_EQ(ortova_size_target(h.get(), now.targetW, now.targetH), ORTOVA_OK);
    }
    const Handle fresh =
        MakeHandle(now.originW, now.originH, now.grid, now.targetW, now.targetH, now.mode);
    ASSERT_TRUE(fresh);
    const Mosaic m = MakeMosaic(now.originW, now.originH, [&](Colour, int32_t, int32_t) {
      return static_cast<uint8_t>(rng() & 0xFF);
    });
    PlaneSet changed(now.targetW, now.targetH);
    PlaneSet expected(now.targetW, now.targetH);
    ASSERT_EQ(Rectify(h.get(), m, changed), ORTOVA_OK);
    ASSERT_EQ(Rectify(fresh.get(), m, expected), ORTOVA_OK);
    for (size_t k = 0; k < 3; ++k) {
      ASSERT_TRUE(std::equal(changed.planes[k].get(), changed.planes[k].get() + changed.size,
                             expected.planes[k].get()))
          << "plane " << k;
    }
  }
}

// Mode 1 keeps raw values of each colour; mode 0 blends them; the handle
// remembers the last accepted mode.
TEST(OrtovaImage, ModeSelectsInterpolation) {
  // Red samples alternate 0 and 200 along the red lattice; the other colours
  // are constant.
  const Mosaic m = MakeMosaic(32, 32, [](Colour c, int32_t x, int32_t y) -> uint8_t {
    if (c != Colour::kRed) return 50;
    return ((x / 2 + y / 2) % 2 == 0) ? 200 : 0;
  });
  // A 2x magnification puts target pixels between the samples.
  const GridPoints g = {8, 8, 20, 8, 8, 20, 20, 20};
  const Handle h = MakeHandle(m.width, m.height, g, 24, 24, ORTOVA_MODE_NEAREST);
  ASSERT_TRUE(h);
  auto redLevels = [&]() {
    PlaneSet out(24, 24);
    EXPECT_EQ(Rectify(h.get(), m, out), ORTOVA_OK);
    std::vector<int> seen(256, 0);
    for (int32_t v = 0; v < 24; ++v) {
      for (int32_t u = 0; u < 24; ++u) ++seen[out.at(Colour::kRed, u, v)];
    }
    return seen;
  };
  auto onlyRaw = [](const std::vector<int>& seen) {
    for (int level = 0; level < 256; ++level) {
      if (seen[static_cast<size_t>(level)] != 0 && level != 0 && level != 200) return false;
    }
    return true;
  };
  EXPECT_TRUE(onlyRaw(redLevels()));
  ASSERT_EQ(ortova_quality(h.get(), ORTOVA_MODE_BILINEAR), ORTOVA_OK);
  const std::vector<int> blended = redLevels();
  EXPECT_FALSE(onlyRaw(blended));
  EXPECT_GT(blended[100], 0);
  // Refused modes leave the bilinear mode in place.
  for (const int32_t bad : {-1, 2, INT32_MAX, INT32_MIN}) {
    EXPECT_NE(ortova_quality(h.get(), bad), ORTOVA_OK) << bad;
  }
  EXPECT_EQ(redLevels(), blended);
}

}  // namespace
}  // namespace ortova_test
