// SPDX-License-Identifier: MIT
#include "common/refusals.h"

#include "tarnel.h"

namespace tarnel_app {
namespace {

std::string FrameText(FrameSize frame) { return "the " + FrameSizeText(frame) + " frame"; }

}  // namespace

std::string RegionRefusal(const Region& region, FrameSize frame, RegionTest test) {
  const Region tested = test == RegionTest::evenCells ? EvenRegion(region) : region;
  if (TARNEL_REGION_FITS(tested.x, tested.y, tested.width, tested.height, frame.width,
                         frame.height)) {
    return "";
  }
  const std::string width = std::to_string(frame.width);
  const std::string height = std::to_string(frame.height);
  return std::string("lies outside ") + FrameText(frame) +
         (test == RegionTest::evenCells ? " once rounded toward zero to even values" : "") +
         ": it needs x >= 0, y >= 0, x + width <= " + width + " and y + height <= " + height;
}

std::string AntiCurveRefusal(const Region& region) {
  if (TARNEL_EVEN(region.width) != 0 || TARNEL_EVEN(region.height) < 2) return "";
  return "is too narrow: its width rounds toward zero to 0, so its row pairs have no pixels";
}

bool LineInsideFrame(Point start, int32_t length, bool horizontal, FrameSize frame) {
  return TARNEL_LINE_FITS(TARNEL_EVEN(start.x), TARNEL_EVEN(start.y), TARNEL_EVEN(length),
                          horizontal, frame.width, frame.height);
}

std::string LineRefusal(Point start, int32_t length, bool horizontal, FrameSize frame) {
  if (LineInsideFrame(start, length, horizontal, frame)) return "";
  const std::string end = horizontal ? "x + length <= " + std::to_string(frame.width) +
                                           " and y < " + std::to_string(frame.height)
                                     : "y + length <= " + std::to_string(frame.height) +
                                           " and x < " + std::to_string(frame.width);
  return "lies outside " + FrameText(frame) +
         " once rounded toward zero to even values: it needs x >= 0, y >= 0, " + end;
}

std::string FrameSizeRefusal(FrameSize size) {
  const auto fits = [](int32_t side) {
    return side > 0 && static_cast<uint32_t>(side) <= kMaxFrameSide;
  };
  if (fits(size.width) && fits(size.height)) return "";
  return "is not a width and height of 1 to " + std::to_string(kMaxFrameSide) + " pixels";
}

std::string WholeNumberRefusal(std::optional<int64_t> value, int64_t low, int64_t high) {
  if (value && *value >= low && *value <= high) return "";
  return "is not a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

std::string ThresholdSetRefusal(std::optional<int64_t> set) {
  if (set && TARNEL_THRESHOLD_SET_VALID(*set)) return "";
  return WholeNumberRefusal(set, 0, TARNEL_THRESHOLD_SET_COUNT - 1);
}

std::string SynthCentreRefusal(Point centre, FrameSize frame) {
  if (centre.x >= 0 && centre.y >= 0 && centre.x < frame.width && centre.y < frame.height) {
    return "";
  }
  return "lies outside " + FrameText(frame) + ", and the synthetic finger is drawn around it";
}

std::string Refusal(std::string_view subject, std::string_view reason) {
  return std::string(subject) + " " + std::string(reason);
}

std::string CentreReplacedMessage(Point requested, Point used) {
  if (requested.x == used.x && requested.y == used.y) return "";
  return "finger centre " + PointText(requested) + " is outside " + CentreRangeText() +
         "; the library uses " + PointText(used);
}

}  // namespace tarnel_app
