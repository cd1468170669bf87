// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "exact_contrast.h"
#include "float_bits.h"
#include "ortova_double.h"
#include "tarnel.h"

namespace {

using tarnel::test::Bits;
using tarnel::test::OrtovaCall;
using tarnel::test::OrtovaDouble;

constexpr int32_t kWidth = 100;
constexpr int32_t kHeights[3] = {75, 50, 75};

size_t Samples(int k) { return static_cast<size_t>(kWidth * kHeights[k]); }

// What the rectification delivers for one region: red, green, blue planes.
struct RegionPlanes {
  std::vector<uint8_t> red, green, blue;
};
struct Frame {
  RegionPlanes region[3];
};

Frame Constant(uint8_t red, uint8_t green, uint8_t blue) {
  Frame f;
  for (int k = 0; k < 3; ++k) {
    f.region[k] = {std::vector<uint8_t>(Samples(k), red), std::vector<uint8_t>(Samples(k), green),
                   std::vector<uint8_t>(Samples(k), blue)};
  }
  return f;
}

// Different content in every region and plane.
Frame Textured(unsigned seed) {
  std::mt19937 rng(seed);
  Frame f;
  for (int k = 0; k < 3; ++k) {
    auto plane = [&](int lo, int hi) {
      std::uniform_int_distribution<int> level(lo, hi);
      std::vector<uint8_t> p(Samples(k));
      for (uint8_t& v : p) v = static_cast<uint8_t>(level(rng));
      return p;
    };
    f.region[k] = {plane(90 + 10 * k, 220), plane(0, 255), plane(40 + 15 * k, 150)};
  }
  return f;
}

struct Delivery {
  int handle;
  const uint8_t* raw;
  uint8_t *red, *green, *blue;
};

// The context's measured fields, for comparing two contexts.
struct Measurements {
  float refRedMean[3], refBlueMean[3], blueContrast[3], redDropRatio[3], blueMeanRatio[3];
  int32_t refBluePeak[3], refBlueHighLevel, refRedHighLevel, redHighLevel;
};

Measurements Measured(const AntiFakeContext& c) {
  Measurements m;
  std::memcpy(m.refRedMean, c.refRedMean, sizeof m.refRedMean);
  std::memcpy(m.refBlueMean, c.refBlueMean, sizeof m.refBlueMean);
  std::memcpy(m.blueContrast, c.blueContrast, sizeof m.blueContrast);
  std::memcpy(m.redDropRatio, c.redDropRatio, sizeof m.redDropRatio);
  std::memcpy(m.blueMeanRatio, c.blueMeanRatio, sizeof m.blueMeanRatio);
  std::memcpy(m.refBluePeak, c.refBluePeak, sizeof m.refBluePeak);
  m.refBlueHighLevel = c.refBlueHighLevel;
  m.refRedHighLevel = c.refRedHighLevel;
  m.redHighLevel = c.redHighLevel;
  return m;
}

class MeasurementPass : public ::testing::Test {
 protected:
  void SetUp() override {
    OrtovaDouble& d = OrtovaDouble::Reset();
    d.fillPlanes = [this](const ortova_rectifier* h, const uint8_t* raw, uint8_t* red,
                          uint8_t* green, uint8_t* blue) {
      deliveries_.push_back({h->id, raw, red, green, blue});
      const RegionPlanes& p = frames_.at(raw).region[(h->id - 1) % 3];
      std::memcpy(red, p.red.data(), p.red.size());
      std::memcpy(green, p.green.data(), p.green.size());
      std::memcpy(blue, p.blue.data(), p.blue.size());
    };
    ctx_ = NewContext();
  }
  void TearDown() override {
    for (AntiFakeContext* c : contexts_) AntiFake_Free(c);
    EXPECT_EQ(OrtovaDouble::Get().liveHandles, 0);
  }

  AntiFakeContext* NewContext() {
    AntiFakeContext* c = AntiFake_Init(674, 468);
    EXPECT_NE(c, nullptr);
    contexts_.push_back(c);
    return c;
  }

  // A raw frame buffer whose rectification delivers the given planes.
  const uint8_t* Raw(const Frame& f) {
    raws_.push_back(std::make_unique<std::vector<uint8_t>>(1600 * 1200, uint8_t{0}));
    const uint8_t* raw = raws_.back()->data();
    frames_[raw] = f;
    return raw;
  }

