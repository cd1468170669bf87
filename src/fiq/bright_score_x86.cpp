// SPDX-License-Identifier: MIT
#include "fiq/bright_score.h"

#if defined(TARNEL_X86_KERNELS)

#  include <immintrin.h>

#  include <cstring>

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

namespace sse2 {

// Four pixels a step: their quotients stored, then kept one by one where
// the pixel is taken.
class Lanes {
 public:
  static constexpr size_t kCount = 4;

  explicit Lanes(int32_t threshold) noexcept
      : zero_(_mm_setzero_si128()), one_(_mm_set1_epi32(1)), level_(_mm_set1_epi32(threshold)) {}

  size_t Pack(const uint8_t* a, const uint8_t* b, float* quotients, size_t n) const noexcept {
    const __m128i pixels = Widen(a);
    const int taken = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(pixels, level_)));
    const __m128i divisor = _mm_max_epi16(pixels, one_);
    alignas(16) float q[4];
    _mm_store_ps(q, _mm_div_ps(_mm_cvtepi32_ps(Widen(b)), _mm_cvtepi32_ps(divisor)));
    for (int lane = 0; lane < 4; ++lane) {
      quotients[n] = q[lane];
      n += static_cast<size_t>((taken >> lane) & 1);
    }
    return n;
  }

 private:
  __m128i Widen(const uint8_t* p) const noexcept {
    uint32_t four = 0;
    std::memcpy(&four, p, sizeof four);
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero_),
                              zero_);
  }

  __m128i zero_, one_, level_;
};

#  include "fiq/ratio_packing_body.h"

}  // namespace sse2

TARNEL_AVX2_BEGIN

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

namespace avx2 {

// Eight pixels a step: their quotients permuted so that the taken ones come
// first, all eight stored, and the count moved on by the taken ones.
class Lanes {
 public:
  static constexpr size_t kCount = 8;

  explicit Lanes(int32_t threshold) noexcept
      : one_(_mm_set1_epi8(1)), level_(_mm256_set1_epi32(threshold)) {}

  size_t Pack(const uint8_t* a, const uint8_t* b, float* quotients, size_t n) const noexcept {
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
    const __m256i pixels = _mm256_cvtepu8_epi32(eight);
    const auto taken = static_cast<uint32_t>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(pixels, level_))));
    const __m256 divisor = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_max_epu8(eight, one_)));
    const __m256 dividend = _mm256_cvtepi32_ps(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b))));
    const __m256i order =
        _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kPackOrder.lanes[taken])));
    _mm256_storeu_ps(quotients + n,
                     _mm256_permutevar8x32_ps(_mm256_div_ps(dividend, divisor), order));
    return n + static_cast<size_t>(__builtin_popcount(taken));
  }

 private:
  __m128i one_;
  __m256i level_;
};

#  include "fiq/ratio_packing_body.h"

}  // namespace avx2

}  // namespace

TARNEL_AVX2_END

// The segment loop is baseline code; it calls the packer of each width.
RatioSum SumRatiosAboveSse2(const uint8_t* image, const uint8_t* ratioImage, int32_t rowStep,
                            const core::Region& region, int32_t threshold) noexcept {
  return SumRatiosBySegments<sse2::SegmentPacker>(image, ratioImage, rowStep, region, threshold);
}

RatioSum SumRatiosAboveAvx2(const uint8_t* image, const uint8_t* ratioImage, int32_t rowStep,
                            const core::Region& region, int32_t threshold) noexcept {
  return SumRatiosBySegments<avx2::SegmentPacker>(image, ratioImage, rowStep, region, threshold);
}

}  // namespace tarnel::fiq

#endif  // TARNEL_X86_KERNELS
