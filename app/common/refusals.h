// SPDX-License-Identifier: MIT
// The library's argument rules (tarnel.h: TARNEL_REGION_FITS,
// TARNEL_LINE_FITS, TARNEL_THRESHOLD_SET_VALID, TARNEL_CENTRE_KEPT) and the
// one wording of each refusal, for the program and the Python package alike.
// Each function gives "" for an argument the rule takes and otherwise the
// reason; the caller puts the argument's name and value as its user wrote
// them in front (Refusal): "--roi '1,2,3,4' lies ..." or "roi (1, 2, 3, 4) lies ...".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/cli_values.h"

namespace tarnel_app {

// How a region is tested: as passed, or rounded by TARNEL_EVEN first (the
// raw-block statistics and curves).
enum class RegionTest { asPassed, evenCells };

// A region outside the frame.  Zero and negative sizes pass: they describe
// an empty region, as the library takes them.
std::string RegionRefusal(const Region& region, FrameSize frame, RegionTest test);

// ComputeAntiCurve's rule beyond the frame's: a row pair needs a column, so
// a region whose width rounds to 0 (TARNEL_EVEN) has no curve when it has a
// row pair.
std::string AntiCurveRefusal(const Region& region);

// A line outside the frame, tested with its start and length rounded by
// TARNEL_EVEN as ComputeFingerImageScore tests it.
std::string LineRefusal(Point start, int32_t length, bool horizontal, FrameSize frame);
// Whether ComputeFingerImageScore scores the line (it scores one outside 0).
bool LineInsideFrame(Point start, int32_t length, bool horizontal, FrameSize frame);

// A frame size outside 1 ... kMaxFrameSide pixels a side.
std::string FrameSizeRefusal(FrameSize size);

// A whole number outside low ... high; no value stands for a text that is
// no whole number at all.
std::string WholeNumberRefusal(std::optional<int64_t> value, int64_t low, int64_t high);

// The limits the program and the package share: a synthetic finger's seed,
// the worker threads of a batch (0: one per core).
inline constexpr int64_t kMaxSeed = 4294967295;
inline constexpr int64_t kMaxJobs = 256;

// A threshold set AntiFake_GetStatus does not take.
std::string ThresholdSetRefusal(std::optional<int64_t> set);

// A centre of a synthetic finger, which is drawn around it, outside the frame.
std::string SynthCentreRefusal(Point centre, FrameSize frame);

// "subject reason".
std::string Refusal(std::string_view subject, std::string_view reason);

// The notice that AntiFake_Init replaced a coordinate of the finger centre
// (TARNEL_CENTRE_KEPT); "" when it kept both.
std::string CentreReplacedMessage(Point requested, Point used);

}  // namespace tarnel_app