  static std::vector<uint8_t> Planes(uint8_t* const (&planes)[3]) {
    std::vector<uint8_t> all;
    for (const uint8_t* p : planes) all.insert(all.end(), p, p + TARNEL_PLANE_BYTES);
    return all;
  }

  AntiFakeContext* ctx_ = nullptr;
  std::vector<Delivery> deliveries_;

 private:
  std::vector<AntiFakeContext*> contexts_;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> raws_;
  std::map<const uint8_t*, Frame> frames_;
};

// refBlueMean 80 and refRedMean 120, then red 60 and blue 40: 80 / 60 and
// 80 / (40 - 60 / 6).
TEST_F(MeasurementPass, ConstantPlanesGiveTheExactMeansContrastsAndRatios) {
  ASSERT_EQ(AntiFake_SetImage(ctx_, Raw(Constant(120, 100, 80)), 1600, 1200, 1), 1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Bits(ctx_->refRedMean[k]), 0x42F00000u) << k;   // 120
    EXPECT_EQ(Bits(ctx_->refBlueMean[k]), 0x42A00000u) << k;  // 80
    EXPECT_EQ(ctx_->refBluePeak[k], 80) << k;
  }
  EXPECT_EQ(ctx_->refBlueHighLevel, 80);
  EXPECT_EQ(ctx_->refRedHighLevel, 120);

  ASSERT_EQ(AntiFake_SetImage(ctx_, Raw(Constant(60, 200, 40)), 1600, 1200, 0), 1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Bits(ctx_->redDropRatio[k]), 0x3FAAAAABu) << k;   // 1.3333334
    EXPECT_EQ(Bits(ctx_->blueMeanRatio[k]), 0x402AAAABu) << k;  // 2.6666667
  }
  // 80 x 40 per sample: sum >> 8 is 93750 (upper), 62500 (middle); 12.5 each.
  EXPECT_EQ(Bits(ctx_->blueContrast[0]), 0x41480000u);
  EXPECT_EQ(Bits(ctx_->blueContrast[1]), 0x41480000u);
  // Lower: 80 x (40 - 60 / 6) per sample, sum >> 8 = 70312, / 100 / 75.
  EXPECT_EQ(Bits(ctx_->blueContrast[2]), 0x4115FFBAu);
  EXPECT_EQ(ctx_->redHighLevel, 60);
}

