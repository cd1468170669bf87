// SPDX-License-Identifier: MIT
// Colour-balance and spread statistics of a raw mosaic block.  The block has
// already been rounded to whole 2 x 2 cells and tested against the frame by
// the caller, so its top-left pixel lies on an even row and an even column.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cpu_features.h"
#include "core/region.h"

namespace tarnel::antifake {

// Both colour ratios of a block without any red light.  0.005f is the single
// nearest to 0.005, bit pattern 0x3BA3D70A.
inline constexpr float kNoRedRatio = 0.005f;

// Sums over row pairs of a block, offsets counted from the start of each row:
// even and odd offsets of the even and of the odd rows, and the squares of
// every pixel.
struct PairSums {
  uint64_t greenRed;   // even row, even offsets
  uint64_t red;        // even row, odd offsets
  uint64_t blue;       // odd row, even offsets
  uint64_t greenBlue;  // odd row, odd offsets
  uint64_t squares;
};

// Sums over `pairs` row pairs of `count` pixels each: the first pair's even
// row starts at `top`, and rows lie `step` bytes apart.  The widest kernel
// the processor runs.
PairSums SumRowPairs(const uint8_t* top, ptrdiff_t step, size_t count, int32_t pairs) noexcept;
// Pixel by pixel: the reference for the kernels below.
PairSums SumRowPairsPlain(const uint8_t* top, ptrdiff_t step, size_t count, int32_t pairs) noexcept;
#if defined(TARNEL_X86_KERNELS)
// 16 (SSE2) or 32 (AVX2) pixels at a time; AVX2 only after core::HasAvx2()
// said yes.
PairSums SumRowPairsSse2(const uint8_t* top, ptrdiff_t step, size_t count, int32_t pairs) noexcept;
PairSums SumRowPairsAvx2(const uint8_t* top, ptrdiff_t step, size_t count, int32_t pairs) noexcept;
#endif
#if defined(TARNEL_ARM_KERNELS)
// 32 pixels at a time, only after core::HasNeon() said yes.
PairSums SumRowPairsNeon(const uint8_t* top, ptrdiff_t step, size_t count, int32_t pairs) noexcept;
#endif

// Per row pair k of the block: deviationCurve[k], the deviation of its pixels
// about their truncated integer mean, and blueRedCurve[k], blue sum over red
// sum.  Writes height / 2 values of each curve, every deviation before the
// first ratio.  The block's width must not be 0 when it has a row pair; a
// negative width reads nothing and gives 0 and NaN.
void RowPairCurves(const uint8_t* image, int32_t rowStep, const core::Region& block,
                   float* deviationCurve, float* blueRedCurve) noexcept;

// Literal two-pass form of RowPairCurves: the reference for its fast path.
void RowPairCurvesPlain(const uint8_t* image, int32_t rowStep, const core::Region& block,
                        float* deviationCurve, float* blueRedCurve) noexcept;

struct BlockStatistics {
  float blockMean;
  float redMean;
  float blueMean;
  float greenRedRatio;
  float blueRedRatio;
  float blockDeviation;
};

// The six statistics of a block.  A block without pixels (a width or height
// of 0 or below) has every sum 0.
BlockStatistics MeasureBlock(const uint8_t* image, int32_t rowStep,
                             const core::Region& block) noexcept;

// Literal two-pass form of MeasureBlock: the reference for its fast path.
BlockStatistics MeasureBlockPlain(const uint8_t* image, int32_t rowStep,
                                  const core::Region& block) noexcept;

}  // namespace tarnel::antifake
