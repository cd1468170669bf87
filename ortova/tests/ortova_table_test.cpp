// SPDX-License-Identifier: MIT
// The mapping tables against the plain code: through a table (vector kernel
// and scalar code alike) every geometry gives the bytes of working the
// mapping out per call, inside the frame, along its border and beyond it;
// and a handle without memory for its table still gives them.
#include "ortova_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <string>
#include <vector>

#include "ortova.h"
#include "ortova_demosaic.h"
#include "ortova_mapping.h"
#include "ortova_testing.h"

namespace ortova {
namespace {

// A frame of exactly width x height bytes starting one byte past an aligned
// address, so that AddressSanitizer sees any read past it and no kernel
// relies on alignment.  Few distinct levels make blends land exactly on
// and right next to rounding steps.
class TestFrame {
 public:
  TestFrame(int32_t width, int32_t height, std::mt19937& rng, uint32_t levels)
      : bytes_(static_cast<size_t>(width) * static_cast<size_t>(height) + 1),
        storage_(std::make_unique<uint8_t[]>(bytes_)) {
    for (size_t i = 1; i < bytes_; ++i) storage_[i] = static_cast<uint8_t>(rng() % levels);
    frame_ = Frame{storage_.get() + 1, width, height};
  }
  const Frame& frame() const { return frame_; }

 private:
  size_t bytes_;
  std::unique_ptr<uint8_t[]> storage_;
  Frame frame_{};
};

// Three planes of exactly `n` bytes each, at odd addresses.
class TestPlanes {
 public:
  explicit TestPlanes(size_t n) : n_(n) {
    for (auto& p : storage_) p = std::make_unique<uint8_t[]>(n + 1);
  }
  Planes planes() const {
    return Planes{storage_[0].get() + 1, storage_[1].get() + 1, storage_[2].get() + 1};
  }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> all;
    for (const auto& p : storage_) all.insert(all.end(), p.get() + 1, p.get() + 1 + n_);
    return all;
  }

 private:
  size_t n_;
  std::array<std::unique_ptr<uint8_t[]>, 3> storage_;
};

struct Shot {
  Grid grid;
  int32_t width, height;
};

ProjectiveMap MapOf(const Shot& shot) {
  ProjectiveMap square{};
  EXPECT_TRUE(MakeSquareMap(shot.grid, &square));
  return ScaleToTarget(square, shot.width, shot.height);
}

size_t PixelsOf(const Shot& shot) {
  return static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height);
}

// The planes as the plain code gives them, working the mapping out.
std::vector<uint8_t> PerCall(const Frame& frame, const Shot& shot, Interpolation mode) {
  TestPlanes out(PixelsOf(shot));
  RectifyToPlanesPlain(frame, MapOf(shot), shot.width, shot.height, mode, out.planes());
  return out.bytes();
}

// The table read by the dispatcher (its vector kernel where the processor
// has one), by the scalar code, or by one vector kernel by name.
enum class Reader { kFastest, kPlain, kAvx2, kAvx512, kNeon };

void PrintTo(Reader reader, std::ostream* out) {
  constexpr const char* kNames[] = {"fastest", "plain", "AVX2", "AVX-512", "NEON"};
  *out << kNames[static_cast<int>(reader)];
}

void ReadTable(const Frame& frame, const MappingTable& table, const ProjectiveMap& map,
               const Planes& planes, Reader reader) {
  switch (reader) {
    case Reader::kFastest:
      table.Rectify(frame, map, planes);
      return;
    case Reader::kPlain:
      table.RectifyPlain(frame, map, planes);
      return;
    case Reader::kAvx2:
    case Reader::kAvx512:
#if defined(ORTOVA_X86_KERNELS)
      reader == Reader::kAvx2 ? table.RectifyAvx2(frame, map, planes)
                              : table.RectifyAvx512(frame, map, planes);
      return;
#else
      FAIL() << "a build without x86 kernels has no x86 readers";
#endif
    case Reader::kNeon:
#if defined(ORTOVA_ARM_KERNELS)
      table.RectifyNeon(frame, map, planes);
      return;
#else
      FAIL() << "a build without ARM kernels has no NEON reader";
#endif
  }
}

