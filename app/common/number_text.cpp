// SPDX-License-Identifier: MIT
#include "common/number_text.h"

#include <charconv>
#include <cmath>

namespace tarnel_app {
namespace {

template <typename Number>
std::string ShortestText(Number value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string FloatText(float value) { return ShortestText(value); }
std::string DoubleText(double value) { return ShortestText(value); }

}  // namespace tarnel_app
