// SPDX-License-Identifier: MIT
#include "antifake/raw_block.h"
#include "antifake/row_pair_totals.h"
#include "core/cpu_features.h"

namespace tarnel::antifake {

// Each row pair starts from fresh totals. AddToPair then sends the even row's sums to greenRed and
// red, the odd row's to blue and greenBlue, and adds both rows' squares together.
PairSums SumRowPairsPlain(const uint8_t* top, ptrdiff_t step, size_t count,
                          int32_t pairs) noexcept {
  PairSums s{0, 0, 0, 0, 0};
  for (int32_t k = 0; k < pairs; ++k, top += 2 * step) {
    RowTotals even{0, 0, 0};
    RowTotals odd{0, 0, 0};
    AddPixels(top, 0, count, &even);
    AddPixels(top + step, 0, count, &odd);
    AddToPair(even, odd, &s);
  }
  return s;
}

PairSums SumRowPairs(const uint8_t* top, ptrdiff_t step, size_t count, int32_t pairs) noexcept {
  return TARNEL_DISPATCH(SumRowPairs, top, step, count, pairs);
}

}  // namespace tarnel::antifake