// The peak search takes its start level from the record; one outside 0 ... 254
// is refused as GetPeakFromHistogramWithFilter refuses it, never read past
// the histogram.
TEST_F(MeasurementPass, PeakStartLevelIsTestedLikeTheExport) {
  const uint8_t* raw = Raw(Constant(120, 100, 80));
  for (const int32_t start : {255, -1, 100000}) {
    ctx_->peakStartLevel = start;
    for (int32_t& peak : ctx_->refBluePeak) peak = 7;
    ASSERT_EQ(AntiFake_SetImage(ctx_, raw, 1600, 1200, 1), 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(ctx_->refBluePeak[k], 7) << start;
    EXPECT_EQ(Bits(ctx_->refBlueMean[0]), 0x42A00000u) << start;  // the rest is measured
  }
  ctx_->peakStartLevel = 81;  // above the constant level 80 and no count there: -1
  ASSERT_EQ(AntiFake_SetImage(ctx_, raw, 1600, 1200, 1), 1);
  EXPECT_EQ(ctx_->refBluePeak[0], -1);
}

TEST_F(MeasurementPass, RectifiesEachRegionThroughItsHandleIntoTheWorkPlanes) {
  const uint8_t* raw = Raw(Constant(1, 2, 3));
  for (const int32_t reference : {1, 0}) {
    OrtovaDouble::Get().calls.clear();
    deliveries_.clear();
    ASSERT_EQ(AntiFake_SetImage(ctx_, raw, 1600, 1200, reference), 1);
    // Each handle's sizes set again before it rectifies (a caller may have
    // changed them through ortova.h), to the frame and to the region.
    const std::vector<std::string> perRegion = {"size_origin", "size_target", "image_to_rgb"};
    std::vector<std::string> expected;
    for (int k = 0; k < 3; ++k) expected.insert(expected.end(), perRegion.begin(), perRegion.end());
    EXPECT_EQ(OrtovaDouble::Get().Names(), expected);
    const std::vector<OrtovaCall>& calls = OrtovaDouble::Get().calls;
    ASSERT_EQ(calls.size(), 9u);
    const int64_t regionSizes[3][2] = {{100, 75}, {100, 50}, {100, 75}};
    for (int k = 0; k < 3; ++k) {
      const OrtovaCall& origin = calls[static_cast<size_t>(3 * k)];
      const OrtovaCall& target = calls[static_cast<size_t>(3 * k + 1)];
      EXPECT_EQ(origin.handle, k + 1);
      EXPECT_EQ(origin.args, (std::vector<int64_t>{1600, 1200}));
      EXPECT_EQ(target.handle, k + 1);
      EXPECT_EQ(target.args, (std::vector<int64_t>{regionSizes[k][0], regionSizes[k][1]}));
    }
    ASSERT_EQ(deliveries_.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      const Delivery& d = deliveries_[static_cast<size_t>(k)];
      EXPECT_EQ(d.handle, k + 1);
      EXPECT_EQ(d.raw, raw);
      EXPECT_EQ(d.red, ctx_->workPlanes[0]);
      EXPECT_EQ(d.green, ctx_->workPlanes[1]);
      EXPECT_EQ(d.blue, ctx_->workPlanes[2]);
    }
  }
}

// A second model of the measures, from the header's definitions, computed
// here without the library: exact integer sums, then single-precision steps.
struct PlaneModel {
  std::vector<int64_t> counts = std::vector<int64_t>(256, 0);
  int64_t levelSum = 0;
  int64_t n = 0;

  explicit PlaneModel(const std::vector<uint8_t>& plane) {
    for (const uint8_t v : plane) {
      ++counts[v];
      levelSum += v;
      ++n;
    }
  }
  float Mean() const { return static_cast<float>(levelSum) / static_cast<float>(n); }
  // Highest level whose count exceeds peak / 128 (peak: the highest count).
  int32_t HighLevel() const {
    int64_t peak = 0;
    for (const int64_t c : counts) peak = std::max(peak, c);
    int32_t high = 255;
    while (counts[static_cast<size_t>(high)] <= peak / 128) --high;
    return high;
  }
  // Level of the highest count above `start` when it beats the count at
  // start (the lowest such level), else start when that count exceeds 1/64 of
  // the global peak, else -1.
  int32_t PeakFrom(int32_t start) const {
    int64_t global = 0;
    for (const int64_t c : counts) global = std::max(global, c);
    int32_t level = counts[static_cast<size_t>(start)] > global / 64 ? start : -1;
    int64_t best = counts[static_cast<size_t>(start)];
    for (int32_t l = start + 1; l < 256; ++l) {
      if (counts[static_cast<size_t>(l)] > best) {
        best = counts[static_cast<size_t>(l)];
        level = l;
      }
    }
    return level;
  }
};

// Expected values from the model above: the pass must measure each region's
// own planes with the right measures, and touch only the fields of its kind.
TEST_F(MeasurementPass, EachPassWritesItsOwnFieldsFromEachRegionsPlanes) {
  const Frame reference = Textured(7);
  const Frame current = Textured(8);

  AntiFakeContext before;
  std::memcpy(&before, ctx_, sizeof before);
  ASSERT_EQ(AntiFake_SetImage(ctx_, Raw(reference), 1600, 1200, 1), 1);

  AntiFakeContext expected;
  std::memcpy(&expected, &before, sizeof expected);
  for (int k = 0; k < 3; ++k) {
    const RegionPlanes& p = reference.region[k];
    const PlaneModel blue(p.blue), red(p.red);
    expected.refBlueMean[k] = blue.Mean();
    expected.refRedMean[k] = red.Mean();
    expected.refBluePeak[k] = blue.PeakFrom(80);
    if (k == 1) {
      expected.refBlueHighLevel = blue.HighLevel();
      expected.refRedHighLevel = red.HighLevel();
    }
    EXPECT_EQ(0, std::memcmp(ctx_->refBluePlanes[k], p.blue.data(), Samples(k))) << k;
    // Nothing past the region's samples is written.
    for (size_t i = Samples(k); i < TARNEL_PLANE_BYTES; ++i) {
      ASSERT_EQ(ctx_->refBluePlanes[k][i], 0) << k;
    }
  }
  EXPECT_EQ(0, std::memcmp(&expected, ctx_, sizeof expected)) << "reference pass";
  EXPECT_NE(ctx_->refBlueHighLevel, ctx_->refRedHighLevel);  // the planes are told apart

  const std::vector<uint8_t> refPlanes = Planes(ctx_->refBluePlanes);
  std::memcpy(&before, ctx_, sizeof before);
  ASSERT_EQ(AntiFake_SetImage(ctx_, Raw(current), 1600, 1200, 0), 1);

  std::memcpy(&expected, &before, sizeof expected);
  for (int k = 0; k < 3; ++k) {
    const RegionPlanes& p = current.region[k];
    const uint8_t* weight = reference.region[k].blue.data();
    const int32_t h = kHeights[k];
    expected.blueContrast[k] = ExactContrast(weight, p.blue, k < 2 ? nullptr : &p.red, kWidth, h);
    const float blueMean = PlaneModel(p.blue).Mean();
    const float redMean = PlaneModel(p.red).Mean();
    if (k == 2) expected.redHighLevel = PlaneModel(p.red).HighLevel();
    expected.redDropRatio[k] = before.refBlueMean[k] / (before.refRedMean[k] - redMean);
    const float redPart = redMean / 6.0f;
    expected.blueMeanRatio[k] = before.refBlueMean[k] / (blueMean - redPart);
  }
  EXPECT_EQ(0, std::memcmp(&expected, ctx_, sizeof expected)) << "comparison pass";
  EXPECT_EQ(Planes(ctx_->refBluePlanes), refPlanes);
}

// Constant planes of another level in each region: the high levels come from
// the middle region (reference pass) and the lower one (comparison pass).
TEST_F(MeasurementPass, HighLevelsComeFromTheirOwnRegion) {
  auto levels = [](int red, int blue) {
    Frame f;
    for (int k = 0; k < 3; ++k) {
      f.region[k] = {std::vector<uint8_t>(Samples(k), static_cast<uint8_t>(red + 10 * k)),
                     std::vector<uint8_t>(Samples(k), 7),
                     std::vector<uint8_t>(Samples(k), static_cast<uint8_t>(blue + 10 * k))};
    }
    return f;
  };
  ASSERT_EQ(AntiFake_SetImage(ctx_, Raw(levels(100, 50)), 1600, 1200, 1), 1);
  EXPECT_EQ(ctx_->refBlueHighLevel, 60);
  EXPECT_EQ(ctx_->refRedHighLevel, 110);
  ASSERT_EQ(AntiFake_SetImage(ctx_, Raw(levels(150, 50)), 1600, 1200, 0), 1);
  EXPECT_EQ(ctx_->redHighLevel, 170);
}

// The contrast of the lower region lowers by red / 6 whatever the context's
// redSubtractDivisor, which serves the mean ratio alone.
TEST_F(MeasurementPass, LowerContrastDivisorIsFixedApartFromTheRatioDivisor) {
  ASSERT_EQ(AntiFake_SetImage(ctx_, Raw(Constant(120, 100, 80)), 1600, 1200, 1), 1);
  ctx_->redSubtractDivisor = 3.0f;
  ASSERT_EQ(AntiFake_SetImage(ctx_, Raw(Constant(60, 200, 40)), 1600, 1200, 0), 1);
  EXPECT_EQ(Bits(ctx_->blueContrast[2]), 0x4115FFBAu);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Bits(ctx_->blueMeanRatio[k]), 0x40800000u);  // 80 / 20
}