std::vector<uint8_t> ThroughTable(const Frame& frame, const MappingTable& table, const Shot& shot,
                                  Reader reader = Reader::kFastest) {
  TestPlanes out(PixelsOf(shot));
  ReadTable(frame, table, MapOf(shot), out.planes(), reader);
  return out.bytes();
}

// Whether the table of `shot`, built both ways (vector and scalar code) and
// read by each of `readers`, gives the plain code's bytes.
void ExpectTableMatches(const Frame& frame, const Shot& shot, Interpolation mode,
                        const std::string& what, std::initializer_list<Reader> readers) {
  const std::vector<uint8_t> plain = PerCall(frame, shot, mode);
  for (const bool scalarBuild : {false, true}) {
    MappingTable table;
    const ProjectiveMap map = MapOf(shot);
    ASSERT_EQ(scalarBuild ? table.BuildPlain(frame, map, shot.width, shot.height, mode)
                          : table.Build(frame, map, shot.width, shot.height, mode),
              MappingTable::Outcome::kBuilt)
        << what;
    for (const Reader reader : readers) {
      ASSERT_EQ(ThroughTable(frame, table, shot, reader), plain)
          << what << (scalarBuild ? ", scalar build" : "") << ", reader "
          << ::testing::PrintToString(reader);
    }
  }
}

std::string Describe(const Frame& f, const Shot& s, Interpolation mode) {
  std::ostringstream text;
  text << "frame " << f.width << "x" << f.height << " grid";
  for (int k = 0; k < 4; ++k) text << " " << s.grid.x[k] << "," << s.grid.y[k];
  text << " target " << s.width << "x" << s.height << " mode " << static_cast<int>(mode);
  return text.str();
}

