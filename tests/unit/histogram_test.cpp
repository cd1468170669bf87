// SPDX-License-Identifier: MIT
#include "stats/histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "float_bits.h"
#include "stats/level_sum.h"
#include "tarnel.h"

namespace {

using tarnel::test::Bits;

// The initialiser zeroes all 256 counters, so a test sets only the levels it needs. A bare int32_t
// histogram[256], used elsewhere, starts with undefined contents.
struct Histogram {
  int32_t counts[256] = {};
};

// Far above the 1,920,000 samples of the largest frame here and outside the levels 0 to 255, so a
// genuine count or level from these tests cannot pass for an unwritten output.
constexpr int32_t kSentinel = 0x5A5A5A5A;

// The cast keeps the value modulo 256: sample 13 is 91 + 1 = 92, sample 37 is 259 + 2 = 261,
// stored as 5. The i / 13 term keeps the pattern from simply repeating every 256 samples.
std::vector<uint8_t> Ramp(int32_t width, int32_t height) {
  std::vector<uint8_t> image(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 13);
  return image;
}

struct RefusedRegion {
  const char* name;
  int32_t x, y, w, h;
};

// Each region breaks one bound of the 16 x 12 image: 1 + 16 = 17 columns, or 1 + 12 = 13 rows. In
// the last, 2 + 2147483647 does not fit in int32_t, so a bounds check that adds in 32 bits would
// overflow instead of refusing.
TEST(ComputeHistogram, RefusalsLeaveTheHistogramUntouched) {
  const std::vector<uint8_t> image = Ramp(16, 12);
  const RefusedRegion cases[] = {
      {"negative x", -1, 0, 4, 4},
      {"negative y", 0, -1, 4, 4},
      {"one column past the edge", 1, 0, 16, 4},
      {"one row past the edge", 0, 1, 4, 12},
      {"sum beyond int32", 2, 0, std::numeric_limits<int32_t>::max(), 1},
  };
  for (const RefusedRegion& c : cases) {
    int32_t histogram[256];
    std::fill(std::begin(histogram), std::end(histogram), kSentinel);
    ComputeHistogram(image.data(), 16, 12, c.x, c.y, c.w, c.h, histogram);
    for (int32_t v : histogram) ASSERT_EQ(v, kSentinel) << c.name;
  }
  int32_t histogram[256];
  std::fill(std::begin(histogram), std::end(histogram), kSentinel);
  ComputeHistogram(nullptr, 16, 12, 0, 0, 4, 4, histogram);
  for (int32_t v : histogram) ASSERT_EQ(v, kSentinel) << "null image";
  ComputeHistogram(image.data(), 16, 12, 0, 0, 4, 4, nullptr);  // must not crash
}

TEST(ComputeHistogram, CountsExactlyTheRegionUpToTheEdges) {
  constexpr int32_t kW = 37, kH = 23;
  const std::vector<uint8_t> image = Ramp(kW, kH);
  // The second region is 32 x 20 and ends at both far edges; the third is the last pixel alone,
  // index 22 * 37 + 36 = 850 of 851; the fourth stops short of the right and bottom edges.
  const int32_t regions[][4] = {
      {0, 0, kW, kH}, {5, 3, kW - 5, kH - 3}, {36, 22, 1, 1}, {2, 1, 30, 20}};
  for (const auto& r : regions) {
    Histogram expected;
    for (int32_t y = r[1]; y < r[1] + r[3]; ++y)
      for (int32_t x = r[0]; x < r[0] + r[2]; ++x) ++expected.counts[image[y * kW + x]];
    // Left unset on purpose for the comparison: memcmp covers all 256 counters, so the call must
    // also write zeros for levels that do not occur.
    int32_t histogram[256];
    ComputeHistogram(image.data(), kW, kH, r[0], r[1], r[2], r[3], histogram);
    EXPECT_EQ(0, std::memcmp(histogram, expected.counts, sizeof histogram))
        << r[0] << "," << r[1] << " " << r[2] << "x" << r[3];
  }
}

// A zero or negative size with its origin inside the image is an empty region, not a refusal: the
// counters must become 0 rather than keep the sentinel.
TEST(ComputeHistogram, EmptyRegionClearsTheHistogram) {
  const std::vector<uint8_t> image = Ramp(8, 8);
  for (const auto& size : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-3, 4}}) {
    int32_t histogram[256];
    std::fill(std::begin(histogram), std::end(histogram), kSentinel);
    ComputeHistogram(image.data(), 8, 8, 2, 2, size.first, size.second, histogram);
    for (int32_t v : histogram) ASSERT_EQ(v, 0);
  }
}