TEST_F(MeasurementPass, RefusedCallsChangeNothing) {
  const uint8_t* raw = Raw(Constant(120, 100, 80));
  ASSERT_EQ(AntiFake_SetImage(ctx_, Raw(Textured(3)), 1600, 1200, 1), 1);
  ASSERT_EQ(AntiFake_SetImage(ctx_, Raw(Textured(4)), 1600, 1200, 0), 1);
  AntiFakeContext before;
  std::memcpy(&before, ctx_, sizeof before);
  const std::vector<uint8_t> refPlanes = Planes(ctx_->refBluePlanes);
  const std::vector<uint8_t> workPlanes = Planes(ctx_->workPlanes);
  OrtovaDouble::Get().calls.clear();

  const struct {
    const char* name;
    const uint8_t* image;
    int32_t width, height;
  } refusals[] = {{"width 1601", raw, 1601, 1200}, {"height 1199", raw, 1600, 1199},
                  {"width 1599", raw, 1599, 1200}, {"height 1201", raw, 1600, 1201},
                  {"swapped", raw, 1200, 1600},    {"null image", nullptr, 1600, 1200}};
  for (const auto& r : refusals) {
    for (const int32_t reference : {1, 0}) {
      EXPECT_EQ(AntiFake_SetImage(ctx_, r.image, r.width, r.height, reference), 0) << r.name;
      EXPECT_EQ(0, std::memcmp(&before, ctx_, sizeof before)) << r.name;
    }
  }
  EXPECT_TRUE(OrtovaDouble::Get().calls.empty());
  EXPECT_EQ(Planes(ctx_->refBluePlanes), refPlanes);
  EXPECT_EQ(Planes(ctx_->workPlanes), workPlanes);
}

