// SPDX-License-Identifier: MIT
// Line scores: the spread of the grey levels sampled along one straight line,
// and the fixed lines that the frame-quality scores apply it to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tarnel.h"

namespace tarnel::fiq {

// Standard deviation (divisor n - 1, about the truncated integer mean) of
// every second pixel along a line, truncated toward zero and capped at
// maxScore.  Start and length are first rounded toward zero to even values.
// A null image or a line that does not lie inside the frame gives 0; fewer
// than two samples give min(0, maxScore).
int32_t LineScore(const uint8_t* image, int32_t imageWidth, int32_t imageHeight, int32_t startX,
                  int32_t startY, int32_t length, bool horizontal, int32_t maxScore) noexcept;

// A fixed line without its start point, which the context holds.
struct FixedLine {
  int32_t length;
  bool horizontal;
};

namespace detail {
inline constexpr int32_t kMainLineLengths[TARNEL_SCAN_LINE_COUNT] = TARNEL_SCAN_LINE_LENGTHS;
inline constexpr int32_t kMainLineHorizontal[TARNEL_SCAN_LINE_COUNT] = TARNEL_SCAN_LINE_HORIZONTAL;

constexpr std::array<FixedLine, TARNEL_SCAN_LINE_COUNT> MainLines() {
  std::array<FixedLine, TARNEL_SCAN_LINE_COUNT> lines{};
  for (int k = 0; k < TARNEL_SCAN_LINE_COUNT; ++k) {
    lines[static_cast<std::size_t>(k)] = {kMainLineLengths[k], kMainLineHorizontal[k] != 0};
  }
  return lines;
}
}  // namespace detail

// The eight main scan lines, in the order of the context's scanLineStart.
inline constexpr std::array<FixedLine, TARNEL_SCAN_LINE_COUNT> kMainLines = detail::MainLines();
inline constexpr int32_t kMainLineCap = TARNEL_SCAN_LINE_CAP;

// The upper and lower centre lines, in the order of centreLineStart.
inline constexpr FixedLine kCentreLine = {TARNEL_CENTRE_LINE_LENGTH, true};
inline constexpr int32_t kCentreLineCap = TARNEL_CENTRE_LINE_CAP;

}  // namespace tarnel::fiq
