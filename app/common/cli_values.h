// SPDX-License-Identifier: MIT
// Parsing of the structured option values: sizes "WxH", points "X,Y" and
// regions "X,Y,W,H".  Every parser accepts exactly its form (decimal
// integers, no spaces, nothing after) and throws UsageError otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tarnel.h"

namespace tarnel_app {

// The largest width and height of a frame: of a PGM or PNG file read, and of
// a --size or size= given.
inline constexpr uint32_t kMaxFrameSide = 65535;

struct FrameSize {
  int32_t width = TARNEL_FRAME_WIDTH;
  int32_t height = TARNEL_FRAME_HEIGHT;
};

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};

struct Region {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const Region&, const Region&) = default;
};

// The sensor's frame size and the library's default finger centre.
inline constexpr FrameSize kSensorFrameSize{TARNEL_FRAME_WIDTH, TARNEL_FRAME_HEIGHT};
inline constexpr Point kDefaultCentre{TARNEL_DEFAULT_CENTRE_X, TARNEL_DEFAULT_CENTRE_Y};

// optionName is only used in the message ("--size '12x': expected WxH ...").
FrameSize ParseFrameSize(std::string_view optionName, std::string_view text);
Point ParsePoint(std::string_view optionName, std::string_view text);
Region ParseRegion(std::string_view optionName, std::string_view text);

// The whole frame as a region.
Region WholeFrame(int32_t width, int32_t height);

// The region as the library's raw-block statistics and curves
// (ComputeAntiData, ComputeAntiCurve) and SplitBayerData read it: each of x,
// y, width and height rounded by TARNEL_EVEN.
Region EvenRegion(const Region& region);

std::string RegionText(const Region& region);
// "1600x1200", "674,468": values as the user types them.
std::string FrameSizeText(FrameSize size);
std::string PointText(Point point);
// The range of each coordinate of a finger centre the library keeps: "300...1200".
std::string CentreRangeText();

}  // namespace tarnel_app
