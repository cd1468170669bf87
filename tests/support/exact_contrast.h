// SPDX-License-Identifier: MIT
// The contrast of the anti-fake passes worked out from its definition with
// exact integer sums, for tests to compare the library's figures with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// sum(weight x max(image - trunc(subtract / 6), 0)) >> 8, over width, over
// height, each step in single precision; no subtraction without a subtract
// plane.  6 is the divisor the comparison pass lowers the lower region by.
inline float ExactContrast(const uint8_t* weight, const std::vector<uint8_t>& image,
                           const std::vector<uint8_t>* subtract, int32_t width, int32_t height) {
  uint64_t sum = 0;
  for (std::size_t i = 0; i < image.size(); ++i) {
    int64_t v = image[i];
    if (subtract != nullptr) v -= static_cast<int64_t>(static_cast<float>((*subtract)[i]) / 6.0f);
    if (v > 0) sum += weight[i] * static_cast<uint64_t>(v);
  }
  return static_cast<float>(sum >> 8) / static_cast<float>(width) / static_cast<float>(height);
}
