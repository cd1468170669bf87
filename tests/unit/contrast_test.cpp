// SPDX-License-Identifier: MIT
#include "stats/contrast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "float_bits.h"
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
      {"one sample", 1, 1, 255, 255, Bits(254.0f)},
      {"16 x 16 full scale", 16, 16, 255, 255, Bits(254.00390625f)},
      {"100 x 75 full scale", 100, 75, 255, 255, 0x437E00FD},
      // S = 300, T = 1: scaling each product first would give 0.
      {"a third", 3, 1, 10, 10, 0x3EAAAAAB},
  };
  for (const ContrastCase& c : cases) {
    const size_t n = static_cast<size_t>(c.width * c.height);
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
}

// A side of 0 or less is refused before any sample is read, the output left
// as it was; two negative sides make a positive count of samples the planes
// do not hold (-65536 x -65536 is 2^32).
TEST(ComputeImageContrast, RefusesASideOfZeroOrLessInBothForms) {
  const struct {
    int32_t width, height;
  } sizes[] = {{0, 5},  {5, 0},          {0, 0},  {-4, 5},          {5, -4},
               {-2, -3}, {-65536, -65536}, {1, -1}, {INT32_MIN, INT32_MIN}, {-1, INT32_MAX}};
  const std::vector<uint8_t> one(1, 200);  // a sample to read past, were any read
  for (const auto& size : sizes) {
    float contrast = -1.0f, lowered = -2.0f;
    ComputeImageContrast(one.data(), one.data(), size.width, size.height, &contrast);
    ComputeImageContrastEx(one.data(), one.data(), one.data(), size.width, size.height, 6.0f,
                           &lowered);
    EXPECT_EQ(Bits(contrast), Bits(-1.0f)) << size.width << " x " << size.height;
    EXPECT_EQ(Bits(lowered), Bits(-2.0f)) << size.width << " x " << size.height;
  }
}

using ProductKernel = uint64_t (*)(const uint8_t*, const uint8_t*, size_t);
using LoweredKernel = uint64_t (*)(const uint8_t*, const uint8_t*, const uint8_t*, size_t, float);

struct Named {
  const char* name;
  ProductKernel product;
  LoweredKernel lowered;
};

// Every fast kernel this processor can run: the division table, and the x86
// kernels where the build has them.
std::vector<Named> FastKernels() {
  std::vector<Named> kernels = {
      {"plain / table", tarnel::stats::ProductSumPlain, tarnel::stats::LoweredProductSumTable}};
#if defined(TARNEL_X86_KERNELS)
  kernels.push_back(
      {"sse2 / table", tarnel::stats::ProductSumSse2, tarnel::stats::LoweredProductSumTable});
  if (tarnel::core::HasAvx2()) {
    kernels.push_back(
        {"avx2", tarnel::stats::ProductSumAvx2, tarnel::stats::LoweredProductSumAvx2});
  }
  if (tarnel::core::HasAvx512()) {
    kernels.push_back(
        {"avx512", tarnel::stats::ProductSumAvx512, tarnel::stats::LoweredProductSumAvx512});
  }
#endif
  return kernels;
}

const float kInf = std::numeric_limits<float>::infinity();

// 6 is the measurement pass's.  1.0125 has no 16-bit multiplier: 81 / 1.0125
// rounds up to 80, the exact quotient being just below; nor have the
// divisors below 1.  1.0000001 needs the multiplier below 1 / divisor.  The
// negative ones give quotients that do not fit in a byte, -200 only -1 and
// 0; -inf, 0, NaN and the tiny ones make every quotient zero or unusable.
const float kDivisors[] = {6.0f,    1.0f,  0.5f,          1.0125f, 1.0000001f, 0.99999994f,
                           2.0f,    3.3f,  7.5f,          255.5f,  256.0f,     1e30f,
                           kInf,    -kInf, std::nanf(""), 0.0f,    -0.0f,      1e-12f,
                           -1e-12f, -6.0f, -0.5f,         -200.0f};

// Planes that start anywhere: the kernels load unaligned and must stay
// inside the n samples, which the sanitizers check on these exact-size
// buffers.
struct Planes {
  std::vector<uint8_t> a, b, c;
  size_t offset;
  const uint8_t* A() const { return a.data() + offset; }
  const uint8_t* B() const { return b.data() + offset; }
  const uint8_t* C() const { return c.data() + offset; }
};

enum class Fill { kNoise, kFullScale, kZero, kExtremes };

