// SPDX-License-Identifier: MIT
// The bilinear kernel for AArch64's NEON: eight target pixels a step, in
// two halves of four lanes, with the plain code's double operations in the
// plain code's order, so its bytes are the plain code's.  32-bit NEON has no
// double lanes, so armhf keeps the plain code.
#include "ortova_demosaic.h"

#if defined(ORTOVA_ARM_KERNELS) && defined(__aarch64__)

#  include <arm_neon.h>

#  include <cstddef>
#  include <cstdint>
#  include <cstring>

#  include "ortova_sampling.h"

namespace ortova {
namespace {

// Pixels near the border go the plain way.
[[gnu::noinline]] void PlainPixels(const Frame& frame, const ProjectiveMap& map,
                                   const RowTerms& row, int32_t begin, int32_t end, uint8_t* red,
                                   uint8_t* green, uint8_t* blue) {
  for (int32_t i = begin; i < end; ++i) {
    const sampling::Spot s =
        sampling::SpotOf(sampling::PixelPoint<false>(frame, map, row, static_cast<double>(i)));
    red[i] = sampling::Bilinear::Red<true>(frame, s);
    green[i] = sampling::Bilinear::Green<true>(frame, s);
    blue[i] = sampling::Bilinear::Blue<true>(frame, s);
  }
}

// Four lanes of doubles, in two vectors.
struct Doubles4 {
  float64x2_t h[2];
};

ORTOVA_ALWAYS_INLINE Doubles4 ToDoubles(int32x4_t v) {
  return Doubles4{{vcvtq_f64_s64(vmovl_s32(vget_low_s32(v))), vcvtq_f64_s64(vmovl_high_s32(v))}};
}

// A 32-bit lane mask (all ones or zero) widened to the 64-bit lanes.
ORTOVA_ALWAYS_INLINE uint64x2_t WideMask(int32x4_t mask, int half) {
  return vreinterpretq_u64_s64(half == 0 ? vmovl_s32(vget_low_s32(mask)) : vmovl_high_s32(mask));
}

// The mapping, a row's terms and the frame's last block corner, in every
// lane.
struct Projection {
  float64x2_t g, ax, ay, x0, y0, rowX, rowY, rowW;
  uint32x4_t lastColumn, lastRow;  // frame width - 4, height - 4
};

// Four pixels' frame points (x, y), their pixel squares (ix, iy), and
// whether the 4 x 4 block from (ix - 1, iy - 1) of each lies inside the
// frame.  As on x86, without the affine shortcut (dividing by exactly 1
// changes no bit) and without the clamp (which changes nothing for points
// whose block lies inside; the others go the plain way).
struct FourPoints {
  Doubles4 x, y;
  int32x4_t ix, iy;
  uint32x4_t inside;
};

ORTOVA_ALWAYS_INLINE FourPoints MapFour(const Projection& p, double u) {
  FourPoints e;
#  pragma GCC unroll 2
  for (int h = 0; h < 2; ++h) {
    const double at[2] = {u + static_cast<double>(2 * h), u + static_cast<double>(2 * h + 1)};
    const float64x2_t du = vld1q_f64(at);
    const float64x2_t w = vaddq_f64(vmulq_f64(p.g, du), p.rowW);
    e.x.h[h] = vaddq_f64(p.x0, vdivq_f64(vaddq_f64(vmulq_f64(p.ax, du), p.rowX), w));
    e.y.h[h] = vaddq_f64(p.y0, vdivq_f64(vaddq_f64(vmulq_f64(p.ay, du), p.rowY), w));
  }
  // Truncation saturates far outside and gives 0 for NaN: either way the
  // block is not inside.
  e.ix = vcombine_s32(vqmovn_s64(vcvtq_s64_f64(e.x.h[0])), vqmovn_s64(vcvtq_s64_f64(e.x.h[1])));
  e.iy = vcombine_s32(vqmovn_s64(vcvtq_s64_f64(e.y.h[0])), vqmovn_s64(vcvtq_s64_f64(e.y.h[1])));
  const int32x4_t one = vdupq_n_s32(1);
  const uint32x4_t cx = vreinterpretq_u32_s32(vsubq_s32(e.ix, one));
  const uint32x4_t cy = vreinterpretq_u32_s32(vsubq_s32(e.iy, one));
  e.inside = vandq_u32(vcleq_u32(cx, p.lastColumn), vcleq_u32(cy, p.lastRow));
  return e;
}

// One colour's cell for four lanes: the first sample of each pair and the
// pair's difference (exact in integers, as in doubles), and the weights.
struct Cells {
  int32x4_t s0, d01, s2, d212;
  Doubles4 t1, t2;
};

// Each lane shifted right by its own count.
ORTOVA_ALWAYS_INLINE int32x4_t ShiftRight(uint32x4_t v, int32x4_t count) {
  return vreinterpretq_s32_u32(vshlq_u32(v, vnegq_s32(count)));
}

// From a row of four bytes per lane: byte k as a sample and byte k + 2 minus
// it, given shift = 8 k.
ORTOVA_ALWAYS_INLINE void Pair(uint32x4_t row, int32x4_t shift, int32x4_t* first,
                               int32x4_t* difference) {
  const int32x4_t byte = vdupq_n_s32(0xFF);
  const int32x4_t shifted = ShiftRight(row, shift);
  *first = vandq_s32(shifted, byte);
  *difference = vsubq_s32(
      vandq_s32(vreinterpretq_s32_u32(vshrq_n_u32(vreinterpretq_u32_s32(shifted), 16)), byte),
      *first);
}

// Weights (f + offset) * 0.5, offset 0 or 1 per lane, as RedCell and
// BlueCell form them.
ORTOVA_ALWAYS_INLINE Doubles4 Weight(const Doubles4& f, int32x4_t offset) {
  const float64x2_t half = vdupq_n_f64(0.5);
  const Doubles4 o = ToDoubles(offset);
  return Doubles4{{vmulq_f64(vaddq_f64(f.h[0], o.h[0]), half),
                   vmulq_f64(vaddq_f64(f.h[1], o.h[1]), half)}};
}

// A red or blue cell whose samples lie at bytes k and k + 2 of the block
// rows `upper` and `lower`; column (0 or 1) gives k.
ORTOVA_ALWAYS_INLINE Cells CornerCells(uint32x4_t upper, uint32x4_t lower, int32x4_t column,
                                       const Doubles4& fx, const Doubles4& fy, int32x4_t offsetX,
                                       int32x4_t offsetY) {
  Cells c;
  const int32x4_t shift = vshlq_n_s32(column, 3);
  Pair(upper, shift, &c.s0, &c.d01);
  Pair(lower, shift, &c.s2, &c.d212);
  c.t1 = Weight(fx, offsetX);
  c.t2 = Weight(fy, offsetY);
  return c;
}

// sampling::Interpolate and sampling::Level: Lerp(a, b, t) is a + t (b - a),
// b - a exact.  Every weight is in [0, 1], so each Lerp stays between its
// ends and the level in 0 ... 255: the plain code's bounds never act.
ORTOVA_ALWAYS_INLINE uint16x4_t Levels(const Cells& c) {
  const Doubles4 s0 = ToDoubles(c.s0), d01 = ToDoubles(c.d01), s2 = ToDoubles(c.s2),
                 d212 = ToDoubles(c.d212);
  int32x2_t level[2];
#  pragma GCC unroll 2
  for (int h = 0; h < 2; ++h) {
    const float64x2_t t1 = c.t1.h[h];
    const float64x2_t top = vaddq_f64(s0.h[h], vmulq_f64(t1, d01.h[h]));
    const float64x2_t bottom = vaddq_f64(s2.h[h], vmulq_f64(t1, d212.h[h]));
    const float64x2_t v = vaddq_f64(top, vmulq_f64(c.t2.h[h], vsubq_f64(bottom, top)));
    level[h] = vmovn_s64(vcvtq_s64_f64(vaddq_f64(v, vdupq_n_f64(0.5))));
  }
  return vqmovun_s32(vcombine_s32(level[0], level[1]));
}

// b where mask is set, a elsewhere.
ORTOVA_ALWAYS_INLINE uint32x4_t Select(uint32x4_t a, uint32x4_t b, uint32x4_t mask) {
  return vbslq_u32(mask, b, a);
}

// The levels of four pixels whose pixel squares (ix, iy) have their blocks
// inside the frame: the kernel loads the four rows of four bytes of each
// block and picks the samples by the parities, as RedCell, GreenCell and
// BlueCell do.
struct FourLevels {
  uint16x4_t red, green, blue;
};

ORTOVA_ALWAYS_INLINE FourLevels FillFour(const uint8_t* pixels, ptrdiff_t width,
                                         const FourPoints& e) {
  const int32x4_t one = vdupq_n_s32(1);
  const int32x4_t ix = e.ix;
  const int32x4_t iy = e.iy;
  const Doubles4 dx = ToDoubles(ix), dy = ToDoubles(iy);
  const Doubles4 fx{{vsubq_f64(e.x.h[0], dx.h[0]), vsubq_f64(e.x.h[1], dx.h[1])}};
  const Doubles4 fy{{vsubq_f64(e.y.h[0], dy.h[0]), vsubq_f64(e.y.h[1], dy.h[1])}};

  // Block corners as offsets (the frame has fewer than 2^31 bytes).
  int32_t at[4];
  vst1q_s32(at, vaddq_s32(vmulq_s32(vsubq_s32(iy, one), vdupq_n_s32(static_cast<int32_t>(width))),
                          vsubq_s32(ix, one)));
  uint32x4_t rows[4];
#  pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    uint32_t w[4];
#  pragma GCC unroll 4
    for (int lane = 0; lane < 4; ++lane) {
      std::memcpy(&w[lane], pixels + at[lane] + k * width, sizeof w[lane]);
    }
    rows[k] = vld1q_u32(w);
  }

