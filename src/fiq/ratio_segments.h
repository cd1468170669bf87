// SPDX-License-Identifier: MIT
// The segment loop of the ratio sums' vector kernels (x86 and ARM), and the
// scalar pieces their packers share; ratio_packing_body.h is the packer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/region.h"
#include "fiq/bright_score.h"

namespace tarnel::fiq {
namespace {

// The kernels pack the quotients of up to this many pixels of a row before
// adding them up.
constexpr size_t kSegment = 1024;

// The adds of the running sum depend each on the last, so they are slow
// and one at a time; the packing of the next segment's quotients does not
// depend on them.  Each packer therefore adds the previous segment's
// quotients, in order, a few per group of pixels it packs, and the
// processor does both at once.
struct Pending {
  const float* quotients;
  size_t count;
  size_t next;
  size_t perGroup;
};

Pending Drain(const float* quotients, size_t count, size_t groups) noexcept {
  return {quotients, count, 0, groups > 0 ? (count + groups - 1) / groups : 0};
}

inline float AddSome(Pending* p, float sum) noexcept {
  const size_t end = p->count - p->next < p->perGroup ? p->count : p->next + p->perGroup;
  for (; p->next < end; ++p->next) sum += p->quotients[p->next];
  return sum;
}

inline float AddRest(Pending* p, float sum) noexcept {
  for (; p->next < p->count; ++p->next) sum += p->quotients[p->next];
  return sum;
}

// Packs the quotients of pixels [from, end) of a row one at a time.  The
// divisor of a pixel that is not taken is 1, so no division by 0 happens
// (and sets no floating-point flag) where the plain loop divides nothing.
size_t PackQuotients(const uint8_t* a, const uint8_t* b, size_t from, size_t end, int32_t threshold,
                     float* quotients, size_t n) noexcept {
  for (size_t c = from; c < end; ++c) {
    const uint32_t divisor = a[c] > 1 ? a[c] : 1;
    quotients[n] = static_cast<float>(b[c]) / static_cast<float>(divisor);
    n += a[c] > threshold ? 1 : 0;
  }
  return n;
}

// Runs Packer::Pack over the region's rows in segments of at most kSegment
// pixels.
template <typename Packer>
RatioSum SumRatiosBySegments(const uint8_t* image, const uint8_t* ratioImage, int32_t rowStep,
                             const core::Region& region, int32_t threshold) noexcept {
  float buffers[2][kSegment];
  size_t filled = 0;
  size_t pending = 0;
  RatioSum s{0.0f, 0};
  const ptrdiff_t first = core::PixelOffset(region.x, region.y, rowStep);
  const size_t width = static_cast<size_t>(region.width);
  for (int32_t r = 0; r < region.height; ++r) {
    const ptrdiff_t row = first + static_cast<ptrdiff_t>(r) * rowStep;
    for (size_t c = 0; c < width; c += kSegment, filled ^= 1) {
      const size_t length = width - c < kSegment ? width - c : kSegment;
      const size_t n = Packer::Pack(image + row + c, ratioImage + row + c, length, threshold,
                                    buffers[filled], buffers[filled ^ 1], pending, &s.sum);
      s.count += static_cast<int64_t>(pending);
      pending = n;
    }
  }
  Pending last = Drain(buffers[filled ^ 1], pending, 0);
  s.sum = AddRest(&last, s.sum);
  s.count += static_cast<int64_t>(pending);
  return s;
}

// For each 8-bit mask, the lanes of its set bits in order, one per byte.
struct PackOrder {
  uint64_t lanes[256];
};

constexpr PackOrder MakePackOrder() noexcept {
  PackOrder order{};
  for (uint32_t mask = 0; mask < 256; ++mask) {
    uint64_t lanes = 0;
    int k = 0;
    for (uint32_t lane = 0; lane < 8; ++lane) {
      if ((mask >> lane) & 1) lanes |= static_cast<uint64_t>(lane) << (8 * k++);
    }
    order.lanes[mask] = lanes;
  }
  return order;
}

constexpr PackOrder kPackOrder = MakePackOrder();

}  // namespace
}  // namespace tarnel::fiq
