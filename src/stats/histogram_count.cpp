// SPDX-License-Identifier: MIT
#include <cstring>

#include "core/fast_paths.h"
#include "stats/histogram.h"

namespace tarnel::stats {
namespace {

// Below this many pixels clearing three extra tables costs more than it saves.
constexpr int64_t kInterleaveMinPixels = 4096;

// The same trade for eight tables against four.
constexpr int64_t kWideMinPixels = 16384;

#if defined(TARNEL_X86_KERNELS)
// And for the pair table (64 KiB to clear and fold) against eight tables.
constexpr int64_t kPairsMinPixels = 65536;
#endif

// Rows narrower than this leave the unrolled loops too little to do.
constexpr int32_t kUnrolledMinWidth = 16;

// Copying through memcpy lets p have any alignment; exactly eight bytes are read, so the caller
// must have that many left in the row.
uint64_t Load64(const uint8_t* p) noexcept {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

void CountRegionPlain(const uint8_t* image, int32_t rowStep, const core::Region& region,
                      int32_t* counts) noexcept {
  // Clearing comes before the empty-region test, so a region with no width or height still leaves
  // all counts at zero instead of stale values.
  std::memset(counts, 0, sizeof(int32_t) * kLevels);
  if (region.width <= 0 || region.height <= 0) return;
  const uint8_t* row = image + core::PixelOffset(region.x, region.y, rowStep);
  for (int32_t r = 0; r < region.height; ++r, row += rowStep) {
    for (int32_t c = 0; c < region.width; ++c) ++counts[row[c]];
  }
}

void CountRegionInterleaved(const uint8_t* image, int32_t rowStep, const core::Region& region,
                            int32_t* counts) noexcept {
  std::memset(counts, 0, sizeof(int32_t) * kLevels);
  if (region.width <= 0 || region.height <= 0) return;
  // The tables start at zero on each call and are unsigned; counts receives only their sums, after
  // the last row.
  uint32_t table[4][kLevels] = {};
  const uint8_t* row = image + core::PixelOffset(region.x, region.y, rowStep);
  const int32_t quads = region.width / 4;
  for (int32_t r = 0; r < region.height; ++r, row += rowStep) {
    const uint8_t* p = row;
    for (int32_t q = 0; q < quads; ++q, p += 4) {
      ++table[0][p[0]];
      ++table[1][p[1]];
      ++table[2][p[2]];
      ++table[3][p[3]];
    }
    // The last 0 to 3 samples of a row: a width of 18 gives 4 quads, leaving columns 16 and 17.
    // They may all go to table 0, since the four tables are added together in the end.
    for (int32_t c = quads * 4; c < region.width; ++c) ++table[0][row[c]];
  }
  for (int level = 0; level < kLevels; ++level) {
    counts[level] = static_cast<int32_t>(table[0][level] + table[1][level] + table[2][level] +
                                         table[3][level]);
  }
}

void CountRegionWide(const uint8_t* image, int32_t rowStep, const core::Region& region,
                     int32_t* counts) noexcept {
  std::memset(counts, 0, sizeof(int32_t) * kLevels);
  if (region.width <= 0 || region.height <= 0) return;
  constexpr int kTables = 8;
  alignas(64) uint32_t table[kTables][kLevels] = {};
  const uint8_t* row = image + core::PixelOffset(region.x, region.y, rowStep);
  // Only whole groups of 16 go through the two loads, so no load passes the row's end: a width of
  // 37 gives 2 steps and leaves columns 32 to 36 for the tail loop.
  const int32_t steps = region.width / 16;
  for (int32_t r = 0; r < region.height; ++r, row += rowStep) {
    const uint8_t* p = row;
    for (int32_t s = 0; s < steps; ++s, p += 16) {
      // The two words take turns, so that neighbouring increments never share
      // a table; which byte lands in which table does not change the sum.
      const uint64_t a = Load64(p), b = Load64(p + 8);
#pragma GCC unroll 8
      // Byte k of a goes to table 2k mod 8 and byte k of b to the next one, so at k = 4 the order
      // wraps to tables 0 and 1, and a table is touched again only after eight increments.
      for (int k = 0; k < 8; ++k) {
        ++table[(2 * k) % kTables][(a >> (8 * k)) & 0xFF];
        ++table[(2 * k + 1) % kTables][(b >> (8 * k)) & 0xFF];
      }
    }
    for (int32_t c = steps * 16; c < region.width; ++c) ++table[c % kTables][row[c]];
  }
  for (int level = 0; level < kLevels; ++level) {
    uint32_t sum = 0;
    for (int t = 0; t < kTables; ++t) sum += table[t][level];
    counts[level] = static_cast<int32_t>(sum);
  }
}

void CountRegion(const uint8_t* image, int32_t rowStep, const core::Region& region,
                 int32_t* counts) noexcept {
  if constexpr (!core::kFastPaths) return CountRegionPlain(image, rowStep, region, counts);
  const int64_t pixels = core::SampleCount(region.width, region.height);
#if defined(TARNEL_X86_KERNELS)
  // The size tests run from the largest threshold down, so the first match wins. A region with a
  // width of 0 or less fails every width test and ends in CountRegionPlain, which clears counts
  // and returns.
  if (pixels >= kPairsMinPixels && region.width >= kUnrolledMinWidth) {
    return TARNEL_DISPATCH_AVX512(CountRegionPairs, image, rowStep, region, counts);
  }
#endif
  // For example, 128 x 128 = 16384 pixels take eight tables and 64 x 64 = 4096 take four, while a
  // strip 8 wide is counted plainly however tall it is.
  if (pixels >= kWideMinPixels && region.width >= kUnrolledMinWidth) {
    CountRegionWide(image, rowStep, region, counts);
  } else if (pixels >= kInterleaveMinPixels && region.width >= kUnrolledMinWidth) {
    CountRegionInterleaved(image, rowStep, region, counts);
  } else {
    CountRegionPlain(image, rowStep, region, counts);
  }
}

}  // namespace tarnel::stats