  const int32x4_t oddX = vandq_s32(ix, one);
  const int32x4_t oddY = vandq_s32(iy, one);
  const int32x4_t evenX = veorq_s32(oddX, one);
  const int32x4_t evenY = veorq_s32(oddY, one);
  const uint32x4_t oddYMask = vceqq_s32(oddY, one);

  FourLevels out;
  // Red: first sample (ix - 1 + oddX, iy - oddY), block column oddX.
  out.red = Levels(CornerCells(Select(rows[1], rows[0], oddYMask),
                               Select(rows[3], rows[2], oddYMask), oddX, fx, fy, evenX, oddY));
  // Blue: first sample (ix - oddX, iy - 1 + oddY), block column 1 - oddX.
  out.blue = Levels(CornerCells(Select(rows[0], rows[1], oddYMask),
                                Select(rows[2], rows[3], oddYMask), evenX, fx, fy, oddX, evenY));
  Cells green;
  {  // Green: first sample (ix - 1 or ix, iy or iy + 1).
    const uint32x4_t even = vceqq_s32(vandq_s32(vaddq_s32(ix, iy), one), vdupq_n_s32(0));
    const float64x2_t half = vdupq_n_f64(0.5);
    const float64x2_t oneD = vdupq_n_f64(1.0);
    const float64x2_t zeroD = vdupq_n_f64(0.0);
    uint64x2_t first[2];
#  pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
      const uint64x2_t evenD = WideMask(vreinterpretq_s32_u32(even), h);
      const float64x2_t sum = vaddq_f64(fx.h[h], fy.h[h]);
      const float64x2_t diff = vsubq_f64(fx.h[h], fy.h[h]);
      // Whether the first sample is (ix, iy) (even) or (ix, iy + 1) (odd).
      first[h] = vbslq_u64(evenD, vcgeq_f64(diff, zeroD), vcgeq_f64(sum, oneD));
      // GreenCell's weights (sum + 0, -1 or 1) * 0.5 and (diff + 0, 2 or 1)
      // * 0.5; adding +0 changes neither sum nor diff (neither is -0).
      const float64x2_t add1 = vbslq_f64(evenD, zeroD, vbslq_f64(first[h], vdupq_n_f64(-1.0), oneD));
      const float64x2_t add2 = vbslq_f64(evenD, vbslq_f64(first[h], zeroD, vdupq_n_f64(2.0)), oneD);
      green.t1.h[h] = vmulq_f64(vaddq_f64(sum, add1), half);
      green.t2.h[h] = vmulq_f64(vaddq_f64(diff, add2), half);
    }
    const uint32x4_t first32 = vcombine_u32(vmovn_u64(first[0]), vmovn_u64(first[1]));
    const int32x4_t shift = vandq_s32(vreinterpretq_s32_u32(first32), vdupq_n_s32(8));
    const uint32x4_t down = veorq_u32(even, first32);  // row iy + 1, not iy
    const int32x4_t byte = vdupq_n_s32(0xFF);
    const int32x4_t here = ShiftRight(Select(rows[1], rows[2], down), shift);
    green.s0 = vandq_s32(here, byte);
    const int32x4_t s12 =
        vandq_s32(vreinterpretq_s32_u32(vshrq_n_u32(vreinterpretq_u32_s32(here), 16)), byte);
    // The diamond's samples (x, y), (x + 1, y + 1), (x + 1, y - 1), (x + 2, y)
    // as Interpolate pairs them: the first with the one below, the one above
    // with the last.
    const int32x4_t nextShift = vaddq_s32(shift, vdupq_n_s32(8));
    const int32x4_t s1 = vandq_s32(ShiftRight(Select(rows[2], rows[3], down), nextShift), byte);
    green.s2 = vandq_s32(ShiftRight(Select(rows[0], rows[1], down), nextShift), byte);
    green.d01 = vsubq_s32(s1, green.s0);
    green.d212 = vsubq_s32(s12, green.s2);
  }
  out.green = Levels(green);
  return out;
}

