#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "float_bits.h"
#include "stats/contrast.h"
#include "tarnel.h"

namespace {

using tarnel::test::Bits;

std::vector<uint8_t> Filled(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

struct ContrastCase {
  const char* name;
  int32_t width, height;
  uint8_t weight, value;
  uint32_t expectedBits;
};

TEST(ComputeImageContrast, ScalesTheSumOnceThenDividesByWidthAndHeight) {
  const ContrastCase cases[] = {
      {"zero width", 0, 5, 255, 255, 0x00000000},
      {"zero height", 5, 0, 255, 255, 0x00000000},
      {"negative count", -4, 5, 255, 255, 0x00000000},
      {"one sample", 1, 1, 255, 255, Bits(254.0f)},
      {"16 x 16 full scale", 16, 16, 255, 255, Bits(254.00390625f)},
      {"100 x 75 full scale", 100, 75, 255, 255, 0x437E00FD},
      // S = 300, T = 1: scaling each product first would give 0.
      {"a third", 3, 1, 10, 10, 0x3EAAAAAB},
  };
  for (const ContrastCase& c : cases) {
    const size_t n = c.width > 0 && c.height > 0 ? static_cast<size_t>(c.width * c.height) : 1;
    const auto weight = Filled(n, c.weight), image = Filled(n, c.value);
    float contrast = -1.0f;
    ComputeImageContrast(weight.data(), image.data(), c.width, c.height, &contrast);
    EXPECT_EQ(Bits(contrast), c.expectedBits) << c.name << ": " << contrast;
  }
}

struct LoweredCase {
  const char* name;
  uint8_t weight, value, subtract;
  float divisor;
  uint32_t expectedBits;
};

TEST(ComputeImageContrastEx, LowersBySubtractOverDivisor) {
  const float inf = std::numeric_limits<float>::infinity();
  const LoweredCase cases[] = {
      // q = trunc(17 / 6) = 2: d = 1 per sample, S = 1020, T = 3.
      {"example", 255, 3, 17, 6.0f, Bits(0.75f)},
      {"value equal to quotient adds nothing", 255, 2, 17, 6.0f, 0x00000000},
      {"value below quotient adds nothing", 255, 1, 17, 6.0f, 0x00000000},
      {"zero divisor", 255, 200, 17, 0.0f, 0x00000000},
      {"zero divisor, zero subtract", 255, 200, 0, 0.0f, 0x00000000},
      {"tiny divisor, quotient beyond int32", 255, 200, 17, 1e-30f, 0x00000000},
      {"infinite divisor", 255, 200, 17, inf, Bits(199.0f)},
      {"NaN divisor", 255, 200, 17, std::nanf(""), 0x00000000},
      // A negative divisor raises the value: d = 3 + 2.
      {"negative divisor", 255, 3, 17, -6.0f, Bits(4.75f)},
  };
  for (const LoweredCase& c : cases) {
    const auto weight = Filled(4, c.weight), image = Filled(4, c.value),
               subtract = Filled(4, c.subtract);
    float contrast = -1.0f;
    ComputeImageContrastEx(weight.data(), image.data(), subtract.data(), 4, 1, c.divisor,
                           &contrast);
    EXPECT_EQ(Bits(contrast), c.expectedBits) << c.name << ": " << contrast;
  }
  float contrast = -1.0f;
  ComputeImageContrastEx(nullptr, nullptr, nullptr, 0, 9, 6.0f, &contrast);
  EXPECT_EQ(Bits(contrast), 0u);
}

TEST(ContrastKernels, FastPathsMatchThePlainLoops) {
  std::mt19937 rng(11);
  const float divisors[] = {6.0f, 1.0f, 0.5f, 0.0f, -6.0f, 3.3f, 1e-12f, -1e-12f, 255.5f,
                            std::numeric_limits<float>::infinity(), std::nanf("")};
  for (int trial = 0; trial < 60; ++trial) {
    // Sizes straddle the 16-byte vector steps and the table threshold.
    const size_t n = trial < 20 ? static_cast<size_t>(trial) : rng() % 20000;
    std::vector<uint8_t> a(n), b(n), c(n);
    for (size_t i = 0; i < n; ++i) {
      a[i] = static_cast<uint8_t>(trial % 3 == 0 ? 255 : rng());
      b[i] = static_cast<uint8_t>(trial % 3 == 0 ? 255 : rng());
      c[i] = static_cast<uint8_t>(rng());
    }
    ASSERT_EQ(tarnel::stats::ProductSumPlain(a.data(), b.data(), n),
              tarnel::stats::ProductSumVector(a.data(), b.data(), n))
        << n;
    for (const float d : divisors) {
      ASSERT_EQ(tarnel::stats::LoweredProductSumPlain(a.data(), b.data(), c.data(), n, d),
                tarnel::stats::LoweredProductSumTable(a.data(), b.data(), c.data(), n, d))
          << n << " / " << d;
    }
  }
}

TEST(ContrastKernels, VectorSumDoesNotWrapOnLargePlanes) {
  // 2^21 samples at full scale: the sum needs 37 bits.
  const size_t n = size_t{1} << 21;
  const auto a = Filled(n, 255);
  EXPECT_EQ(tarnel::stats::ProductSumVector(a.data(), a.data(), n), uint64_t{65025} * n);
}

}  // namespace
