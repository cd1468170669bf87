// SPDX-License-Identifier: MIT
#include "ortova_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ortova_sampling.h"

namespace ortova {
namespace {

// Works out once, per target pixel, where its samples lie in the frame and how they are weighed,
// so that later frames of the same size only need table reads. Build sizes one block of storage
// and fills it through ForEachSpot, bilinear groups followed by their exact weights, or nearest
// groups alone. Rectify then walks the same groups, by a vector kernel where one suits and by the
// scalar code otherwise. Groups that touch the border carry kFromMapping and are mapped afresh per
// frame. Build must have returned kBuilt before Rectify, and the frame size and mapping must be
// those of the build.
constexpr std::align_val_t kAlignment{32};

// Storage from the aligned operator new must go back through the aligned delete with the same
// alignment. A null pointer is accepted and does nothing.
void ReleaseTableStorage(void* storage) noexcept { ::operator delete(storage, kAlignment); }

// Cell weights lie in [0, 1]; the bounds only keep the conversions below
// defined whatever happens.
double Unit(double t) { return t > 0.0 ? (t < 1.0 ? t : 1.0) : 0.0; }

// Whether the fixed-point weights of t (in [0, 1]) are exact: with t1 and t2
// multiples of 2^-8 every bilinear weight is a multiple of 2^-16.
bool Short(double t) {
  // For t = 0.375 this is 96, a whole number, so the weights are exact; for t = 0.3 it is 76.8,
  // which the cast cuts to 76, so they are not.
  const double scaled = t * 256.0;
  return scaled == static_cast<double>(static_cast<int32_t>(scaled));
}

// A bilinear weight w in [0, 1] in units of 2^-22, rounded to nearest (the
// value is positive, so truncation is floor): off by at most one half and a
// few units of 2^-31 from the weight the plain code's Lerps amount to (the
// products lose at most 3 * 2^-53 each).
int32_t Fixed(double w) { return static_cast<int32_t>(w * 4194304.0 + 0.5); }

// Splits two weights in units of 2^-22 into a high part and a low byte, and packs the two of each
// kind as 16-bit halves of one lane. The largest weight, 4194304, has the high part 16384, which
// still fits a signed 16-bit half.
[[gnu::always_inline]] inline void PutPair(BilinearGroup& g, int colour, int pair, int lane,
                                           int32_t first, int32_t second) {
  g.high[colour][pair][lane] = (first >> 8) | ((second >> 8) << 16);
  g.low[colour][pair][lane] = (first & 255) | ((second & 255) << 16);
}

// What a group's lanes add up to while it is filled: written once it is.
struct GroupState {
  int32_t target;  // of lane 0
  uint32_t pick;   // of the lane at hand
  uint32_t check;  // see BilinearGroup
  // One lane is enough to set it, and then the whole group is done from the mapping.
  bool fromMapping;
};

// Records colour k's cell, whose first sample lies at block column c and
// row r; from the mapping if that is not where the block layout expects it
// (rows 0 or 1 for a square, 1 or 2 for a diamond).
[[gnu::always_inline]] inline void Put(BilinearGroup& g, BilinearWeights& exact, GroupState& state,
                                       int colour, int lane, const sampling::Cell& cell, int64_t c,
                                       int64_t r) {
  // The exact weights are kept beside the fixed-point ones because PlainLevel interpolates with
  // them, in the same Lerps as sampling::Interpolate.
  exact.t1[colour][lane] = cell.t1;
  exact.t2[colour][lane] = cell.t2;
  // The weights of the samples: first, along the first axis, along the
  // second, along both; products of numbers in [0, 1].
  const double t1 = Unit(cell.t1);
  const double t2 = Unit(cell.t2);
  // With t1 = 0.25 and t2 = 0.5 the weights are 0.375, 0.125, 0.375 and 0.125, stored as 1572864,
  // 524288, 1572864 and 524288, which add up to 4194304.
  const int32_t w0 = Fixed((1.0 - t1) * (1.0 - t2));
  const int32_t w1 = Fixed(t1 * (1.0 - t2));
  const int32_t w2 = Fixed((1.0 - t1) * t2);
  const int32_t w12 = Fixed(t1 * t2);
  if (colour == kGreen) {
    // In a diamond the first sample and the one along both axes share a row, two columns apart,
    // while the other two share the column between them. Hence the pairing differs from that of a
    // square, whose pairs are its two rows.
    PutPair(g, colour, 0, lane, w0, w12);
    PutPair(g, colour, 1, lane, w2, w1);
  } else {
    PutPair(g, colour, 0, lane, w0, w1);
    PutPair(g, colour, 1, lane, w2, w12);
  }
  // Each colour has its own byte of the mask. It is set as soon as one lane's weights had to be
  // rounded, and stays set for the rest of the group.
  if (!Short(t1) || !Short(t2)) state.check |= 0xFFu << (8 * colour);
  // A diamond reaches one row above its first sample, so that sample can't lie in the block's row
  // 0.
  const int64_t lowRow = colour == kGreen ? 1 : 0;
  if ((c != 0 && c != 1) || (r != lowRow && r != lowRow + 1)) {
    state.fromMapping = true;
    return;
  }
  // The column goes into the colour's byte as a bit count, 0 or 8, and the row as a single bit
  // counted down from bit 31. The row bits stay clear of the three colour bytes, and PlainLevel
  // undoes both.
  state.pick |= static_cast<uint32_t>(8 * c) << (8 * colour);
  if (r != lowRow) state.pick |= 1u << (31 - colour);
}

// Folds a nearest sample's site at build time, since it can lie one pixel past the frame. In a
// frame 5 wide, a spot in column 4 has its red site in column 5, which folds to column 3, still an
// odd column.
int32_t FoldedOffset(const Frame& frame, sampling::Nearest::Site site) {
  // The frame has at most INT32_MAX bytes (Build checks).
  return static_cast<int32_t>(sampling::FoldedIndex(frame, site.x, site.y));
}

// Lanes beyond a narrow row repeat its last pixel, so every lane holds valid entries. With width 5
// and u0 = 0, lanes 5 and up use column 4.
int32_t LaneColumn(int32_t u0, int lane, int32_t width) {
  return u0 + lane < width ? u0 + lane : width - 1;
}

// Calls fill(group, lane, target, spot) for every lane of every group, with
// the lane's target pixel as an index into the planes.
template <bool kAffine, typename Fill>
void ForEachSpot(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                 int32_t groupsPerRow, Fill fill) {
  for (int32_t v = 0; v < height; ++v) {
    // The row's terms don't depend on the column, so they are worked out once and shared by its
    // groups.
    const RowTerms row = RowTermsOf(map, static_cast<double>(v));
    for (int32_t k = 0; k < groupsPerRow; ++k) {
      const int32_t u0 = FirstColumn(k, width);
      const size_t group =
          static_cast<size_t>(v) * static_cast<size_t>(groupsPerRow) + static_cast<size_t>(k);
      for (int lane = 0; lane < kLanes; ++lane) {
        const int32_t u = LaneColumn(u0, lane, width);
        // Lanes come in ascending order within a group, and a group is finished before the next
        // begins; FillBilinearRows relies on both.
        fill(group, lane, v * width + u,
             sampling::SpotOf(
                 sampling::PixelPoint<kAffine>(frame, map, row, static_cast<double>(u))));
      }
    }
  }
}

template <bool kAffine>
void FillBilinearRows(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                      int32_t groupsPerRow, BilinearGroup* groups, BilinearWeights* weights) {
  // Lives outside the callback because a group is gathered over several calls: lane 0 resets it,
  // and the last lane writes it out.
  GroupState state{};
  int64_t left[kLanes];  // the blocks of the group so far
  int64_t top[kLanes];
  ForEachSpot<kAffine>(frame, map, width, height, groupsPerRow,
                       [&](size_t group, int lane, int32_t target, const sampling::Spot& s) {
                         BilinearGroup& g = groups[group];
                         BilinearWeights& exact = weights[group];
                         if (lane == 0) state = GroupState{target, 0, 0, false};
                         // Unlike the other fields, the pick belongs to one lane and starts empty
                         // for each; Put only ever sets bits in it.
                         state.pick = 0;
                         // Pixel squares 1 .. width - 3 (height - 3) have their block inside.
                         const int64_t x = s.ix - 1;
                         const int64_t y = s.iy - 1;
                         // In a frame 10 wide, pixel square 7 gives x = 6, whose block ends at
                         // column 9 and fits; square 8 would need column 10.
                         const bool inside =
                             x >= 0 && y >= 0 && x + 3 < frame.width && y + 3 < frame.height;
                         if (!inside) state.fromMapping = true;
                         // An outside lane gets offset 0, a valid place in the frame, though the
                         // group's flag sends the scalar code to the mapping instead.
                         g.block[lane] = inside ? static_cast<int32_t>(y * frame.width + x) : 0;
                         const sampling::Cell red = sampling::RedCell(s);
                         const sampling::Cell green = sampling::GreenCell(s);
                         const sampling::Cell blue = sampling::BlueCell(s);
                         Put(g, exact, state, kRed, lane, red, red.x - x, red.y - y);
                         Put(g, exact, state, kGreen, lane, green, green.x - x, green.y - y);
                         Put(g, exact, state, kBlue, lane, blue, blue.x - x, blue.y - y);
                         g.pick[lane] = state.pick;
                         left[lane] = x;
                         top[lane] = y;
                         // The flags, check and segments depend on the whole group, so they wait
                         // for its last lane.
                         if (lane < kLanes - 1) return;
                         // Assigned rather than merged, since the storage may still hold an
                         // earlier table. FindSegments adds its own flag afterwards and so has to
                         // come later.
                         g.flags = state.fromMapping ? kFromMapping : 0;
                         g.check = state.check;
                         g.target = state.target;
                         g.segment[0] = 0;
                         g.segment[1] = 0;
                         if (!state.fromMapping) FindSegments(frame, left, top, g);
                       });
}

// Stores plain frame offsets per colour. Folding is already done here, so these groups need no
// border flag and Rectify reads one byte per colour and pixel.
template <bool kAffine>
void FillNearest(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                 int32_t groupsPerRow, NearestGroup* groups) {
  using sampling::Nearest;
  ForEachSpot<kAffine>(frame, map, width, height, groupsPerRow,
                       [&](size_t group, int lane, int32_t, const sampling::Spot& s) {
                         NearestGroup& g = groups[group];
                         g.at[kRed][lane] = FoldedOffset(frame, Nearest::RedSite(s));
                         g.at[kGreen][lane] = FoldedOffset(frame, Nearest::GreenSite(s));
                         g.at[kBlue][lane] = FoldedOffset(frame, Nearest::BlueSite(s));
                       });
}

// One group by the scalar code: from the table, or from the mapping where
// the table defers to it.
template <bool kAffine>
void PlainGroup(const Frame& frame, const ProjectiveMap& map, const BilinearGroup& g,
                const BilinearWeights& exact, int32_t v, int32_t u0, int n, uint8_t* red,
                uint8_t* green, uint8_t* blue) {
  // These groups may have cells that reach over the frame's edge, so their points are mapped again
  // and sampled with folding, which reads the same bytes as direct access wherever a cell lies
  // inside.
  if ((g.flags & kFromMapping) != 0) {
    const RowTerms row = RowTermsOf(map, static_cast<double>(v));
    for (int lane = 0; lane < n; ++lane) {
      const sampling::Spot s = sampling::SpotOf(
          sampling::PixelPoint<kAffine>(frame, map, row, static_cast<double>(u0 + lane)));
      red[lane] = sampling::Bilinear::Red<true>(frame, s);
      green[lane] = sampling::Bilinear::Green<true>(frame, s);
      blue[lane] = sampling::Bilinear::Blue<true>(frame, s);
    }
    return;
  }
  for (int lane = 0; lane < n; ++lane) {
    // The block of every lane lies inside the frame here, so the samples are read directly,
    // without folding.
    red[lane] = PlainLevel(frame.pixels, frame.width, g, exact, kRed, lane);
    green[lane] = PlainLevel(frame.pixels, frame.width, g, exact, kGreen, lane);
    blue[lane] = PlainLevel(frame.pixels, frame.width, g, exact, kBlue, lane);
  }
}

// Calls group(v, index, u0, n, red, green, blue) for every group of every
// row, with the planes' pixels from u0 on; a row narrower than a group goes
// through scratch bytes, of which n reach the planes when group returns
// true.
template <typename Group>
void ForEachGroup(int32_t width, int32_t height, int32_t groupsPerRow, const Planes& planes,
                  Group group) {
  for (int32_t v = 0; v < height; ++v) {
    // Widened before multiplying, so the row's start is formed in 64 bits.
    const ptrdiff_t start = static_cast<ptrdiff_t>(static_cast<int64_t>(v) * width);
    // A group writes kLanes bytes per plane, which would run over into the next row, or past the
    // planes in the last one. A narrow row has a single group, so its index is simply v.
    if (width < kLanes) {
      uint8_t scratch[3][kLanes];
      // On false the scratch bytes were never filled, and copying them would overwrite what the
      // vector kernel already put into the planes.
      if (!group(v, static_cast<size_t>(v), 0, width, scratch[0], scratch[1], scratch[2])) {
        continue;
      }
      std::memcpy(planes.red + start, scratch[0], static_cast<size_t>(width));
      std::memcpy(planes.green + start, scratch[1], static_cast<size_t>(width));
      std::memcpy(planes.blue + start, scratch[2], static_cast<size_t>(width));
      continue;
    }
    for (int32_t k = 0; k < groupsPerRow; ++k) {
      // Groups of a wide row must end within it, so when the width is no multiple of kLanes some
      // of them overlap, and the shared pixels are written more than once.
      const int32_t u0 = FirstColumn(k, width);
      const size_t index =
          static_cast<size_t>(v) * static_cast<size_t>(groupsPerRow) + static_cast<size_t>(k);
      group(v, index, u0, kLanes, planes.red + start + u0, planes.green + start + u0,
            planes.blue + start + u0);
    }
  }
}

}  // namespace

// Chooses the affine or the projective loop once for the whole table. The exact comparison with
// zero works because MakeSquareMap leaves g and h at exactly 0 for a parallelogram and
// ScaleToTarget only divides them.
void FillBilinearPlain(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                       int32_t groupsPerRow, BilinearGroup* groups,
                       BilinearWeights* weights) noexcept {
  if (map.g == 0.0 && map.h == 0.0) {
    FillBilinearRows<true>(frame, map, width, height, groupsPerRow, groups, weights);
  } else {
    FillBilinearRows<false>(frame, map, width, height, groupsPerRow, groups, weights);
  }
}

void FillBilinear(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                  int32_t groupsPerRow, BilinearGroup* groups, BilinearWeights* weights) noexcept {
#if defined(ORTOVA_X86_KERNELS)
  // Frames narrower or lower than 4 pixels have no block inside.
  if (Avx2Suits(frame) && frame.width >= 4 && frame.height >= 4) {
    FillBilinearAvx2(frame, map, width, height, groupsPerRow, groups, weights);
    return;
  }
#endif
  FillBilinearPlain(frame, map, width, height, groupsPerRow, groups, weights);
}

// Looks, for each half of the lanes, for one 16-byte stretch per row that covers the blocks of all
// four. Only if both halves have one does it write the byte indices and set kSegments; otherwise
// it returns with the group untouched, which is why the results are gathered in locals first.
void FindSegments(const Frame& frame, const int64_t (&x)[kLanes], const int64_t (&y)[kLanes],
                  BilinearGroup& g) noexcept {
  uint8_t lower[32];
  uint8_t upper[32];
  int32_t segment[2];
  for (int half = 0; half < 2; ++half) {
    const int first = 4 * half;
    const int64_t top = *std::min_element(y + first, y + first + 4);
    const int64_t left = *std::min_element(x + first, x + first + 4);
    const int64_t at = top * frame.width + left;
    // Blocks are four rows high and may start one row below the top, so five rows of 16 bytes are
    // in play. The last byte, 4 rows and 15 columns on, must still lie in the frame.
    if (at + 4 * frame.width + 15 >= frame.width * frame.height) return;
    for (int lane = first; lane < first + 4; ++lane) {
      const int64_t down = y[lane] - top;
      const int64_t right = x[lane] - left;
      // A block four bytes wide starting at column 12 ends at byte 15, the last of the stretch.
      if (down > 1 || right > 12) return;
      for (int b = 0; b < 4; ++b) {
        const auto index = static_cast<uint8_t>(right + b);
        // Each lane takes its four bytes either from the row itself or from the one below, never
        // both. With blocks starting at columns 10, 12, 13 and 15, the lanes' first indices are 0,
        // 2, 3 and 5; 0x80 marks the side that isn't used.
        lower[4 * lane + b] = down == 0 ? index : 0x80;
        upper[4 * lane + b] = down == 1 ? index : 0x80;
      }
    }
    segment[half] = static_cast<int32_t>(at);
  }
  std::memcpy(g.lower, lower, sizeof lower);
  std::memcpy(g.upper, upper, sizeof upper);
  g.segment[0] = segment[0];
  g.segment[1] = segment[1];
  g.flags |= kSegments;
}

// Computes one colour of one lane from the table as sampling::Interpolate would from the spot. It
// needs a group without kFromMapping, because it reads the frame without folding.
uint8_t PlainLevel(const uint8_t* pixels, int64_t frameWidth, const BilinearGroup& g,
                   const BilinearWeights& exact, int colour, int lane) noexcept {
  const uint32_t pick = g.pick[lane];
  const ptrdiff_t w = static_cast<ptrdiff_t>(frameWidth);
  // Reverses Put's packing: a green cell in column 1, row 2 has 8 in its byte and its row bit set,
  // which gives 8 / 8 = 1 and 1 + 1 = 2.
  const ptrdiff_t column = static_cast<ptrdiff_t>((pick >> (8 * colour) & 0xFF) / 8);
  const ptrdiff_t row =
      (colour == kGreen ? 1 : 0) + static_cast<ptrdiff_t>(pick >> (31 - colour) & 1);
  const uint8_t* const first = pixels + g.block[lane] + row * w + column;
  auto at = [&](ptrdiff_t offset) { return static_cast<double>(first[offset]); };
  // Samples in Interpolate's order: the first, along the first axis, along
  // the second, along both (kSquare, kDiamond).
  const double s[4] = {at(0), colour == kGreen ? at(w + 1) : at(2),
                       colour == kGreen ? at(1 - w) : at(2 * w),
                       colour == kGreen ? at(2) : at(2 * w + 2)};
  const double t1 = exact.t1[colour][lane];
  return sampling::Level(sampling::Lerp(sampling::Lerp(s[0], s[1], t1),
                                        sampling::Lerp(s[2], s[3], t1), exact.t2[colour][lane]));
}

// Bit k of lanes selects lane k, so 5 means lanes 0 and 2. The bytes of the other lanes in out are
// left as they were.
void PlainLanes(const uint8_t* pixels, int64_t frameWidth, const BilinearGroup& group,
                const BilinearWeights& exact, int colour, int lanes, uint8_t* out) noexcept {
  for (int lane = 0; lane < kLanes; ++lane) {
    if ((lanes >> lane & 1) != 0) {
      out[lane] = PlainLevel(pixels, frameWidth, group, exact, colour, lane);
    }
  }
}

MappingTable::~MappingTable() { ReleaseTableStorage(storage_); }

MappingTable::Outcome MappingTable::Build(const Frame& frame, const ProjectiveMap& map,
                                          int32_t width, int32_t height, Interpolation mode,
                                          Allocation allocation) noexcept {
  return Build(frame, map, width, height, mode, allocation, false);
}

// Same as Build except that a bilinear table is filled by the scalar code whatever the CPU offers.
MappingTable::Outcome MappingTable::BuildPlain(const Frame& frame, const ProjectiveMap& map,
                                               int32_t width, int32_t height, Interpolation mode,
                                               Allocation allocation) noexcept {
  return Build(frame, map, width, height, mode, allocation, true);
}

MappingTable::Outcome MappingTable::Build(const Frame& frame, const ProjectiveMap& map,
                                          int32_t width, int32_t height, Interpolation mode,
                                          Allocation allocation, bool scalar) noexcept {
  // Cleared first, so that every early return leaves the table marked as not built and callers
  // fall back to mapping per call.
  built_ = false;
  if constexpr (!kFastPaths) return Outcome::kNotKept;
  // 32-bit offsets into the frame.
  const bool small = static_cast<int64_t>(width) * height <= kTableMaxPixels &&
                     frame.width * frame.height <= INT32_MAX;
  if (!small) return Outcome::kNotKept;
  // Rounds up: with eight lanes, a width of 20 takes (20 + 7) / 8 = 3 groups.
  const int32_t groupsPerRow = (width + kLanes - 1) / kLanes;
  const size_t groups = static_cast<size_t>(groupsPerRow) * static_cast<size_t>(height);
  const size_t bytes =
      groups * (mode == Interpolation::kBilinear ? sizeof(BilinearGroup) + sizeof(BilinearWeights)
                                                 : sizeof(NearestGroup));
  // Storage only grows: a table that fits the present capacity reuses it, so setting a smaller
  // size or rebuilding asks for no memory and can't fail here.
  if (bytes > capacity_) {
    // The old storage goes before the new is requested, so the two never exist side by side. Its
    // contents needn't be kept, and the capacity drops to 0 at once so that it stays true if the
    // request fails.
    ReleaseTableStorage(storage_);
    capacity_ = 0;
    storage_ =
        allocation == Allocation::kHeap ? ::operator new(bytes, kAlignment, std::nothrow) : nullptr;
    if (storage_ == nullptr) return Outcome::kNoMemory;
    capacity_ = bytes;
  }
  const bool affine = map.g == 0.0 && map.h == 0.0;
  anyFromMapping_ = false;
  if (mode == Interpolation::kBilinear) {
    auto* g = static_cast<BilinearGroup*>(storage_);
    // The weights start right behind the last group; Rectify finds them again from groupsPerRow_
    // and height_, so the two computations must agree.
    auto* w = reinterpret_cast<BilinearWeights*>(g + groups);
    if (scalar) {
      FillBilinearPlain(frame, map, width, height, groupsPerRow, g, w);
    } else {
      FillBilinear(frame, map, width, height, groupsPerRow, g, w);
    }
    // Remembered for the whole table, so that Rectify can skip the scalar pass when no group needs
    // it.
    for (size_t i = 0; i < groups; ++i) {
      if ((g[i].flags & kFromMapping) != 0) anyFromMapping_ = true;
    }
  } else {
    auto* g = static_cast<NearestGroup*>(storage_);
    affine ? FillNearest<true>(frame, map, width, height, groupsPerRow, g)
           : FillNearest<false>(frame, map, width, height, groupsPerRow, g);
  }
  // Set only once the storage is filled; the fields below describe its layout to Rectify.
  built_ = true;
  affine_ = affine;
  mode_ = mode;
  width_ = width;
  height_ = height;
  groupsPerRow_ = groupsPerRow;
  return Outcome::kBuilt;
}

void MappingTable::Rectify(const Frame& frame, const ProjectiveMap& map,
                           const Planes& planes) const noexcept {
#if defined(ORTOVA_X86_KERNELS)
  // AVX-512 is considered only after the frame has passed the AVX2 test; a frame that fails it
  // goes to the scalar code.
  Rectify(frame, map, planes,
          !Avx2Suits(frame) ? Kernel::kPlain
          : HasAvx512()     ? Kernel::kAvx512
                            : Kernel::kAvx2);
#elif defined(ORTOVA_ARM_KERNELS)
  Rectify(frame, map, planes, NeonSuits(frame) ? Kernel::kNeon : Kernel::kPlain);
#else
  Rectify(frame, map, planes, Kernel::kPlain);
#endif
}

// Runs the scalar code on any platform, going past the choice of kernel.
void MappingTable::RectifyPlain(const Frame& frame, const ProjectiveMap& map,
                                const Planes& planes) const noexcept {
  Rectify(frame, map, planes, Kernel::kPlain);
}

#if defined(ORTOVA_X86_KERNELS)
// Names the kernel outright, without the Avx2Suits test that the choosing Rectify makes, so that
// condition is left to the caller.
void MappingTable::RectifyAvx2(const Frame& frame, const ProjectiveMap& map,
                               const Planes& planes) const noexcept {
  Rectify(frame, map, planes, Kernel::kAvx2);
}

// Makes neither the frame test nor the HasAvx512 test; both are up to the caller.
void MappingTable::RectifyAvx512(const Frame& frame, const ProjectiveMap& map,
                                 const Planes& planes) const noexcept {
  Rectify(frame, map, planes, Kernel::kAvx512);
}
#endif
#if defined(ORTOVA_ARM_KERNELS)
// Skips the NeonSuits test, which the caller has to have settled.
void MappingTable::RectifyNeon(const Frame& frame, const ProjectiveMap& map,
                               const Planes& planes) const noexcept {
  Rectify(frame, map, planes, Kernel::kNeon);
}
#endif

void MappingTable::Rectify(const Frame& frame, const ProjectiveMap& map, const Planes& planes,
                           Kernel kernel) const noexcept {
  const bool vector = kernel != Kernel::kPlain;
  // Nearest tables are read by the same scalar loops whichever kernel was asked for.
  if (mode_ == Interpolation::kNearest) {
    const auto* groups = static_cast<const NearestGroup*>(storage_);
    const uint8_t* const p = frame.pixels;
    ForEachGroup(width_, height_, groupsPerRow_, planes,
                 [&](int32_t, size_t index, int32_t, int n, uint8_t* r, uint8_t* g, uint8_t* b) {
                   const NearestGroup& group = groups[index];
                   // The offsets were computed for the build's frame size and aren't checked here,
                   // so a smaller frame would be read out of bounds.
                   for (int lane = 0; lane < n; ++lane) r[lane] = p[group.at[kRed][lane]];
                   for (int lane = 0; lane < n; ++lane) g[lane] = p[group.at[kGreen][lane]];
                   for (int lane = 0; lane < n; ++lane) b[lane] = p[group.at[kBlue][lane]];
                   return true;
                 });
    return;
  }
  const auto* groups = static_cast<const BilinearGroup*>(storage_);
  const BilinearTableView view{
      groups,
      reinterpret_cast<const BilinearWeights*>(groups + static_cast<size_t>(groupsPerRow_) *
                                                            static_cast<size_t>(height_)),
      width_, height_, groupsPerRow_};
  // The vector kernel leaves the groups near the border to the plain code.
#if defined(ORTOVA_X86_KERNELS)
  if (vector) {
    if (kernel == Kernel::kAvx512) {
      BilinearTableAvx512(frame.pixels, frame.width, view, planes);
    } else {
      BilinearTableAvx2(frame.pixels, frame.width, view, planes);
    }
    // With no group left to the mapping, the kernel's output is already complete.
    if (!anyFromMapping_) return;
  }
#elif defined(ORTOVA_ARM_KERNELS)
  if (vector) {
    BilinearTableNeon(frame.pixels, frame.width, view, planes);
    if (!anyFromMapping_) return;
  }
#endif
  ForEachGroup(width_, height_, groupsPerRow_, planes,
               [&](int32_t v, size_t index, int32_t u0, int n, uint8_t* r, uint8_t* g, uint8_t* b) {
                 const BilinearGroup& group = groups[index];
                 // After a vector kernel only the flagged groups are redone; false tells
                 // ForEachGroup that nothing was written, so it keeps the kernel's pixels.
                 if (vector && (group.flags & kFromMapping) == 0) return false;
                 // Uses the choice stored by Build, so flagged groups follow the same affine or
                 // projective path as the table's own entries.
                 if (affine_) {
                   PlainGroup<true>(frame, map, group, view.weights[index], v, u0, n, r, g, b);
                 } else {
                   PlainGroup<false>(frame, map, group, view.weights[index], v, u0, n, r, g, b);
                 }
                 return true;
               });
}

}  // namespace ortova
