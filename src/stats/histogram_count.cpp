#include <cstring>

#include "core/fast_paths.h"
#include "stats/histogram.h"

namespace tarnel::stats {
namespace {

// Below this many pixels clearing three extra tables costs more than it saves.
constexpr int64_t kInterleaveMinPixels = 4096;

}  // namespace

void CountRegionPlain(const uint8_t* image, int32_t rowStep, const core::Region& region,
                      int32_t* counts) noexcept {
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
    for (int32_t c = quads * 4; c < region.width; ++c) ++table[0][row[c]];
  }
  for (int level = 0; level < kLevels; ++level) {
    counts[level] = static_cast<int32_t>(table[0][level] + table[1][level] + table[2][level] +
                                         table[3][level]);
  }
}

void CountRegion(const uint8_t* image, int32_t rowStep, const core::Region& region,
                 int32_t* counts) noexcept {
  if constexpr (!core::kFastPaths) return CountRegionPlain(image, rowStep, region, counts);
  if (core::SampleCount(region.width, region.height) >= kInterleaveMinPixels && region.width >= 16) {
    CountRegionInterleaved(image, rowStep, region, counts);
  } else {
    CountRegionPlain(image, rowStep, region, counts);
  }
}

}  // namespace tarnel::stats
