// SPDX-License-Identifier: MIT
// The three constant threshold sets of the verdict.  They agree in the three
// values the tests read and differ only in the reserve limits, which stay in
// the context for a caller that inspects it.
#pragma once

#include <cstdint>

#include "tarnel.h"

namespace tarnel::antifake {

inline constexpr ThresholdSet kThresholdSets[TARNEL_THRESHOLD_SET_COUNT] = {
    {0.14f, 0.08f, 15.0f, 10.0f, 0.75f, 4.0f, 0},
    {0.14f, 0.08f, 15.0f, 10.0f, 0.85f, 3.8f, 1},
    {0.14f, 0.08f, 15.0f, 10.0f, 0.9f, 3.5f, 2},
};

// The set for an index, or null for anything but 0, 1 or 2.
inline const ThresholdSet* FindThresholdSet(int32_t index) noexcept {
  return TARNEL_THRESHOLD_SET_VALID(index) ? &kThresholdSets[static_cast<uint32_t>(index)]
                                           : nullptr;
}

}  // namespace tarnel::antifake