using CountKernel = void (*)(const uint8_t*, int32_t, const tarnel::core::Region&, int32_t*);

struct NamedCount {
  const char* name;
  CountKernel count;
};

// Every fast kernel this processor runs.
std::vector<NamedCount> FastCounts() {
  // These three run on any processor, so they need no check. The order matters only for the
  // failure messages.
  std::vector<NamedCount> kernels = {
      {"interleaved", tarnel::stats::CountRegionInterleaved},
      {"wide", tarnel::stats::CountRegionWide},
      {"chosen by size", tarnel::stats::CountRegion},
  };
#if defined(TARNEL_X86_KERNELS)
  kernels.push_back({"pairs sse2", tarnel::stats::CountRegionPairsSse2});
  // Executing AVX2 or AVX-512 instructions on a processor without them would end the whole test
  // program, so those kernels join the list only after the run-time check.
  if (tarnel::core::HasAvx2()) kernels.push_back({"pairs avx2", tarnel::stats::CountRegionPairsAvx2});
  if (tarnel::core::HasAvx512()) {
    kernels.push_back({"pairs avx512", tarnel::stats::CountRegionPairsAvx512});
  }
#endif
  return kernels;
}

// kLongRuns: runs of 97 samples of three levels, so that whole vectors of
// one level meet vectors that change within; kSaturated: 255 but for one
// sample in 61 and for a few rows; kPairs: two levels taking turns, so that
// the counters of both ordered pairs wrap.
enum class Levels { kNoise, kRuns, kExtremes, kConstant, kLongRuns, kSaturated, kPairs };

// The region must lie within the frame, because the buffer holds nothing beyond the frame except
// the leading offset bytes.
struct CountShape {
  const char* name;
  int32_t frameWidth, frameHeight;
  tarnel::core::Region region;
  Levels levels;
  size_t offset;  // of the frame from an allocation, for unaligned rows
};

