// SPDX-License-Identifier: MIT
// The 128-bit products of the grid mapping in 64-bit halves: exact, and
// rounded to double as a compiler's 128-bit integers are.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "ortova_wide.h"

namespace ortova {
namespace {

Wide Make(bool negative, uint64_t hi, uint64_t lo) {
  Wide w{static_cast<int64_t>(hi), lo};
  return negative ? WideDifference(Wide{}, w) : w;
}

// Roundings at the edges of 53 bits, worked out by hand: halfway cases go to
// the even neighbour, and a bit far below (in the low half) still decides.
TEST(OrtovaWide, RoundsToTheNearestDoubleTiesToEven) {
  const double p64 = std::ldexp(1.0, 64);
  const double p100 = std::ldexp(1.0, 100);
  struct Case {
    Wide value;
    double expected;
  };
  const Case cases[] = {
      {Make(false, 0, 0), 0.0},
      {Make(false, 0, (uint64_t{1} << 53) + 1), std::ldexp(1.0, 53)},
      {Make(false, 1, 1), p64},
      {Make(false, 1, uint64_t{1} << 11), p64},                                // tie, even below
      {Make(false, 1, (uint64_t{1} << 11) + 1), p64 + 4096.0},                 // just above half
      {Make(false, 1, uint64_t{3} << 11), p64 + 8192.0},                       // tie, even above
      {Make(true, 1, (uint64_t{1} << 11) + 1), -(p64 + 4096.0)},
      {Make(false, uint64_t{1} << 36, uint64_t{1} << 47), p100},               // tie
      {Make(false, uint64_t{1} << 36, (uint64_t{1} << 47) + 1), p100 + std::ldexp(1.0, 48)},
      {Make(true, uint64_t{1} << 36, (uint64_t{1} << 47) + 1), -(p100 + std::ldexp(1.0, 48))},
      {Make(false, ~uint64_t{0} >> 1, ~uint64_t{0}), std::ldexp(1.0, 127)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideToDouble(c.value), c.expected) << c.value.hi << " " << c.value.lo;
  }
}

TEST(OrtovaWide, ProductsAndSignsOfKnownValues) {
  const int64_t big = (int64_t{1} << 34) - 1;
  // (2^34 - 1)^2 = 2^68 - 2^35 + 1
  const Wide square = WideProduct(big, big);
  EXPECT_EQ(square.hi, 15);
  EXPECT_EQ(square.lo, (~uint64_t{0} << 35) + 1);
  EXPECT_EQ(WideSign(square), 1);
  EXPECT_EQ(WideSign(WideProduct(-big, big)), -1);
  EXPECT_EQ(WideSign(WideDifference(square, WideProduct(-big, -big))), 0);
  const Wide minimum = WideProduct(INT64_MIN, INT64_MIN);  // 2^126
  EXPECT_EQ(minimum.hi, int64_t{1} << 62);
  EXPECT_EQ(minimum.lo, 0u);
}

#ifdef __SIZEOF_INT128__
__extension__ typedef __int128 Native;

Native AsNative(Wide w) {
  return static_cast<Native>(static_cast<unsigned __int128>(static_cast<uint64_t>(w.hi)) << 64 |
                             w.lo);
}

// false, with one failure reported, when any result differs.
bool CrossIsNative(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  const Wide wide = WideDifference(WideProduct(ax, by), WideProduct(ay, bx));
  const Native native = static_cast<Native>(ax) * by - static_cast<Native>(ay) * bx;
  const int sign = native > 0 ? 1 : (native < 0 ? -1 : 0);
  if (AsNative(wide) == native && WideSign(wide) == sign &&
      WideToDouble(wide) == static_cast<double>(native)) {
    return true;
  }
  ADD_FAILURE() << "cross product of " << ax << " " << ay << " " << bx << " " << by;
  return false;
}

// Every product of two factors in [-256, 256], and millions of cross products
// of grid-sized differences (up to 3 * 2^32), of full 64-bit factors and of
// values at rounding ties, against the compiler's 128-bit integers.
TEST(OrtovaWide, EqualsNativeIntegersOfOneHundredTwentyEightBits) {
  for (int64_t a = -256; a <= 256; ++a) {
    for (int64_t b = -256; b <= 256; ++b) {
      if (!CrossIsNative(a, 0, 0, b)) return;
    }
  }
  std::mt19937_64 random(25);
  const int64_t grid = int64_t{3} << 32;
  std::uniform_int_distribution<int64_t> coordinate(-grid, grid);
  std::uniform_int_distribution<int> bits(0, 63);
  for (int i = 0; i < 2000000; ++i) {
    if (!CrossIsNative(coordinate(random), coordinate(random), coordinate(random),
                       coordinate(random))) {
      return;
    }
  }
  for (int i = 0; i < 200000; ++i) {
    // Factors of any size, half of them with their low bits cleared.
    const auto factor = [&] {
      const int64_t v = static_cast<int64_t>(random()) >> bits(random);
      const uint64_t low = (uint64_t{1} << bits(random)) - 1;
      return (i & 1) ? v : static_cast<int64_t>(static_cast<uint64_t>(v) & ~low);
    };
    if (!CrossIsNative(factor(), factor(), factor(), factor())) return;
  }
  for (int shift = 0; shift < 62; ++shift) {
    for (int64_t m = (int64_t{1} << 53) - 3; m < (int64_t{1} << 53) + 4; ++m) {
      // +-(m * 2^shift + 2^(shift - 1) + offset): beside and at a tie.
      const int64_t half = shift > 0 ? int64_t{1} << (shift - 1) : 0;
      for (const int64_t offset : {int64_t{-1}, int64_t{0}, int64_t{1}}) {
        if (!CrossIsNative(m, -(half + offset), 1, int64_t{1} << shift)) return;
        if (!CrossIsNative(-m, half + offset, 1, int64_t{1} << shift)) return;
      }
    }
  }
}
#endif

}  // namespace
}  // namespace ortova
