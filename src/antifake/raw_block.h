// Colour-balance and spread statistics of a raw mosaic block.  The block has
// already been rounded to whole 2 x 2 cells and tested against the frame by
// the caller, so its top-left pixel lies on an even row and an even column.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/region.h"

namespace tarnel::antifake {

// Both colour ratios of a block without any red light.  0.005f is the single
// nearest to 0.005, bit pattern 0x3BA3D70A.
inline constexpr float kNoRedRatio = 0.005f;

// Sums over `count` consecutive pixels of a row: those at even and at odd
// offsets from `row`, and the sum of squares of all.
struct RowSums {
  uint64_t even;
  uint64_t odd;
  uint64_t squares;
};

// 16 pixels at a time where SSE2 is available; same sums as SumRowPlain.
RowSums SumRow(const uint8_t* row, size_t count) noexcept;
RowSums SumRowPlain(const uint8_t* row, size_t count) noexcept;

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