Planes MakePlanes(size_t n, size_t offset, Fill fill, std::mt19937& rng) {
  Planes p{std::vector<uint8_t>(n + offset), std::vector<uint8_t>(n + offset),
           std::vector<uint8_t>(n + offset), offset};
  for (size_t i = offset; i < n + offset; ++i) {
    switch (fill) {
      case Fill::kNoise:
        p.a[i] = static_cast<uint8_t>(rng());
        p.b[i] = static_cast<uint8_t>(rng());
        p.c[i] = static_cast<uint8_t>(rng());
        break;
      case Fill::kFullScale:
        p.a[i] = p.b[i] = 255;
        p.c[i] = static_cast<uint8_t>(rng() % 8);
        break;
      case Fill::kZero:
        p.a[i] = p.b[i] = p.c[i] = 0;
        break;
      case Fill::kExtremes:
        p.a[i] = static_cast<uint8_t>(rng() % 2 ? 255 : 0);
        p.b[i] = static_cast<uint8_t>(rng() % 2 ? 255 : 0);
        p.c[i] = static_cast<uint8_t>(rng() % 2 ? 255 : 0);
        break;
    }
  }
  return p;
}

struct KernelShape {
  size_t n, offset;
  Fill fill;
};

TEST(ContrastKernels, FastKernelsMatchThePlainLoops) {
  std::vector<KernelShape> shapes;
  // Every size up to two pairs of 64-sample steps, on both sides of each
  // vector width, and so every tail the masked loads take.
  for (size_t n = 0; n <= 260; ++n) shapes.push_back({n, n % 5, Fill::kNoise});
  for (const size_t n : {7500, 7501, 7519, 7520, 19999}) {
    for (const size_t offset : {0, 1, 15, 31}) shapes.push_back({n, offset, Fill::kNoise});
  }
  for (const Fill fill : {Fill::kFullScale, Fill::kZero, Fill::kExtremes}) {
    shapes.push_back({7500, 3, fill});
    shapes.push_back({33, 0, fill});
  }
  std::mt19937 rng(11);
  for (const KernelShape& shape : shapes) {
    const Planes p = MakePlanes(shape.n, shape.offset, shape.fill, rng);
    const uint64_t product = tarnel::stats::ProductSumPlain(p.A(), p.B(), shape.n);
    for (const Named& k : FastKernels()) {
      ASSERT_EQ(k.product(p.A(), p.B(), shape.n), product) << k.name << " n " << shape.n;
      for (const float d : kDivisors) {
        ASSERT_EQ(k.lowered(p.A(), p.B(), p.C(), shape.n, d),
                  tarnel::stats::LoweredProductSumPlain(p.A(), p.B(), p.C(), shape.n, d))
            << k.name << " n " << shape.n << " offset " << shape.offset << " / " << d;
      }
    }
  }
}

TEST(ContrastKernels, LoweringMatchesOnEveryPairOfLevels) {
  // All 65536 (subtract, value) pairs with random weights: every quotient and
  // every difference around it, zero and negative ones included.
  constexpr size_t kPairs = 256 * 256;
  std::vector<uint8_t> weight(kPairs), value(kPairs), subtract(kPairs);
  std::mt19937 rng(3);
  for (size_t i = 0; i < kPairs; ++i) {
    subtract[i] = static_cast<uint8_t>(i >> 8);
    value[i] = static_cast<uint8_t>(i);
    weight[i] = static_cast<uint8_t>(rng() | 1);
  }
  for (const float d : kDivisors) {
    const uint64_t plain = tarnel::stats::LoweredProductSumPlain(weight.data(), value.data(),
                                                                 subtract.data(), kPairs, d);
    for (const Named& k : FastKernels()) {
      EXPECT_EQ(k.lowered(weight.data(), value.data(), subtract.data(), kPairs, d), plain)
          << k.name << " / " << d;
    }
  }
}

TEST(ContrastKernels, VectorSumsDoNotWrapOnLargePlanes) {
  // 2^21 samples at full scale: the sum needs 37 bits, and the 32-bit lanes
  // are flushed several times on the way.  Full scale times zero drives the
  // AVX-512 kernels' signed lanes to their most negative.
  const size_t n = (size_t{1} << 21) + 45;
  const auto full = Filled(n, 255), zero = Filled(n, 0);
  for (const Named& k : FastKernels()) {
    EXPECT_EQ(k.product(full.data(), full.data(), n), uint64_t{65025} * n) << k.name;
    EXPECT_EQ(k.product(full.data(), zero.data(), n), 0u) << k.name;
    EXPECT_EQ(k.lowered(full.data(), full.data(), zero.data(), n, 6.0f), uint64_t{65025} * n)
        << k.name;
  }
}

}  // namespace
