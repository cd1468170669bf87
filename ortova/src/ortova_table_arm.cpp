// SPDX-License-Identifier: MIT
// The bilinear table reader for NEON: BilinearTableAvx2's fixed-point blend
// and error bound, four target pixels a vector and in integers only, so
// that 32-bit ARM gives the same bytes as AArch64 and both the plain code's.
#include "ortova_table.h"

#if defined(ORTOVA_ARM_KERNELS)

#  include <arm_neon.h>

#  include <cstddef>
#  include <cstdint>
#  include <cstring>

namespace ortova {

ORTOVA_NEON_BEGIN

namespace {

constexpr int32_t kOne = 1 << 22;  // the fixed-point unit of a level
constexpr int32_t kMargin = 512;   // in units of 2^-22; see FixedLevels

// A group's eight lanes as two vectors of four 32-bit lanes.
struct Eight {
  uint32x4_t half[2];
};

// Four bytes per lane from the blocks at pixels + block[0 .. 3] + offset.
ORTOVA_ALWAYS_INLINE uint32x4_t BlockRow(const uint8_t* pixels, const int32_t* block,
                                         ptrdiff_t offset) {
  const uint8_t* const p = pixels + offset;
  uint32_t w[4];
#  pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) std::memcpy(&w[k], p + block[k], sizeof w[k]);
  return vld1q_u32(w);
}

// The bytes of a 16-byte segment row at the indices; 0 where an index is
// 128 or more.
ORTOVA_ALWAYS_INLINE uint8x16_t Lookup(uint8x16_t row, uint8x16_t index) {
#  if defined(__aarch64__)
  return vqtbl1q_u8(row, index);
#  else
  const uint8x8x2_t table = {{vget_low_u8(row), vget_high_u8(row)}};
  return vcombine_u8(vtbl2_u8(table, vget_low_u8(index)), vtbl2_u8(table, vget_high_u8(index)));
#  endif
}

// Rows 0 .. 3 of the eight blocks of a group, four bytes per lane.
struct Rows {
  Eight r[4];
};

ORTOVA_ALWAYS_INLINE Rows LoadRows(const uint8_t* pixels, int64_t frameWidth,
                                   const BilinearGroup& group) {
  const ptrdiff_t step = static_cast<ptrdiff_t>(frameWidth);
  Rows rows;
#  pragma GCC unroll 2
  for (int h = 0; h < 2; ++h) {
    if ((group.flags & kSegments) != 0) {
      const uint8_t* const at = pixels + group.segment[h];
      const uint8x16_t lower = vld1q_u8(group.lower + 16 * h);
      const uint8x16_t upper = vld1q_u8(group.upper + 16 * h);
      uint8x16_t s[5];
#  pragma GCC unroll 5
      for (int k = 0; k < 5; ++k) s[k] = vld1q_u8(at + k * step);
#  pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        rows.r[k].half[h] =
            vreinterpretq_u32_u8(vorrq_u8(Lookup(s[k], lower), Lookup(s[k + 1], upper)));
      }
    } else {
#  pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) rows.r[k].half[h] = BlockRow(pixels, group.block + 4 * h, k * step);
    }
  }
  return rows;
}

// b where the top bit of the lane's mask is set, a elsewhere.
ORTOVA_ALWAYS_INLINE uint32x4_t Select(uint32x4_t a, uint32x4_t b, uint32x4_t mask) {
  return vbslq_u32(vreinterpretq_u32_s32(vshrq_n_s32(vreinterpretq_s32_u32(mask), 31)), b, a);
}

// Each lane shifted right by its own count (0 ... 31).
ORTOVA_ALWAYS_INLINE uint32x4_t ShiftRight(uint32x4_t v, uint32x4_t count) {
  return vshlq_u32(v, vnegq_s32(vreinterpretq_s32_u32(count)));
}

// _mm_madd_epi16 for lanes whose 16-bit halves are all below 2^15: each
// lane's low halves multiplied, and its high halves, and the two added.
ORTOVA_ALWAYS_INLINE uint32x4_t MulAdd(uint32x4_t pair, const int32_t* weights) {
  const uint16x8_t a = vreinterpretq_u16_u32(pair);
  const uint16x8_t b = vreinterpretq_u16_s32(vld1q_s32(weights));
  const uint32x4_t low = vmull_u16(vget_low_u16(a), vget_low_u16(b));
  const uint32x4_t high = vmull_u16(vget_high_u16(a), vget_high_u16(b));
#  if defined(__aarch64__)
  return vpaddq_u32(low, high);
#  else
  return vcombine_u32(vpadd_u32(vget_low_u32(low), vget_high_u32(low)),
                      vpadd_u32(vget_low_u32(high), vget_high_u32(high)));
#  endif
}

// Bit k set for each lane k whose mask is all ones.
ORTOVA_ALWAYS_INLINE uint32_t LaneBits(uint32x4_t mask) {
  const uint32_t bits[4] = {1, 2, 4, 8};
  const uint32x4_t set = vandq_u32(mask, vld1q_u32(bits));
#  if defined(__aarch64__)
  return vaddvq_u32(set);
#  else
  const uint32x2_t pairs = vpadd_u32(vget_low_u32(set), vget_high_u32(set));
  return vget_lane_u32(vpadd_u32(pairs, pairs), 0);
#  endif
}

// BilinearTableAvx2's FixedLevels for lanes 4 h .. 4 h + 3 (see there for
// the bound): the levels, and in *close the lanes within kMargin units of a
// rounding step, at bits 4 h ... 4 h + 3.
ORTOVA_ALWAYS_INLINE uint32x4_t FixedLevels(uint32x4_t pair0, uint32x4_t pair1,
                                            const BilinearGroup& g, int colour, int h,
                                            uint32_t* close) {
  const uint32x4_t highSum = vaddq_u32(MulAdd(pair0, g.high[colour][0] + 4 * h),
                                       MulAdd(pair1, g.high[colour][1] + 4 * h));
  const uint32x4_t lowSum = vaddq_u32(MulAdd(pair0, g.low[colour][0] + 4 * h),
                                      MulAdd(pair1, g.low[colour][1] + 4 * h));
  const uint32x4_t rounded =
      vaddq_u32(vaddq_u32(vshlq_n_u32(highSum, 8), lowSum), vdupq_n_u32(kOne / 2));
  const uint32x4_t shifted =
      vandq_u32(vaddq_u32(rounded, vdupq_n_u32(kMargin)), vdupq_n_u32(kOne - 1));
  *close |= LaneBits(vcltq_u32(shifted, vdupq_n_u32(2 * kMargin))) << (4 * h);
  return vshrq_n_u32(rounded, 22);
}

// Eight levels as bytes, saturated as the x86 packs do (no level passes 255).
ORTOVA_ALWAYS_INLINE uint8x8_t Bytes(const Eight& levels) {
  return vqmovn_u16(vcombine_u16(vqmovn_u32(levels.half[0]), vqmovn_u32(levels.half[1])));
}

// Picks each colour's samples from the blocks, blends them and stores the
// eight levels of each plane at red, green and blue.
ORTOVA_ALWAYS_INLINE void FinishGroup(const uint8_t* pixels, int64_t frameWidth,
                                      const BilinearGroup& group, const BilinearWeights& exact,
                                      const Rows& rows, uint8_t* red, uint8_t* green,
                                      uint8_t* blue) {
  const uint32x4_t byte = vdupq_n_u32(0xFF);
  const uint32x4_t pairBytes = vdupq_n_u32(0x00FF00FF);
  const uint32x4_t upperHalves = vdupq_n_u32(0xFFFF0000u);
  uint32_t close[3] = {0, 0, 0};
  Eight levels[3];
#  pragma GCC unroll 2
  for (int h = 0; h < 2; ++h) {
    const uint32x4_t row0 = rows.r[0].half[h];
    const uint32x4_t row1 = rows.r[1].half[h];
    const uint32x4_t row2 = rows.r[2].half[h];
    const uint32x4_t row3 = rows.r[3].half[h];
    const uint32x4_t pick = vld1q_u32(group.pick + 4 * h);

    // Red and blue: rows 0 and 2, or 1 and 3, of the block, shifted so that
    // the cell starts at byte 0: samples at bytes 0 and 2 of both.
    const uint32x4_t redShift = vandq_u32(pick, byte);
    levels[kRed].half[h] = FixedLevels(
        vandq_u32(ShiftRight(Select(row0, row1, pick), redShift), pairBytes),
        vandq_u32(ShiftRight(Select(row2, row3, pick), redShift), pairBytes), group, kRed, h,
        &close[kRed]);
    const uint32x4_t blueMask = vshlq_n_u32(pick, 2);
    const uint32x4_t blueShift = vandq_u32(vshrq_n_u32(pick, 16), byte);
    levels[kBlue].half[h] = FixedLevels(
        vandq_u32(ShiftRight(Select(row0, row1, blueMask), blueShift), pairBytes),
        vandq_u32(ShiftRight(Select(row2, row3, blueMask), blueShift), pairBytes), group, kBlue,
        h, &close[kBlue]);

    // Green: the diamond from (x, y) at byte 0 of the row `here` (rows 1 or
    // 2), (x + 2, y) at byte 2; (x + 1, y - 1) and (x + 1, y + 1) at byte 1
    // of the rows above and below.
    const uint32x4_t greenMask = vshlq_n_u32(pick, 1);
    const uint32x4_t greenShift = vandq_u32(vshrq_n_u32(pick, 8), byte);
    const uint32x4_t above = ShiftRight(Select(row0, row1, greenMask), greenShift);
    const uint32x4_t here = ShiftRight(Select(row1, row2, greenMask), greenShift);
    const uint32x4_t below = ShiftRight(Select(row2, row3, greenMask), greenShift);
    const uint32x4_t crossing =
        vbslq_u32(upperHalves, vshlq_n_u32(below, 8), vshrq_n_u32(above, 8));
    levels[kGreen].half[h] =
        FixedLevels(vandq_u32(here, pairBytes), vandq_u32(crossing, pairBytes), group, kGreen, h,
                    &close[kGreen]);
  }
  vst1_u8(red, Bytes(levels[kRed]));
  vst1_u8(green, Bytes(levels[kGreen]));
  vst1_u8(blue, Bytes(levels[kBlue]));

  const uint32_t lanes = (close[kRed] | close[kGreen] << 8 | close[kBlue] << 16) & group.check;
  if (__builtin_expect(lanes != 0, 0)) {
    uint8_t* const planes[3] = {red, green, blue};
    for (int colour = 0; colour < 3; ++colour) {
      const int some = static_cast<int>(lanes >> (8 * colour) & 0xFF);
      if (some != 0) PlainLanes(pixels, frameWidth, group, exact, colour, some, planes[colour]);
    }
  }
}

}  // namespace