// Grids scaled to a frame of w x h: the kinds of mapping whose weights and
// sample places each take their own way through the table and the kernel.
std::vector<Shot> NamedShots(int32_t w, int32_t h) {
  const int32_t cx = w / 2;
  const int32_t cy = h / 2;
  // Sides that keep targets within a table's size.
  const int32_t side = std::max(2, std::min(std::min(w, h) / 3, 40));
  const int32_t turnedSide = std::max(2, std::min(std::min(w, h) / 3, 120));
  // A side-long edge turned by an angle, and the one at right angles to it.
  auto turned = [&](double degrees, double scale, int32_t tw, int32_t th) {
    const double c = std::cos(degrees * 3.14159265358979 / 180.0);
    const double s = std::sin(degrees * 3.14159265358979 / 180.0);
    const int32_t ex = static_cast<int32_t>(std::lround(tw * scale * c));
    const int32_t ey = static_cast<int32_t>(std::lround(tw * scale * s));
    const int32_t hx = static_cast<int32_t>(std::lround(-th * scale * s));
    const int32_t hy = static_cast<int32_t>(std::lround(th * scale * c));
    const int32_t x0 = cx - (ex + hx) / 2;
    const int32_t y0 = cy - (ey + hy) / 2;
    return Shot{
        {{x0, x0 + ex, x0 + hx, x0 + ex + hx}, {y0, y0 + ey, y0 + hy, y0 + ey + hy}}, tw, th};
  };
  const int32_t x0 = cx - side / 2;
  const int32_t y0 = cy - side / 2;
  return {
      // One to one, and whole pixels apart: weights of 0 and 1/2 only.
      {{{x0, x0 + side, x0, x0 + side}, {y0, y0, y0 + side, y0 + side}}, side, side},
      {{{0, w, 0, w}, {0, 0, h, h}}, w, h},
      // Magnified 2 and 3 times: quarters, and thirds that no binary
      // fraction holds, so that blends fall within a hair of half levels.
      {{{x0, x0 + side, x0, x0 + side}, {y0, y0, y0 + side, y0 + side}}, 2 * side, 2 * side},
      {{{x0, x0 + side, x0, x0 + side}, {y0, y0, y0 + side, y0 + side}}, 3 * side, 3 * side},
      // Shrunk 3 and 12 times: blocks far apart.
      {{{0, w, 0, w}, {0, 0, h, h}}, std::max(1, w / 3), std::max(1, h / 3)},
      {{{0, w, 0, w}, {0, 0, h, h}}, std::max(1, w / 12), std::max(1, h / 12)},
      // Stretched 4.4 and 4.53 times across: the blocks of a group's four
      // lanes lie 13 or 14 columns apart, at the edge of what one 16-byte
      // segment load covers.
      {{{2, 68, 2, 68}, {y0, y0, y0 + side, y0 + side}}, 15, side},
      {{{3, 71, 3, 71}, {y0, y0, y0 + side, y0 + side}}, 15, side},
      // Turned by 10 degrees (libtarnel's regions), 60 and 135 degrees.
      turned(10.0, 0.98, std::min(100, w), std::min(75, h)),
      turned(60.0, 1.0, turnedSide, turnedSide),
      turned(135.0, 1.3, turnedSide, turnedSide),
      // Mirrored, perspective, past every edge, wholly outside.
      {{{w - 2, 1, w - 2, 1}, {1, 1, h - 2, h - 2}}, std::min(w, 41), std::min(h, 33)},
      {{{w / 4, 3 * w / 4 + 1, 0, w}, {0, h / 8, h, h + 1}}, std::min(w, 50), std::min(h, 40)},
      {{{-w / 3, w + w / 3, -w / 4, w + w / 5}, {-h / 3, -h / 4, h + h / 3, h + h / 4}}, 37, 29},
      {{{-3 * w, -2 * w, -3 * w, -2 * w}, {-h, -h, 0, 0}}, 9, 7},
      {{{2 * w, 3 * w, 2 * w, 3 * w}, {2 * h, 2 * h, 3 * h, 3 * h}}, 9, 7},
  };
}

