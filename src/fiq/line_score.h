// SPDX-License-Identifier: MIT
// Line scores: the spread of the grey levels sampled along one straight line,
// and the fixed lines that the frame-quality scores apply it to.
#pragma once

#include <cstdint>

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

// The eight main scan lines, in the order of the context's scanLineStart.
inline constexpr FixedLine kMainLines[8] = {
    {135, true}, {115, true}, {85, false}, {85, false},
    {155, true}, {110, true}, {70, false}, {70, false},
};
inline constexpr int32_t kMainLineCap = 50;

// The upper and lower centre lines, in the order of centreLineStart.
inline constexpr FixedLine kCentreLine = {300, true};
inline constexpr int32_t kCentreLineCap = 100;

}  // namespace tarnel::fiq