// Every shape is painted once, counted by CountRegionPlain as the reference, then counted by each
// kernel from FastCounts into a fresh histogram that must match byte for byte.
TEST(CountRegion, FastKernelsMatchThePlainCount) {
  // Several sizes sit at counter limits. Widths 510, 513 and 514 give 255, 256 and 257 equal
  // pairs, where an 8-bit counter would hold 255, 0 and 1; 65537 equal samples would leave 1 in a
  // 16-bit counter. Kernels that keep narrow counters must carry such overflows into the 32-bit
  // result.
  const CountShape shapes[] = {
      {"whole sensor frame", 1600, 1200, {0, 0, 1600, 1200}, Levels::kNoise, 0},
      {"whole frame, runs of a few levels", 1600, 1200, {0, 0, 1600, 1200}, Levels::kRuns, 0},
      {"measurement plane", 100, 75, {0, 0, 100, 75}, Levels::kNoise, 0},
      {"odd width, unaligned", 257, 131, {0, 0, 257, 131}, Levels::kNoise, 1},
      {"tails of 1 and 15", 161, 200, {3, 5, 145, 190}, Levels::kNoise, 3},
      {"rows narrower than a step", 640, 480, {600, 0, 15, 480}, Levels::kNoise, 0},
      {"one step wide", 640, 480, {0, 0, 16, 480}, Levels::kRuns, 7},
      {"sub-region at the bottom right", 333, 301, {190, 77, 143, 224}, Levels::kNoise, 5},
      {"sub-region at the top left", 333, 301, {0, 0, 131, 257}, Levels::kRuns, 2},
      {"tiny", 9, 7, {8, 6, 1, 1}, Levels::kNoise, 1},
      {"one row", 4000, 1, {1, 0, 3999, 1}, Levels::kNoise, 0},
      {"one column", 3, 5000, {2, 0, 1, 5000}, Levels::kNoise, 0},
      {"only 0 and 255", 700, 300, {1, 1, 698, 298}, Levels::kExtremes, 9},
      {"one level everywhere", 1024, 300, {0, 0, 1024, 300}, Levels::kConstant, 0},
      {"empty", 64, 64, {5, 5, 0, 10}, Levels::kNoise, 0},
      {"whole frame, long runs", 1600, 1200, {0, 0, 1600, 1200}, Levels::kLongRuns, 0},
      {"whole frame, saturated", 1600, 1200, {0, 0, 1600, 1200}, Levels::kSaturated, 3},
      {"long runs, odd width, unaligned", 999, 301, {1, 2, 997, 299}, Levels::kLongRuns, 1},
      {"two levels, 255 pairs a row", 510, 40, {0, 0, 510, 40}, Levels::kPairs, 0},
      {"two levels, 256 pairs and one sample", 513, 1, {0, 0, 513, 1}, Levels::kPairs, 0},
      {"two levels, 257 pairs", 514, 1, {0, 0, 514, 1}, Levels::kPairs, 0},
      {"one level, 2^16 + 1 samples", 65537, 1, {0, 0, 65537, 1}, Levels::kConstant, 0},
      {"one level, whole frame", 1600, 1200, {0, 0, 1600, 1200}, Levels::kConstant, 0},
  };
  // Widths about each vector's width, at an odd start, in one row and in a
  // few rows of one level (whole vectors of equal samples) and of noise.
  std::vector<CountShape> widths;
  // Widths one below, at and one above 16, 32 and 64 bytes, then around two 64-byte vectors, and
  // 191 = 3 * 64 - 1 for the longest tail. Each width yields three shapes, 48 in all.
  for (const int32_t w : {1, 2, 3, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 191}) {
    // Starting at column 3 of a frame w + 3 wide, the region ends on the allocation's last byte,
    // so even one byte read too far leaves the buffer.
    widths.push_back({"one row, width about a vector", w + 3, 1, {3, 0, w, 1}, Levels::kConstant, 1});
    // Rows 1 to 7 of 9 are counted, from column 1. The skipped samples have the same level, so
    // counting one of them by mistake raises that level's total.
    widths.push_back({"rows of one level, width about a vector", w + 1, 9, {1, 1, w, 7},
                      Levels::kConstant, 0});
    // One column is left out on each side; a kernel that runs over a row's end would count its
    // noise.
    widths.push_back({"noise, width about a vector", w + 2, 5, {1, 0, w, 5}, Levels::kNoise, 2});
  }
  std::vector<CountShape> all(std::begin(shapes), std::end(shapes));
  all.insert(all.end(), widths.begin(), widths.end());
  const std::vector<NamedCount> kernels = FastCounts();
  // A fixed seed repeats the same noise in every run, so a failure can be reproduced. The
  // generator runs on through all shapes, so inserting or resizing one changes the noise of those
  // after it.
  std::mt19937 rng(7);
  for (const CountShape& c : all) {
    // Exactly the frame's bytes after the offset, so that the sanitizers see
    // any read past its end.
    const size_t frameBytes =
        static_cast<size_t>(c.frameWidth) * static_cast<size_t>(c.frameHeight);
    std::vector<uint8_t> storage(c.offset + frameBytes);
    uint8_t* frame = storage.data() + c.offset;
    for (size_t i = 0; i < frameBytes; ++i) {
      // Drawn for every byte, even when the pattern ignores it, so changing a shape's pattern does
      // not shift the noise of later shapes.
      const uint32_t noise = rng();
      // The cast keeps the low 8 bits of the chosen value. For kRuns, samples 0 to 36 are 100, 37
      // to 73 are 101, 74 to 110 are 102, and sample 111 is 100 again. The final 255 is kConstant.
      frame[i] = static_cast<uint8_t>(
          c.levels == Levels::kNoise      ? noise
          : c.levels == Levels::kRuns     ? 100 + (i / 37) % 3
          : c.levels == Levels::kExtremes ? (noise % 2) * 255
          : c.levels == Levels::kLongRuns ? 40 + (i / 97) % 3
          : c.levels == Levels::kSaturated
              ? (i % 61 == 0 || (i / 1600) % 100 == 7 ? noise % 256 : 255)
          : c.levels == Levels::kPairs ? (i % 2 == 0 ? 17 : 201)
                                       : 255);
    }
    Histogram plain;
    tarnel::stats::CountRegionPlain(frame, c.frameWidth, c.region, plain.counts);
    for (const NamedCount& k : kernels) {
      Histogram fast;
      // Prefilled so that a kernel which adds to the old contents, or skips levels with no
      // samples, fails. The empty region must therefore come out as zeros too.
      std::fill(std::begin(fast.counts), std::end(fast.counts), kSentinel);
      k.count(frame, c.frameWidth, c.region, fast.counts);
      EXPECT_EQ(0, std::memcmp(plain.counts, fast.counts, sizeof plain.counts))
          << k.name << ": " << c.name;
    }
  }
}

