// SPDX-License-Identifier: MIT
#include "common/cli_values.h"

#include <charconv>
#include <vector>

#include "common/errors.h"
#include "common/refusals.h"

namespace tarnel_app {
namespace {

// Splits text at separator into exactly count decimal int32 values.
bool SplitIntegers(std::string_view text, char separator, std::size_t count,
                   std::vector<int32_t>& values) {
  values.clear();
  std::size_t begin = 0;
  while (values.size() < count) {
    const std::size_t end = values.size() + 1 == count ? text.size() : text.find(separator, begin);
    if (end == std::string_view::npos || end == begin) return false;
    int32_t value = 0;
    const char* first = text.data() + begin;
    const char* last = text.data() + end;
    if (*first == '+') ++first;
    const auto [stop, error] = std::from_chars(first, last, value);
    if (error != std::errc() || stop != last) return false;
    values.push_back(value);
    begin = end + 1;
  }
  return true;
}

[[noreturn]] void ThrowBadValue(std::string_view optionName, std::string_view text,
                                std::string_view expected) {
  throw UsageError(std::string(optionName) + " '" + std::string(text) + "': expected " +
                   std::string(expected));
}

}  // namespace

FrameSize ParseFrameSize(std::string_view optionName, std::string_view text) {
  std::vector<int32_t> values;
  if (!SplitIntegers(text, 'x', 2, values))
    ThrowBadValue(optionName, text, "WxH, e.g. " + FrameSizeText(kSensorFrameSize));
  const FrameSize size{values[0], values[1]};
  const std::string refusal = FrameSizeRefusal(size);
  if (!refusal.empty()) {
    throw UsageError(Refusal(std::string(optionName) + " '" + std::string(text) + "'", refusal));
  }
  return size;
}

Point ParsePoint(std::string_view optionName, std::string_view text) {
  std::vector<int32_t> values;
  if (!SplitIntegers(text, ',', 2, values))
    ThrowBadValue(optionName, text, "X,Y, e.g. " + PointText(kDefaultCentre));
  return Point{values[0], values[1]};
}

Region ParseRegion(std::string_view optionName, std::string_view text) {
  std::vector<int32_t> values;
  if (!SplitIntegers(text, ',', 4, values)) {
    ThrowBadValue(optionName, text, "X,Y,W,H, e.g. 600,400,200,200");
  }
  return Region{values[0], values[1], values[2], values[3]};
}

Region WholeFrame(int32_t width, int32_t height) { return Region{0, 0, width, height}; }

Region EvenRegion(const Region& region) {
  return Region{TARNEL_EVEN(region.x), TARNEL_EVEN(region.y), TARNEL_EVEN(region.width),
                TARNEL_EVEN(region.height)};
}

std::string RegionText(const Region& region) {
  return std::to_string(region.x) + "," + std::to_string(region.y) + "," +
         std::to_string(region.width) + "," + std::to_string(region.height);
}

std::string FrameSizeText(FrameSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string PointText(Point point) {
  return std::to_string(point.x) + "," + std::to_string(point.y);
}

std::string CentreRangeText() {
  return std::to_string(TARNEL_CENTRE_MIN) + "..." + std::to_string(TARNEL_CENTRE_MAX);
}

}  // namespace tarnel_app
