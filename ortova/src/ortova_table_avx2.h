// SPDX-License-Identifier: MIT
// The bilinear table kernel for processors with AVX2: eight target pixels
// at a time in single precision, each level checked against the bound of
// its rounding error and, where that leaves any doubt, taken from the plain
// code's double arithmetic instead; so its bytes are the plain code's.
#pragma once

#include <cstdint>

#include "ortova_demosaic.h"
#include "ortova_mapping.h"
#include "ortova_table.h"

namespace ortova {

// Fills every group of the table whose block lies inside the frame (row
// step frameWidth); groups marked kFromMapping are left to the caller.
// Runs only where Avx2Suits said yes.
void BilinearTableAvx2(const uint8_t* pixels, int64_t frameWidth, const BilinearTableView& table,
                       const Planes& planes);

// Fills the groups of a bilinear table (see MappingTable::Build) with what
// the scalar builder puts in them; a group with a pixel whose block is not
// wholly inside the frame is only marked kFromMapping.  Runs only where
// Avx2Suits said yes, on frames of at least 4 x 4 pixels.
void FillBilinearAvx2(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                      int32_t groupsPerRow, BilinearGroup* groups, BilinearWeights* weights);

}  // namespace ortova