// The sum of a plane's levels, by each kernel, against the reference loop;
// and the mean from it against AverageLevel of the plane's histogram.
using SumKernel = uint64_t (*)(const uint8_t*, size_t) noexcept;

// The flags are filled by position in kSums. needsNeon has a default, so rows for other processors
// can leave it out.
struct NamedSum {
  const char* name;
  SumKernel sum;
  bool needsAvx2, needsAvx512;
  bool needsNeon = false;
};

// GoogleTest finds this by argument-dependent lookup and prints the kernel's name instead of the
// raw bytes of the struct.
void PrintTo(const NamedSum& kernel, std::ostream* out) { *out << kernel.name; }

class SumLevelsTest : public ::testing::TestWithParam<NamedSum> {
 protected:
  // A skip raised in SetUp keeps the test body from running, so an unsupported kernel is never
  // called. It is reported as skipped, whereas FastCounts leaves such kernels out silently.
  void SetUp() override {
#if defined(TARNEL_X86_KERNELS)
    if (GetParam().needsAvx2 && !tarnel::core::HasAvx2()) {
      GTEST_SKIP() << "no AVX2 on this processor";
    }
    if (GetParam().needsAvx512 && !tarnel::core::HasAvx512()) {
      GTEST_SKIP() << "no AVX-512 (F, BW, VL, VBMI, VNNI) on this processor";
    }
#endif
#if defined(TARNEL_ARM_KERNELS)
    if (GetParam().needsNeon && !tarnel::core::HasNeon()) GTEST_SKIP() << "no NEON on this processor";
#endif
  }
};

