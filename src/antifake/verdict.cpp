// SPDX-License-Identifier: MIT
#include "antifake/verdict.h"

namespace tarnel::antifake {

int32_t VerdictCode(const float (&blueContrast)[3], const ThresholdSet& thresholds) noexcept {
  const float upper = blueContrast[0];
  const float lowerRatio = blueContrast[2] / upper;
  const float middleRatio = blueContrast[1] / upper;
  const bool lowerFails = lowerRatio > thresholds.lowerRatioMax;
  // Both limits are inclusive: a ratio equal to middleRatioMin or middleRatioMax still passes.
  const bool middleFails =
      middleRatio < thresholds.middleRatioMin || middleRatio > thresholds.middleRatioMax;
  // Each passed test sets its own bit, so the code also tells which of the two failed.
  uint32_t code = kVerdictBase;
  if (!lowerFails) code |= kLowerTestPassed;
  if (!middleFails) code |= kMiddleTestPassed;
  return static_cast<int32_t>(code);
}

}  // namespace tarnel::antifake
