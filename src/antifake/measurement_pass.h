// SPDX-License-Identifier: MIT
// The anti-fake measurement pass: each region of a context is rectified into
// the work planes and measured, either as the reference or against it.
#pragma once

#include <cstdint>

#include "tarnel.h"

namespace tarnel::antifake {

// The lower region's blue plane is lowered by red / this before its contrast
// is taken.  Fixed here, apart from the context's redSubtractDivisor.
inline constexpr float kLowerContrastDivisor = 6.0f;

// A reference pass stores the blue planes and mean levels; a comparison pass
// stores the contrasts against them and the two mean ratios.  The caller has
// checked the context (signature, handles and planes present) and the frame.
// The region sizes come from the context's constant layout, so the pass stays
// inside the planes whatever the record's geometry fields hold.
void MeasureFrame(AntiFakeContext& context, const uint8_t* image, bool referenceFrame) noexcept;

}  // namespace tarnel::antifake