// A zero denominator is stored as the IEEE result, and the pass still completes.
TEST_F(MeasurementPass, SameFrameTwiceStoresTheInfiniteOrNaNRatio) {
  Frame f = Constant(120, 100, 80);
  f.region[2].blue.assign(Samples(2), 0);  // refBlueMean 0 in the lower region
  const uint8_t* raw = Raw(f);
  ASSERT_EQ(AntiFake_SetImage(ctx_, raw, 1600, 1200, 1), 1);
  ASSERT_EQ(AntiFake_SetImage(ctx_, raw, 1600, 1200, 0), 1);
  EXPECT_EQ(Bits(ctx_->redDropRatio[0]), 0x7F800000u);
  EXPECT_EQ(Bits(ctx_->redDropRatio[1]), 0x7F800000u);
  EXPECT_TRUE(std::isnan(ctx_->redDropRatio[2]));
  // 80 / (80 - 20); 0 / (0 - 20) is a negative zero.
  EXPECT_EQ(Bits(ctx_->blueMeanRatio[0]), 0x3FAAAAABu);
  EXPECT_EQ(Bits(ctx_->blueMeanRatio[2]), 0x80000000u);
}

TEST_F(MeasurementPass, ASecondReferenceReplacesTheFirstEntirely) {
  const Frame first = Textured(11), second = Textured(12), current = Textured(13);
  ASSERT_EQ(AntiFake_SetImage(ctx_, Raw(first), 1600, 1200, 1), 1);
  ASSERT_EQ(AntiFake_SetImage(ctx_, Raw(second), 1600, 1200, 1), 1);
  ASSERT_EQ(AntiFake_SetImage(ctx_, Raw(current), 1600, 1200, 0), 1);

  AntiFakeContext* fresh = NewContext();
  ASSERT_EQ(AntiFake_SetImage(fresh, Raw(second), 1600, 1200, 1), 1);
  ASSERT_EQ(AntiFake_SetImage(fresh, Raw(current), 1600, 1200, 0), 1);

  const Measurements a = Measured(*ctx_), b = Measured(*fresh);
  EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
  EXPECT_EQ(Planes(ctx_->refBluePlanes), Planes(fresh->refBluePlanes));
}

// The planes are cleared when the context is made, so a comparison before any
// reference weighs by zero.
TEST_F(MeasurementPass, ComparisonBeforeAnyReferenceReadsClearedPlanes) {
  ASSERT_EQ(AntiFake_SetImage(ctx_, Raw(Constant(60, 200, 40)), 1600, 1200, 0), 1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Bits(ctx_->blueContrast[k]), 0u) << k;
    EXPECT_EQ(Bits(ctx_->redDropRatio[k]), 0x80000000u) << k;   // 0 / (0 - 60)
    EXPECT_EQ(Bits(ctx_->blueMeanRatio[k]), 0x00000000u) << k;  // 0 / (40 - 10)
  }
}

}  // namespace
