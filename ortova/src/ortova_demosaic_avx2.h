// SPDX-License-Identifier: MIT
// The bilinear kernel for processors with AVX2: eight target pixels at a
// time, with the plain code's operations in the plain code's order, so its
// bytes are the plain code's.
#pragma once

#include <cstdint>

#include "ortova_demosaic.h"
#include "ortova_mapping.h"

namespace ortova {

// Whether the kernel runs on this processor and can index the frame with
// 32-bit offsets.
bool Avx2Suits(const Frame& frame);

// Fills target pixels 0 .. width - 1 of one row of each plane.
void BilinearRowAvx2(const Frame& frame, const ProjectiveMap& map, const RowTerms& row,
                     int32_t width, uint8_t* red, uint8_t* green, uint8_t* blue);

}  // namespace ortova