TEST_P(SumLevelsTest, MatchesThePlainSum) {
  std::mt19937 rng(11);
  // Every length up to a few steps of the widest kernel (tails of every
  // size), a measurement plane and a whole frame; at every start within a
  // step, so that no kernel relies on alignment; in exact-size buffers, so
  // that the sanitizers see any read past the end.
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (const size_t n : {size_t{7500}, size_t{1600 * 1200}}) lengths.push_back(n);
  for (const size_t n : lengths) {
    // All 255 gives the largest sum for a length: 300 * 255 = 76500 already exceeds 16 bits, so
    // partial sums in narrow lanes must be widened in time.
    for (const bool full : {false, true}) {
      for (const size_t offset : {size_t{0}, size_t{1}, size_t{33}, size_t{63}}) {
        // Lengths above 7500, here the whole frame, run at the odd start only, which bounds the
        // running time while keeping the unaligned case.
        if (n > 7500 && offset != 1) continue;
        // With n = 0 and offset 0 the vector is empty and its data pointer may be null, so a
        // kernel must accept a zero length without reading.
        std::vector<uint8_t> storage(offset + n);
        for (auto& b : storage) b = full ? 255 : static_cast<uint8_t>(rng());
        const uint8_t* samples = storage.data() + offset;
        ASSERT_EQ(GetParam().sum(samples, n), tarnel::stats::SumLevelsPlain(samples, n))
            << "n " << n << (full ? ", all 255" : ", noise") << ", offset " << offset;
      }
    }
  }
}

// Avx512 sets both flags, so it is skipped if either check fails.
const NamedSum kSums[] = {
    {"Chosen", tarnel::stats::SumLevels, false, false},
#if defined(TARNEL_X86_KERNELS)
    {"Sse2", tarnel::stats::SumLevelsSse2, false, false},
    {"Avx2", tarnel::stats::SumLevelsAvx2, true, false},
    {"Avx512", tarnel::stats::SumLevelsAvx512, true, true},
#endif
#if defined(TARNEL_ARM_KERNELS)
    {"Neon", tarnel::stats::SumLevelsNeon, false, false, true},
#endif
};

// The returned name becomes the last part of the test's name, so names in kSums must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(Each, SumLevelsTest, ::testing::ValuesIn(kSums),
                         [](const ::testing::TestParamInfo<NamedSum>& info) {
                           return std::string(info.param.name);
                         });

TEST(MeanLevel, IsAverageLevelOfTheHistogramToTheBit) {
  std::mt19937 rng(12);
  for (const int32_t n : {1, 3, 7500, 7499, 65537, 1600 * 1200}) {
    for (int trial = 0; trial < 4; ++trial) {
      // Noise, a narrow band (means with many bits), and all 255.
      std::vector<uint8_t> plane(static_cast<size_t>(n));
      for (auto& b : plane) {
        // Trial 0 is noise, trial 1 spans 120 to 124, trial 2 spans 120 to 129, and trial 3 is all
        // 255.
        b = static_cast<uint8_t>(trial == 0 ? rng() : trial == 3 ? 255 : 120 + rng() % (trial * 5));
      }
      Histogram h;
      // The plane is passed as an image of one row, n wide, so both means come from the same
      // samples.
      tarnel::stats::CountRegionPlain(plane.data(), n, {0, 0, n, 1}, h.counts);
      EXPECT_EQ(Bits(tarnel::stats::MeanLevel(plane.data(), plane.size())),
                Bits(tarnel::stats::AverageLevel(h.counts)))
          << "n " << n << ", trial " << trial;
    }
  }
  // Tested with isnan because NaN has many bit patterns and compares unequal even to itself.
  EXPECT_TRUE(std::isnan(tarnel::stats::MeanLevel(nullptr, 0)));
}

// pixelCount is separate from the counts and may contradict them, as the negative case does: there
// the range and peak still follow the counts, while mean and deviation are 0.
struct InfoCase {
  const char* name;
  std::vector<std::pair<int, int32_t>> levels;  // level, count
  int32_t pixelCount;
  int32_t low, high, peak;
  uint32_t meanBits, deviationBits;
};

class ImageInfoTest : public ::testing::TestWithParam<InfoCase> {};