void BilinearTableNeon(const uint8_t* pixels, int64_t frameWidth, const BilinearTableView& table,
                       const Planes& planes) noexcept {
  const size_t groups = static_cast<size_t>(table.groupsPerRow) * static_cast<size_t>(table.height);
  if (table.width < kLanes) {
    // One group per row, through scratch bytes.
    const auto n = static_cast<size_t>(table.width);
    for (size_t i = 0; i < groups; ++i) {
      const BilinearGroup& group = table.groups[i];
      if ((group.flags & kFromMapping) != 0) continue;
      uint8_t scratch[3][kLanes];
      FinishGroup(pixels, frameWidth, group, table.weights[i], LoadRows(pixels, frameWidth, group),
                  scratch[0], scratch[1], scratch[2]);
      std::memcpy(planes.red + group.target, scratch[0], n);
      std::memcpy(planes.green + group.target, scratch[1], n);
      std::memcpy(planes.blue + group.target, scratch[2], n);
    }
    return;
  }
  for (size_t i = 0; i < groups; ++i) {
    const BilinearGroup& group = table.groups[i];
    if ((group.flags & kFromMapping) != 0) continue;
    FinishGroup(pixels, frameWidth, group, table.weights[i], LoadRows(pixels, frameWidth, group),
                planes.red + group.target, planes.green + group.target,
                planes.blue + group.target);
  }
}

ORTOVA_NEON_END

}  // namespace ortova

#endif  // ORTOVA_ARM_KERNELS
