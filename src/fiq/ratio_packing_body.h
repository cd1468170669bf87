// SPDX-License-Identifier: MIT
// The segment packer of the ratio sums, written once for every vector
// width.  bright_score_x86.cpp includes it once per instruction set, in a
// namespace of its own that first defines `Lanes`: kCount pixels a step,
// made from the threshold, whose Pack(a, b, quotients, n) stores the
// quotients b / max(a, 1) of the step's pixels from quotients[n] on, those
// above the threshold first and in order, and returns n moved on by them.
// SegmentPacker::Pack is what SumRatiosBySegments runs over each segment.
// (no include guard: it is meant to be included more than once)

struct SegmentPacker {
  // Packs the quotients of a segment's pixels above the threshold into
  // `quotients` and returns their number, while adding all of `previous` to
  // *sum, a few per step.
  static size_t Pack(const uint8_t* a, const uint8_t* b, size_t length, int32_t threshold,
                     float* quotients, const float* previous, size_t previousCount,
                     float* sum) noexcept {
    Pending pending = Drain(previous, previousCount, length / Lanes::kCount);
    float running = *sum;
    const Lanes lanes(threshold);
    size_t n = 0;
    size_t c = 0;
    for (; c + Lanes::kCount <= length; c += Lanes::kCount) {
      n = lanes.Pack(a + c, b + c, quotients, n);
      running = AddSome(&pending, running);
    }
    *sum = AddRest(&pending, running);
    return PackQuotients(a, b, c, length, threshold, quotients, n);
  }
};
