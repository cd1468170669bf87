// SPDX-License-Identifier: MIT
#include <cstddef>

#include "context/signature.h"
#include "fiq/line_score.h"
#include "tarnel.h"

using tarnel::context::IsLiveContext;
using tarnel::fiq::FixedLine;
using tarnel::fiq::LineScore;

namespace {

// Scores the grey-level spread along lines for C callers, either one line they describe or fixed
// lines whose start points a context holds. The fixed lines go through one helper, which joins a
// start from the context with a compiled-in length, direction and cap. Both exports that take a
// context check it before they read a start point.
int32_t FixedLineScore(const uint8_t* image, int32_t imageWidth, int32_t imageHeight,
                       const TarnelPoint& start, const FixedLine& line, int32_t cap) noexcept {
  return LineScore(image, imageWidth, imageHeight, start.x, start.y, line.length, line.horizontal,
                   cap);
}

}  // namespace

extern "C" {

TARNEL_API int32_t ComputeFingerImageScore(const uint8_t* image, int32_t imageWidth,
                                           int32_t imageHeight, int32_t startX, int32_t startY,
                                           int32_t length, int32_t horizontal,
                                           int32_t maxScore) noexcept {
  return LineScore(image, imageWidth, imageHeight, startX, startY, length, horizontal != 0,
                   maxScore);
}

// Sums the capped scores of the main lines. A line outside the frame adds 0 and the rest still
// count, so a total of 0 does not tell a rejected call from flat lines.
TARNEL_API int32_t ComputeMainFIQ(const AntiFakeContext* context, const uint8_t* image,
                                  int32_t imageWidth, int32_t imageHeight) noexcept {
  if (!IsLiveContext(context)) return 0;
  int32_t total = 0;
  for (int k = 0; k < TARNEL_SCAN_LINE_COUNT; ++k) {
    total += FixedLineScore(image, imageWidth, imageHeight, context->scanLineStart[k],
                            tarnel::fiq::kMainLines[static_cast<std::size_t>(k)],
                            tarnel::fiq::kMainLineCap);
  }
  return total;
}

// Returns 1 once the outputs are written, even if a line lies outside the frame and scores 0; on a
// return of 0 they are left untouched.
TARNEL_API int32_t ComputeFingerCenterFIQ(const AntiFakeContext* context, const uint8_t* image,
                                          int32_t imageWidth, int32_t imageHeight,
                                          int32_t* upperScore, int32_t* middleScore,
                                          int32_t* lowerScore) noexcept {
  // LineScore would turn a null image into a plain 0, so it is caught here to be reported as
  // failure.
  if (!IsLiveContext(context) || image == nullptr) return 0;
  if (upperScore == nullptr || middleScore == nullptr || lowerScore == nullptr) return 0;
  *middleScore = 0;
  *upperScore = FixedLineScore(image, imageWidth, imageHeight, context->centreLineStart[0],
                               tarnel::fiq::kCentreLine, tarnel::fiq::kCentreLineCap);
  *lowerScore = FixedLineScore(image, imageWidth, imageHeight, context->centreLineStart[1],
                               tarnel::fiq::kCentreLine, tarnel::fiq::kCentreLineCap);
  return 1;
}

}  // extern "C"