// Every shape of table against the plain code, read by each of `readers`.
void ExpectShapesMatch(std::initializer_list<Reader> readers) {
  std::mt19937 rng(8);
  // Frames too small for any block inside, just large enough, odd ones, and
  // a full one; targets of 1 .. 41 pixels: rows narrower than a group,
  // whole groups, and a last group that overlaps the one before.
  const int32_t sizes[][2] = {{2, 2}, {3, 5},   {4, 4},   {5, 5},      {6, 9},
                              {9, 4}, {17, 12}, {64, 48}, {1600, 1200}};
  for (const auto& size : sizes) {
    for (const uint32_t levels : {256u, 2u}) {
      const TestFrame test(size[0], size[1], rng, levels);
      const Frame& frame = test.frame();
      std::vector<Shot> shots;
      for (const Shot& s : NamedShots(size[0], size[1])) {
        ProjectiveMap square{};
        if (PixelsOf(s) <= kTableMaxPixels && MakeSquareMap(s.grid, &square)) shots.push_back(s);
      }
      std::uniform_int_distribution<int32_t> pos(-size[0] / 4, size[0] + size[0] / 4);
      std::uniform_int_distribution<int32_t> jitter(-size[0] / 8 - 1, size[0] / 8 + 1);
      std::uniform_int_distribution<int32_t> target(1, 41);
      while (shots.size() < 120) {
        const int32_t x0 = pos(rng);
        const int32_t y0 = pos(rng);
        const int32_t ex = jitter(rng) * 4;
        const int32_t ey = jitter(rng) * 4;
        const int32_t hx = -ey + jitter(rng);
        const int32_t hy = ex + jitter(rng);
        // Every third grid a parallelogram (affine), the others perspective.
        const int32_t bend = shots.size() % 3 == 0 ? 0 : jitter(rng);
        const Shot s{{{x0, x0 + ex, x0 + hx, x0 + ex + hx + bend},
                      {y0, y0 + ey, y0 + hy, y0 + ey + hy - bend}},
                     target(rng),
                     target(rng)};
        ProjectiveMap square{};
        if (MakeSquareMap(s.grid, &square)) shots.push_back(s);
      }
      for (const Shot& s : shots) {
        for (const Interpolation mode : {Interpolation::kBilinear, Interpolation::kNearest}) {
          ExpectTableMatches(frame, s, mode, Describe(frame, s, mode), readers);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST(OrtovaTable, MatchesThePlainCode) {
  if constexpr (!kFastPaths) GTEST_SKIP() << "a build on the plain code keeps no tables";
  ExpectShapesMatch({Reader::kFastest, Reader::kPlain});
}

// Each vector kernel by name, on a processor that runs it.
class OrtovaTableKernel : public ::testing::TestWithParam<Reader> {
 protected:
  void SetUp() override {
#if defined(ORTOVA_X86_KERNELS)
    if (!HasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    if (GetParam() == Reader::kAvx512 && !HasAvx512()) {
      GTEST_SKIP() << "no AVX-512 (F, BW, VL, VBMI, VNNI) on this processor";
    }
#elif defined(ORTOVA_ARM_KERNELS)
    if (!HasNeon()) GTEST_SKIP() << "no NEON on this processor";
#else
    GTEST_SKIP() << "a build on the plain code has no vector kernels";
#endif
  }
};

TEST_P(OrtovaTableKernel, MatchesThePlainCode) { ExpectShapesMatch({GetParam()}); }

// Red levels beside a rounding step.  The vector kernels blend with weights
// rounded to units of 2^-22 and leave a level to the plain code when its
// sum lies within an error bound of a step; these frame points and samples,
// found by a search over the weights' rounding, put the rounded sum 300 to
// 309 units from a step on the wrong side of it, less than the bound (512)
// but more than half of it.  Only a bound of the full error gets them right.
// Targets one pixel wide, and rows of two and three groups (the last one
// overlapping), every pixel four frame columns on from the one before, with
// the same samples: every lane of every group lies beside the step.
void ExpectLevelsBesideAStep(std::initializer_list<Reader> readers) {
  struct Case {
    int64_t fx, fy;           // the point's place in its pixel square, in units of 2^-40
    uint8_t s0, s1, s2, s12;  // the red cell's samples
  };
  const Case cases[] = {
      {301792138545, 1001371776518, 255, 0, 255, 255},
      {874451057540, 253638464071, 255, 0, 255, 255},
      {328635219608, 1076996116898, 255, 0, 255, 255},
  };
  constexpr double kUnit = 4194304.0;  // 2^22
  constexpr int32_t kFrameWidth = 128;
  for (const Case& c : cases) {
    const double fx = std::ldexp(static_cast<double>(c.fx), -40);
    const double fy = std::ldexp(static_cast<double>(c.fy), -40);
    const double t1 = (fx + 1.0) * 0.5, t2 = fy * 0.5;
    const double s[4] = {static_cast<double>(c.s0), static_cast<double>(c.s1),
                         static_cast<double>(c.s2), static_cast<double>(c.s12)};
    const double a = s[0] + t1 * (s[1] - s[0]), b = s[2] + t1 * (s[3] - s[2]);
    const int64_t level = static_cast<int64_t>(a + t2 * (b - a) + 0.5);
    // The rounded weights' sum and where it lies against the steps.
    const double w[4] = {(1 - t1) * (1 - t2), t1 * (1 - t2), (1 - t1) * t2, t1 * t2};
    int64_t sum = static_cast<int64_t>(kUnit / 2);
    for (int i = 0; i < 4; ++i) {
      sum += static_cast<int64_t>(s[i]) * static_cast<int64_t>(std::floor(w[i] * kUnit + 0.5));
    }
    const int64_t fixedLevel = sum >> 22;
    const int64_t fromStep = std::min(sum & 0x3FFFFF, 0x400000 - (sum & 0x3FFFFF));
    ASSERT_NE(fixedLevel, level) << "the case must lie beside a step";
    ASSERT_GE(fromStep, 256);
    ASSERT_LT(fromStep, 512);

    for (const int32_t width : {1, 16, 20}) {
      SCOPED_TRACE(width);
      // Pixel squares (20 + 4 u, 20): red cells from (19 + 4 u, 20), two
      // columns and rows apart, at t1 = (fx + 1) / 2 and t2 = fy / 2.
      std::vector<uint8_t> pixels(kFrameWidth * 48, 0);
      for (int32_t u = 0; u < width; ++u) {
        pixels[20 * kFrameWidth + 19 + 4 * u] = c.s0;
        pixels[20 * kFrameWidth + 21 + 4 * u] = c.s1;
        pixels[22 * kFrameWidth + 19 + 4 * u] = c.s2;
        pixels[22 * kFrameWidth + 21 + 4 * u] = c.s12;
      }
      const Frame frame{pixels.data(), kFrameWidth, 48};
      ProjectiveMap map{};
      map.x0 = 20.0 + fx;
      map.y0 = 20.0 + fy;
      map.ax = 4.0;
      map.by = 1.0;
      ASSERT_EQ(map.x0 - 20.0, fx);  // the point is the one worked out
      const std::vector<uint8_t> expected(static_cast<size_t>(width), static_cast<uint8_t>(level));
      for (const bool scalarBuild : {false, true}) {
        MappingTable table;
        ASSERT_EQ(scalarBuild ? table.BuildPlain(frame, map, width, 1, Interpolation::kBilinear)
                              : table.Build(frame, map, width, 1, Interpolation::kBilinear),
                  MappingTable::Outcome::kBuilt);
        for (const Reader reader : readers) {
          TestPlanes out(static_cast<size_t>(width));
          ReadTable(frame, table, map, out.planes(), reader);
          const std::vector<uint8_t> bytes = out.bytes();
          EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + width), expected)
              << c.fx << ", " << c.fy << ", reader " << ::testing::PrintToString(reader);
        }
      }
      TestPlanes perCall(static_cast<size_t>(width));
      RectifyToPlanesPlain(frame, map, width, 1, Interpolation::kBilinear, perCall.planes());
      const std::vector<uint8_t> bytes = perCall.bytes();
      EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + width), expected);
    }
  }
}

TEST(OrtovaTable, LevelsBesideARoundingStep) {
  if constexpr (!kFastPaths) GTEST_SKIP() << "a build on the plain code keeps no tables";
  ExpectLevelsBesideAStep({Reader::kFastest, Reader::kPlain});
}

TEST_P(OrtovaTableKernel, LevelsBesideARoundingStep) { ExpectLevelsBesideAStep({GetParam()}); }

#if defined(ORTOVA_ARM_KERNELS)
const Reader kVectorReaders[] = {Reader::kNeon};
#else
const Reader kVectorReaders[] = {Reader::kAvx2, Reader::kAvx512};
#endif

std::string ReaderName(const ::testing::TestParamInfo<Reader>& info) {
  constexpr const char* kNames[] = {"Fastest", "Plain", "Avx2", "Avx512", "Neon"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Each, OrtovaTableKernel, ::testing::ValuesIn(kVectorReaders), ReaderName);

// A table is kept up to kTableMaxPixels target pixels, and reuses its
// storage when that is large enough: then it needs no new memory.
TEST(OrtovaTable, SizeLimitAndStorage) {
  if constexpr (!kFastPaths) GTEST_SKIP() << "a build on the plain code keeps no tables";
  std::mt19937 rng(9);
  const TestFrame test(640, 480, rng, 256);
  const Frame& frame = test.frame();
  const Grid grid{{100, 420, 90, 410}, {60, 80, 300, 330}};
  const Allocation none = Allocation::kRefused;
  for (const Interpolation mode : {Interpolation::kBilinear, Interpolation::kNearest}) {
    SCOPED_TRACE(static_cast<int>(mode));
    MappingTable table;
    const Shot largest{grid, 256, 128};
    ASSERT_EQ(PixelsOf(largest), static_cast<size_t>(kTableMaxPixels));
    const Shot tooLarge{grid, 257, 128};
    EXPECT_EQ(table.Build(frame, MapOf(tooLarge), tooLarge.width, tooLarge.height, mode,
                          Allocation::kHeap),
              MappingTable::Outcome::kNotKept);
    EXPECT_FALSE(table.Built());
    ASSERT_EQ(
        table.Build(frame, MapOf(largest), largest.width, largest.height, mode, Allocation::kHeap),
        MappingTable::Outcome::kBuilt);
    EXPECT_EQ(ThroughTable(frame, table, largest), PerCall(frame, largest, mode));
    // Smaller targets fit the storage; without memory the table still
    // builds.
    for (const Shot& smaller : {Shot{grid, 100, 75}, Shot{grid, 7, 3}, Shot{grid, 1, 1}}) {
      ASSERT_EQ(table.Build(frame, MapOf(smaller), smaller.width, smaller.height, mode, none),
                MappingTable::Outcome::kBuilt);
      EXPECT_EQ(ThroughTable(frame, table, smaller), PerCall(frame, smaller, mode));
    }
    // The other mode needs more storage for the same target (bilinear) or
    // less (nearest); more is not to be had.
    const Interpolation other =
        mode == Interpolation::kBilinear ? Interpolation::kNearest : Interpolation::kBilinear;
    const MappingTable::Outcome switched =
        table.Build(frame, MapOf(largest), largest.width, largest.height, other, none);
    EXPECT_EQ(switched, other == Interpolation::kNearest ? MappingTable::Outcome::kBuilt
                                                         : MappingTable::Outcome::kNoMemory);
    EXPECT_EQ(table.Built(), switched == MappingTable::Outcome::kBuilt);
  }
}

// What a handle does without memory for its table: the setting that
// completes the set-up reports ORTOVA_ERROR_MEMORY, yet holds, and the
// handle rectifies and maps points exactly as one with a table does.
// Setting anything again with memory to be had brings the table back.
struct HandleDeleter {
  void operator()(ortova_rectifier* h) const { ortova_free(h); }
};
using Handle = std::unique_ptr<ortova_rectifier, HandleDeleter>;

Handle NewHandle() {
  ortova_rectifier* h = nullptr;
  EXPECT_EQ(ortova_init(&h), ORTOVA_OK);
  return Handle(h);
}

// What a setting that needs a table gives without memory for one; a build
// on the plain code keeps no tables and needs none.
constexpr int32_t kNoTable = kFastPaths ? ORTOVA_ERROR_MEMORY : ORTOVA_OK;

TEST(OrtovaTableHandle, WithoutMemoryStillRectifies) {
  std::mt19937 rng(10);
  const TestFrame test(1600, 1200, rng, 256);
  const uint8_t* raw = test.frame().pixels;
  const int32_t g[8] = {690, 393, 788, 410, 677, 466, 775, 484};
  auto setUp = [&](ortova_rectifier* h, int32_t mode) {
    return std::array<int32_t, 4>{ortova_quality(h, mode), ortova_size_origin(h, 1600, 1200),
                                  ortova_grid(h, g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]),
                                  ortova_size_target(h, 100, 75)};
  };
  auto planes = [&](ortova_rectifier* h) {
    TestPlanes out(100 * 75);
    const Planes p = out.planes();
    EXPECT_EQ(ortova_image_to_rgb(h, raw, p.red, p.green, p.blue), ORTOVA_OK);
    return out.bytes();
  };
  for (const int32_t mode : {ORTOVA_MODE_BILINEAR, ORTOVA_MODE_NEAREST}) {
    SCOPED_TRACE(mode);
    const Handle with = NewHandle();
    const Handle without = NewHandle();
    ASSERT_TRUE(with && without);
    EXPECT_EQ(setUp(with.get(), mode),
              (std::array<int32_t, 4>{ORTOVA_OK, ORTOVA_OK, ORTOVA_OK, ORTOVA_OK}));
    ASSERT_EQ(testing::HasTable(with.get()), kFastPaths);
    testing::RefuseTableMemory(without.get(), true);
    EXPECT_EQ(setUp(without.get(), mode),
              (std::array<int32_t, 4>{ORTOVA_OK, ORTOVA_OK, ORTOVA_OK, kNoTable}));
    EXPECT_FALSE(testing::HasTable(without.get()));
    const std::vector<uint8_t> expected = planes(with.get());
    EXPECT_EQ(planes(without.get()), expected);
    for (const auto& point : {std::array<int32_t, 2>{0, 0}, {100, 75}, {37, 51}, {-500, 900}}) {
      int32_t x[2] = {-1, -1};
      int32_t y[2] = {-1, -1};
      EXPECT_EQ(ortova_get_ori_offset(with.get(), point[0], point[1], &x[0], &y[0]), ORTOVA_OK);
      EXPECT_EQ(ortova_get_ori_offset(without.get(), point[0], point[1], &x[1], &y[1]), ORTOVA_OK);
      EXPECT_EQ(x[0], x[1]);
      EXPECT_EQ(y[0], y[1]);
    }
    // Every setting of a set-up handle needs the table again.
    EXPECT_EQ(ortova_size_origin(without.get(), 1600, 1200), kNoTable);
    EXPECT_EQ(ortova_quality(without.get(), mode), kNoTable);
    EXPECT_EQ(planes(without.get()), expected);
    // A target too large for a table needs no memory for one.
    EXPECT_EQ(ortova_size_target(without.get(), 400, 400), ORTOVA_OK);
    EXPECT_EQ(ortova_size_target(without.get(), 100, 75), kNoTable);
    testing::RefuseTableMemory(without.get(), false);
    EXPECT_EQ(ortova_size_target(without.get(), 100, 75), ORTOVA_OK);
    EXPECT_EQ(testing::HasTable(without.get()), kFastPaths);
    EXPECT_EQ(planes(without.get()), expected);
  }
}

// Without memory, the set-up that fails is whichever setting completes it.
TEST(OrtovaTableHandle, TheCompletingSettingReportsMemory) {
  const Handle h = NewHandle();
  ASSERT_TRUE(h);
  testing::RefuseTableMemory(h.get(), true);
  EXPECT_EQ(ortova_size_target(h.get(), 20, 10), ORTOVA_OK);
  EXPECT_EQ(ortova_grid(h.get(), 2, 2, 12, 2, 2, 8, 12, 8), ORTOVA_OK);
  EXPECT_EQ(ortova_quality(h.get(), ORTOVA_MODE_NEAREST), ORTOVA_OK);
  EXPECT_EQ(ortova_size_origin(h.get(), 16, 12), kNoTable);
  EXPECT_EQ(ortova_grid(h.get(), 1, 1, 9, 1, 1, 9, 9, 9), kNoTable);
  // A refused setting is still refused first, and changes nothing.
  EXPECT_EQ(ortova_grid(h.get(), 0, 0, 10, 0, 20, 0, 30, 0), ORTOVA_ERROR_ARGUMENT);
  EXPECT_EQ(ortova_size_target(h.get(), 0, 10), ORTOVA_ERROR_ARGUMENT);
  int32_t x = -1;
  int32_t y = -1;
  EXPECT_EQ(ortova_get_ori_offset(h.get(), 20, 10, &x, &y), ORTOVA_OK);
  EXPECT_EQ(x, 9);
  EXPECT_EQ(y, 9);
}

}  // namespace
}  // namespace ortova
