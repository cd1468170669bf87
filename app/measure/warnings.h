// SPDX-License-Identifier: MIT
// Sanity checks of a measured pair: what makes its result doubtful although
// the library gave a verdict.  The verdict itself stays as the library gave
// it; the checks only read what the library measured.
//
// Codes (the `warnings` field) and when they are given:
//   blank_reference, blank_probe          fewer than kBlankShare of the frame's
//                                         pixels are at kBlankLevel or above:
//                                         no finger, no light
//   saturated_reference, saturated_probe  at least kSaturatedShare of its pixels
//                                         are at kSaturatedLevel or above: all
//                                         but white
// The frame checks count pixels in a level band, not the histogram's high
// and low levels: those are percentiles that a dark background sets, so a
// lit finger on a wide dark border has a high level below 16.  Their limits:
// a finger covering less than 2 % of the frame (38,400 of 1,920,000 pixels)
// reads as blank, and the bands are fixed levels, whatever the exposure.
//   blank_region_<upper|middle|lower>     the region's red and blue means (from
//                                         the library's pass) are both below
//                                         kBlankLevel in the reference or the probe
//   saturated_region_<...>                the region's red or blue mean is at or
//                                         above kSaturatedLevel in either frame
//   lower_ratio_not_finite, middle_ratio_not_finite
//                                         the ratio the test compares is NaN or
//                                         infinite (the tests pass a NaN)
//   region_outside_frame                  a corner of a measurement region lies
//                                         outside the frame (the rectifier reads
//                                         edge pixels there)
//   scan_line_outside_frame               a main scan line or centre line lies
//                                         outside the frame (it scores 0)
//   low_fiq                               the main FIQ is below the minimum given
// Region checks are left out for a frame that is blank or saturated as a whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "measure/measurements.h"

namespace tarnel_app {

// Shares of the frame's pixels, as whole per mille.
inline constexpr int32_t kBlankShare = 20;       // fewer lit pixels than 2 %: blank
inline constexpr int32_t kSaturatedShare = 980;  // 98 % or more saturated: saturated

struct WarningLimits {
  std::optional<int32_t> minFiq;  // low_fiq only when given
};

std::vector<Warning> PairWarnings(const PairMeasurements& pair, FrameSize frame,
                                  const WarningLimits& limits);

// The sentences joined by "; ".
std::string WarningsText(const std::vector<Warning>& warnings);

}  // namespace tarnel_app
