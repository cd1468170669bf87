// SPDX-License-Identifier: MIT
// Raw mosaic utilities: the plane split and the two in-place smoothing
// passes.  Frames are 2 x 2 cells with green at (even row, even column), red
// at (even row, odd column), blue at (odd row, even column) and green at
// (odd row, odd column).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cpu_features.h"
#include "core/region.h"

namespace tarnel::bayer {

// One output plane per cell position, each (w/2) x (h/2) bytes.
struct Planes {
  uint8_t* red;
  uint8_t* greenRedRow;
  uint8_t* greenBlueRow;
  uint8_t* blue;
};

// Each operation below has a plain reference and, under TARNEL_X86_KERNELS,
// two kernels that give the same bytes: one for SSE2 and one for AVX2, which
// may only run after core::HasAvx2() said yes; under TARNEL_ARM_KERNELS one
// for NEON.  The unsuffixed function
// picks the widest the processor offers.

// Copies the cells of a region that starts on an even row and column, has an
// even, non-negative width and height and lies inside the frame.  16 cells
// at a time with SSE2, 32 with AVX2.
void SplitRegion(const uint8_t* image, int32_t rowStep, const core::Region& region,
                 const Planes& planes) noexcept;
// One cell at a time: the reference for SplitRegion.
void SplitRegionPlain(const uint8_t* image, int32_t rowStep, const core::Region& region,
                      const Planes& planes) noexcept;
#if defined(TARNEL_X86_KERNELS)
void SplitRegionSse2(const uint8_t* image, int32_t rowStep, const core::Region& region,
                     const Planes& planes) noexcept;
void SplitRegionAvx2(const uint8_t* image, int32_t rowStep, const core::Region& region,
                     const Planes& planes) noexcept;
#endif

// Replaces every red and blue pixel that has four neighbours within the
// frame's first 2K + 2 rows and 2J + 2 columns, K = (height - 4) / 2 + 1 and
// J = (width - 4) / 2 + 1, by the truncated mean of those green neighbours.
// Needs width >= 4 and height >= 4.  Only green pixels are read, and none is
// written, so every new value comes from the frame as it was on entry.
void SmoothGreenOnly(uint8_t* image, int32_t width, int32_t height) noexcept;
// Pixel by pixel: the reference for SmoothGreenOnly.
void SmoothGreenOnlyPlain(uint8_t* image, int32_t width, int32_t height) noexcept;

// Fills each whole 2 x 2 cell with its blue pixel; an incomplete last row or
// column is left as it is.  Needs width > 0 and height > 0.
void SmoothBlueOnly(uint8_t* image, int32_t width, int32_t height) noexcept;
// Cell by cell: the reference for SmoothBlueOnly.
void SmoothBlueOnlyPlain(uint8_t* image, int32_t width, int32_t height) noexcept;

#if defined(TARNEL_X86_KERNELS)
// The smoothing passes' kernels: 8 targets or cells a step with SSE2, 16
// with AVX2.
void SmoothGreenOnlySse2(uint8_t* image, int32_t width, int32_t height) noexcept;
void SmoothBlueOnlySse2(uint8_t* image, int32_t width, int32_t height) noexcept;
void SmoothGreenOnlyAvx2(uint8_t* image, int32_t width, int32_t height) noexcept;
void SmoothBlueOnlyAvx2(uint8_t* image, int32_t width, int32_t height) noexcept;
#endif

#if defined(TARNEL_ARM_KERNELS)
// The NEON kernels of all three, only after core::HasNeon() said yes: 16
// cells or targets a step, split and merged by the de-interleaving loads
// and stores.
void SplitRegionNeon(const uint8_t* image, int32_t rowStep, const core::Region& region,
                     const Planes& planes) noexcept;
void SmoothGreenOnlyNeon(uint8_t* image, int32_t width, int32_t height) noexcept;
void SmoothBlueOnlyNeon(uint8_t* image, int32_t width, int32_t height) noexcept;
#endif

}  // namespace tarnel::bayer