TEST_P(ImageInfoTest, WritesTheFiveFigures) {
  const InfoCase& c = GetParam();
  Histogram h;
  for (const auto& [level, count] : c.levels) h.counts[level] = count;
  // Starting values that no case expects, so an output left unwritten fails its comparison.
  int32_t low = kSentinel, high = kSentinel, peak = kSentinel;
  float mean = -1.0f, deviation = -1.0f;
  GetImageInfoFromHistogram(h.counts, c.pixelCount, &low, &high, &peak, &mean, &deviation);
  EXPECT_EQ(low, c.low);
  EXPECT_EQ(high, c.high);
  EXPECT_EQ(peak, c.peak);
  EXPECT_EQ(Bits(mean), c.meanBits) << mean;
  EXPECT_EQ(Bits(deviation), c.deviationBits) << deviation;
}

// The deviation divides by the pixel count less one. For the tie, the mean is 115 and each of 18
// pixels is 65 away: sqrt(18 * 4225 / 17) = 66.88. In the case of threshold 1 the single counts
// leave the range but stay in the mean: 13490 / 134 = 100.67.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageInfoTest,
    ::testing::Values(
        InfoCase{"empty", {}, 0, 0, 0, 0, 0x00000000, 0x00000000},
        InfoCase{"flat 200", {{200, 7500}}, 7500, 200, 200, 200, Bits(200.0f), 0},
        InfoCase{"tie goes low", {{50, 9}, {180, 9}}, 18, 50, 180, 50, 0x42E60000, 0x4285C4D6},
        // peak 127: threshold 0, every level with a count is significant.
        InfoCase{"threshold 0",
                 {{10, 1}, {100, 127}, {240, 1}},
                 129,
                 10,
                 240,
                 100,
                 0x42C8C673,
                 0x416B5F3E},
        // peak 128: threshold 1, single counts no longer bound the range.
        InfoCase{"threshold 1",
                 {{10, 1}, {20, 2}, {100, 128}, {200, 2}, {240, 1}},
                 134,
                 20,
                 200,
                 100,
                 0x42C957E1,
                 0x41AA9FEB},
        // The deviation is about the truncated mean 1, not 1.5: sqrt(5), not sqrt(4.5).
        InfoCase{"truncated mean", {{0, 1}, {3, 1}}, 2, 0, 3, 0, Bits(1.5f), 0x400F1BBD},
        InfoCase{"one pixel", {{9, 1}}, 1, 9, 9, 9, Bits(9.0f), 0},
        InfoCase{"negative pixel count", {{9, 4}}, -3, 9, 9, 9, 0, 0}),
    [](const auto& info) {
      std::string name = info.param.name;
      // Test names may hold only letters, digits and underscores, so "tie goes low" becomes
      // tie_goes_low. The cast is needed because isalnum is undefined for negative char values.
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST(ImageInfo, SummationOrderFixesTheLastBits) {
  Histogram h;
  int32_t total = 0;
  for (int level = 0; level < 256; ++level) {
    // Evaluated left to right as (level * 37) % 3000, so level 100 gets 30700. The weighted sum
    // soon passes 2^24, beyond which float cannot hold every integer, and so each addition may
    // round.
    h.counts[level] = 30000 + (level * 37 % 3000);
    total += h.counts[level];
  }
  // The expected bits hold for this input only; a changed formula stops here instead of failing on
  // them.
  ASSERT_EQ(total, 8050680);
  int32_t low = 0, high = 0, peak = 0;
  float mean = 0.0f, deviation = 0.0f;
  GetImageInfoFromHistogram(h.counts, total, &low, &high, &peak, &mean, &deviation);
  // Ascending single-precision sums; descending ones give 0x42FFCB48.
  EXPECT_EQ(Bits(mean), 0x42FFCB45u);
  EXPECT_EQ(Bits(deviation), 0x4293730Du);
  // Same histogram, yet four units in the last place above the mean: the two functions cannot
  // share one summation.
  float average = 0.0f;
  ComputeAverageFromHistogram(h.counts, &average);
  EXPECT_EQ(Bits(average), 0x42FFCB49u);  // exact integer sums
}

TEST(ImageInfo, HugeCountsStayDefined) {
  Histogram h;
  // Two such counts already overflow a 32-bit sum. All levels but 3 tie at the maximum, so the
  // peak is the lowest, 0.
  for (int level = 0; level < 256; ++level) h.counts[level] = std::numeric_limits<int32_t>::max();
  h.counts[3] = std::numeric_limits<int32_t>::min();
  int32_t low = 0, high = 0, peak = 0;
  float mean = 0.0f, deviation = 0.0f;
  GetImageInfoFromHistogram(h.counts, 5, &low, &high, &peak, &mean, &deviation);
  EXPECT_EQ(peak, 0);
  EXPECT_TRUE(std::isfinite(mean));
}

struct PeakCase {
  const char* name;
  std::vector<std::pair<int, int32_t>> levels;
  int32_t startLevel;
  int32_t expected;
};

// With a greatest count of 640, a start count of 10 yields -1 and 11 yields 100, so the filter is
// 10 and must be exceeded. Levels above the start need only beat its count: 150 wins with 3. An
// expected -1 means no peak.
TEST(PeakWithFilter, FilterBearsOnTheStartLevelAlone) {
  const PeakCase cases[] = {
      {"start count at filter", {{10, 640}, {100, 10}}, 100, -1},
      {"start count above filter", {{10, 640}, {100, 11}}, 100, 100},
      {"greater count above wins below the filter", {{10, 640}, {100, 0}, {150, 3}}, 100, 150},
      {"highest above, lowest of a tie", {{10, 640}, {100, 5}, {120, 9}, {130, 9}}, 100, 120},
      {"254 only compares 255", {{0, 640}, {253, 500}, {254, 1}, {255, 2}}, 254, 255},
      {"peak at start level", {{80, 50}, {90, 20}}, 80, 80},
      {"all zero", {}, 0, -1},
      {"a zero count beats a negative start", {{0, -5}, {1, -3}, {2, -4}}, 2, 3},
      {"negative start count below filter", {{0, -64}, {1, -65}}, 1, 2},
  };
  for (const PeakCase& c : cases) {
    Histogram h;
    for (const auto& [level, count] : c.levels) h.counts[level] = count;
    int32_t peak = kSentinel;
    GetPeakFromHistogramWithFilter(h.counts, c.startLevel, &peak);
    EXPECT_EQ(peak, c.expected) << c.name;
  }
}

TEST(PeakWithFilter, RefusalsLeaveTheOutputUntouched) {
  Histogram h;
  h.counts[200] = 5;
  // Start 255 has no level above it to compare, while 254 is accepted in the test before. The
  // sentinel tells a refusal from the written result -1.
  for (const int32_t start : {-1, 255, 1000, std::numeric_limits<int32_t>::min()}) {
    int32_t peak = kSentinel;
    GetPeakFromHistogramWithFilter(h.counts, start, &peak);
    EXPECT_EQ(peak, kSentinel) << start;
  }
  int32_t peak = kSentinel;
  GetPeakFromHistogramWithFilter(nullptr, 10, &peak);
  EXPECT_EQ(peak, kSentinel);
  GetPeakFromHistogramWithFilter(h.counts, 10, nullptr);
}

// An empty histogram divides zero by zero. With one sample each at 0 and 255 the mean is 255 / 2 =
// 127.5, which float holds exactly, so plain equality is enough.
TEST(AverageFromHistogram, ExactSumsAndNanForAnEmptyHistogram) {
  Histogram h;
  float average = 1.0f;
  ComputeAverageFromHistogram(h.counts, &average);
  EXPECT_TRUE(std::isnan(average));
  h.counts[0] = 1;
  h.counts[255] = 1;
  ComputeAverageFromHistogram(h.counts, &average);
  EXPECT_EQ(average, 127.5f);

  float untouched = 3.0f;
  ComputeAverageFromHistogram(nullptr, &untouched);
  EXPECT_EQ(untouched, 3.0f);
  ComputeAverageFromHistogram(h.counts, nullptr);
}

}  // namespace
