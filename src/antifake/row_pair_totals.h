// SPDX-License-Identifier: MIT
// Scalar pieces of the row-pair sums, shared by the plain loop and the
// vector kernels (which leave the pixels past their last vector to them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "antifake/raw_block.h"

namespace tarnel::antifake {

// Sums of one row's pixels at even and odd offsets, and of their squares.
struct RowTotals {
  uint64_t even;
  uint64_t odd;
  uint64_t squares;
};

// Adds the pixels row[from] ... row[count - 1]; `from` is even, so every
// offset keeps its parity.
inline void AddPixels(const uint8_t* row, size_t from, size_t count, RowTotals* t) noexcept {
  for (size_t i = from; i < count; ++i) {
    const uint32_t p = row[i];
    if (i % 2 == 0) {
      t->even += p;
    } else {
      t->odd += p;
    }
    t->squares += p * p;
  }
}

inline void AddToPair(const RowTotals& even, const RowTotals& odd, PairSums* s) noexcept {
  s->greenRed += even.even;
  s->red += even.odd;
  s->blue += odd.even;
  s->greenBlue += odd.odd;
  s->squares += even.squares + odd.squares;
}

}  // namespace tarnel::antifake