// Fills target pixels 0 .. width - 1 of one row of each plane.
void BilinearRowNeon(const Frame& frame, const ProjectiveMap& map, Projection projection,
                     const RowTerms& row, int32_t width, uint8_t* red, uint8_t* green,
                     uint8_t* blue) {
  // Frames narrower or lower than 4 pixels have no blocks inside.
  if (width < 8 || frame.width < 4 || frame.height < 4) {
    PlainPixels(frame, map, row, 0, width, red, green, blue);
    return;
  }
  projection.rowX = vdupq_n_f64(row.x);
  projection.rowY = vdupq_n_f64(row.y);
  projection.rowW = vdupq_n_f64(row.w);
  const uint8_t* const pixels = frame.pixels;
  const ptrdiff_t frameWidth = static_cast<ptrdiff_t>(frame.width);
  // Eight target pixels u .. u + 7 per step.  The last step ends at the
  // row's end, writing some pixels again with the same bytes.
  for (int32_t u = 0;; u += 8) {
    if (u > width - 8) u = width - 8;
    const FourPoints low = MapFour(projection, static_cast<double>(u));
    const FourPoints high = MapFour(projection, static_cast<double>(u + 4));
    if (vminvq_u32(vandq_u32(low.inside, high.inside)) != 0) {
      const FourLevels a = FillFour(pixels, frameWidth, low);
      const FourLevels b = FillFour(pixels, frameWidth, high);
      vst1_u8(red + u, vqmovn_u16(vcombine_u16(a.red, b.red)));
      vst1_u8(green + u, vqmovn_u16(vcombine_u16(a.green, b.green)));
      vst1_u8(blue + u, vqmovn_u16(vcombine_u16(a.blue, b.blue)));
    } else {
      PlainPixels(frame, map, row, u, u + 8, red, green, blue);
    }
    if (u == width - 8) break;
  }
}

}  // namespace

void RectifyBilinearNeon(const Frame& frame, const ProjectiveMap& map, int32_t width,
                         int32_t height, const Planes& planes) {
  Projection projection{};
  projection.g = vdupq_n_f64(map.g);
  projection.ax = vdupq_n_f64(map.ax);
  projection.ay = vdupq_n_f64(map.ay);
  projection.x0 = vdupq_n_f64(map.x0);
  projection.y0 = vdupq_n_f64(map.y0);
  projection.lastColumn = vdupq_n_u32(static_cast<uint32_t>(frame.width - 4));
  projection.lastRow = vdupq_n_u32(static_cast<uint32_t>(frame.height - 4));
  ForEachRow(map, width, height, planes,
             [&](const RowTerms& row, uint8_t* r, uint8_t* g, uint8_t* b) {
               BilinearRowNeon(frame, map, projection, row, width, r, g, b);
             });
}

}  // namespace ortova

#endif  // ORTOVA_ARM_KERNELS && __aarch64__
