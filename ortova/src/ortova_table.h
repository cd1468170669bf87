// SPDX-License-Identifier: MIT
// The mapping of a handle worked out once per geometry: for every target
// pixel, where each colour's samples lie in the frame and how they are
// weighed.  Rectifying through the table only reads samples and blends
// them; the bytes are those of RectifyToPlanes, computed per call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ortova_demosaic.h"
#include "ortova_mapping.h"

namespace ortova {

// How a table gets its storage: from the heap, or (for tests of running
// out of memory) never.
enum class Allocation { kHeap, kRefused };

// Tables hold groups of eight target pixels of one row, the vector kernel's
// step.  Colours are indexed red 0, green 1, blue 2.
constexpr int kLanes = 8;
constexpr int kRed = 0;
constexpr int kGreen = 1;
constexpr int kBlue = 2;

// Bilinear, in two parts.  BilinearWeights holds each colour's cell weights
// t1, t2 as sampling::RedCell, GreenCell and BlueCell give them, for the
// plain code's arithmetic.  BilinearGroup holds what the vector kernel reads
// on every call: fixed-point bilinear weights, and where each pixel's
// samples lie.  All samples of a pixel's three cells lie in the 4 x 4 pixel
// block from (ix - 1, iy - 1) of its pixel square (ix, iy).
struct alignas(32) BilinearWeights {
  double t1[3][kLanes];
  double t2[3][kLanes];
};
struct alignas(32) BilinearGroup {
  // Each colour's samples in two pairs: (first, along the first axis) and
  // (along the second, along both) for red and blue; (first, along both)
  // and (along the second, along the first axis) for green.  For each pair
  // the bilinear weights of its two samples in units of 2^-22, rounded to
  // nearest and split into a high part (weight >> 8) and a low part
  // (weight & 255), each held as two 16-bit halves of a lane: the pair's
  // first sample's low, its second's high.
  int32_t high[3][2][kLanes];
  int32_t low[3][2][kLanes];
  // The frame offset of each pixel's block.
  int32_t block[kLanes];
  // With kSegments: lanes 0 .. 3 and 4 .. 7 read their blocks from five
  // rows of 16 bytes each, from frame offsets segment[0] and segment[1]:
  // byte b of row j of lane i's block is byte lower[4 i + b] of segment row
  // j or byte upper[4 i + b] of segment row j + 1, whichever is below 128
  // (indices into the 16 bytes of the lane's half).
  int32_t segment[2];
  int32_t padding0[6];
  uint8_t lower[32];
  uint8_t upper[32];
  // The first sample of each colour's cell at block column c (0 or 1) and
  // row r: byte k of pick is 8 c for colour k, and bit 31 - k is set when r
  // is 1 for red and blue (cells at rows 0 or 1) or 2 for green (rows 1 or
  // 2; the diamond reaches a row up and down).
  uint32_t pick[kLanes];
  // kFromMapping: a pixel's block reaches past the frame, where samples are
  // folded back; the group is read the plain way through the mapping.
  // kSegments: see segment.
  uint32_t flags;
  // Bits 8 k .. 8 k + 7: the lanes of colour k whose fixed-point level is
  // held to its error bound; none when all the colour's weights t1, t2 are
  // whole multiples of 2^-8, which makes its fixed-point sums exact.
  uint32_t check;
  // The target pixel of lane 0 as an index into the planes.
  int32_t target;
  int32_t padding1[5];
};
constexpr uint32_t kFromMapping = 1u << 31;
constexpr uint32_t kSegments = 1u << 30;

// Nearest: the frame offset of each colour's sample, folded into the frame.
struct alignas(32) NearestGroup {
  int32_t at[3][kLanes];
};

// Tables are kept for targets of at most this many pixels (120 bytes per
// pixel for bilinear, 12 for nearest: at most 3.9 MB); larger targets are
// rectified without one.
constexpr int64_t kTableMaxPixels = 32768;

// The first target column of group k of a row: groups step by eight, the
// last one ends at the row's end (overlapping the one before), and a row
// narrower than a group has one group whose lanes past the row repeat its
// last pixel.
inline int32_t FirstColumn(int32_t k, int32_t width) {
  if (width < kLanes) return 0;
  const int32_t u0 = k * kLanes;
  return u0 > width - kLanes ? width - kLanes : u0;
}

// Lays a group out to read its blocks as segments, if the blocks of each
// half lie on two adjacent rows and within 16 columns, five rows of which
// lie inside the frame.  Lane k's block starts at column x[k], row y[k].
void FindSegments(const Frame& frame, const int64_t (&x)[kLanes], const int64_t (&y)[kLanes],
                  BilinearGroup& g) noexcept;

// Level of colour k at one lane of a group inside the frame, by the plain
// code's arithmetic over the exact weights.
uint8_t PlainLevel(const uint8_t* pixels, int64_t frameWidth, const BilinearGroup& g,
                   const BilinearWeights& exact, int colour, int lane) noexcept;

// A bilinear table as the vector kernel reads it.
struct BilinearTableView {
  const BilinearGroup* groups;
  const BilinearWeights* weights;
  int32_t width;
  int32_t height;
  int32_t groupsPerRow;
};

// Fills the groups of a bilinear table (see MappingTable::Build): the
// fastest builder the processor and the frame allow, and the scalar one.
void FillBilinear(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                  int32_t groupsPerRow, BilinearGroup* groups, BilinearWeights* weights) noexcept;
void FillBilinearPlain(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                       int32_t groupsPerRow, BilinearGroup* groups,
                       BilinearWeights* weights) noexcept;

// Sets out[lane] to colour k's PlainLevel for each lane set in `lanes`: what
// the vector readers do with the levels their error bound leaves in doubt.
void PlainLanes(const uint8_t* pixels, int64_t frameWidth, const BilinearGroup& group,
                const BilinearWeights& exact, int colour, int lanes, uint8_t* out) noexcept;

#if defined(ORTOVA_ARM_KERNELS)
// BilinearTableAvx2 for NEON, four lanes at a time in integers only, with
// the same error bound and the same fall-back to the plain code: its bytes
// are the plain code's.  Only where NeonSuits said yes.
void BilinearTableNeon(const uint8_t* pixels, int64_t frameWidth, const BilinearTableView& table,
                       const Planes& planes) noexcept;
#endif

#if defined(ORTOVA_X86_KERNELS)
// The AVX2 kernels of the bilinear table, eight target pixels at a time in
// single precision, each level checked against the bound of its rounding
// error and, where that leaves any doubt, taken from the plain code's double
// arithmetic instead; so their bytes are the plain code's.  Only where
// Avx2Suits said yes.

// Fills every group of the table whose block lies inside the frame (row
// step frameWidth); groups marked kFromMapping are left to the caller.
void BilinearTableAvx2(const uint8_t* pixels, int64_t frameWidth, const BilinearTableView& table,
                       const Planes& planes) noexcept;

// BilinearTableAvx2 two groups at a time in 512-bit vectors, the products
// summed by VNNI's vpdpwssd; its bytes are BilinearTableAvx2's.  Only where
// Avx2Suits and HasAvx512 said yes.
void BilinearTableAvx512(const uint8_t* pixels, int64_t frameWidth, const BilinearTableView& table,
                         const Planes& planes) noexcept;

// FillBilinearPlain's groups, except that a group with a pixel whose block
// is not wholly inside the frame is only marked kFromMapping.  On frames of
// at least 4 x 4 pixels.
void FillBilinearAvx2(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                      int32_t groupsPerRow, BilinearGroup* groups,
                      BilinearWeights* weights) noexcept;
#endif

class MappingTable {
 public:
  MappingTable() = default;
  MappingTable(const MappingTable&) = delete;
  MappingTable& operator=(const MappingTable&) = delete;
  ~MappingTable();

  enum class Outcome { kBuilt, kNotKept, kNoMemory };

  // Works out the table of a target of width x height pixels read through
  // `map` from frames of frame.width x frame.height (frame.pixels unused).
  // kNotKept: the target or frame is too large for a table (or this build
  // has no fast paths); kNoMemory: the allocation failed.  Either way the
  // table is then empty.  Storage is reused when it is large enough.
  // Build fills a bilinear table with FillBilinear, BuildPlain with the
  // scalar FillBilinearPlain.
  Outcome Build(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                Interpolation mode, Allocation allocation = Allocation::kHeap) noexcept;
  Outcome BuildPlain(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                     Interpolation mode, Allocation allocation = Allocation::kHeap) noexcept;

  // Drops the table (keeping its storage for the next Build).
  void Clear() noexcept { built_ = false; }

  bool Built() const noexcept { return built_; }

  // The table's planes for `frame`, which must have the size the table was
  // built for; `map` is the one it was built from (read for groups near the
  // border).  Rectify reads a bilinear table with BilinearTableAvx512 where
  // Avx2Suits and HasAvx512 say yes, else with BilinearTableAvx2 where
  // Avx2Suits does (with BilinearTableNeon where NeonSuits does); RectifyPlain with the scalar code only, RectifyAvx2 and
  // RectifyAvx512 with that kernel (only where the processor has it).
  void Rectify(const Frame& frame, const ProjectiveMap& map, const Planes& planes) const noexcept;
  void RectifyPlain(const Frame& frame, const ProjectiveMap& map,
                    const Planes& planes) const noexcept;
#if defined(ORTOVA_X86_KERNELS)
  void RectifyAvx2(const Frame& frame, const ProjectiveMap& map,
                   const Planes& planes) const noexcept;
  void RectifyAvx512(const Frame& frame, const ProjectiveMap& map,
                     const Planes& planes) const noexcept;
#endif
#if defined(ORTOVA_ARM_KERNELS)
  // With BilinearTableNeon, only where NeonSuits said yes.
  void RectifyNeon(const Frame& frame, const ProjectiveMap& map,
                   const Planes& planes) const noexcept;
#endif

 private:
  Outcome Build(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                Interpolation mode, Allocation allocation, bool scalar) noexcept;
  enum class Kernel { kPlain, kAvx2, kAvx512, kNeon };
  void Rectify(const Frame& frame, const ProjectiveMap& map, const Planes& planes,
               Kernel kernel) const noexcept;

  void* storage_ = nullptr;
  size_t capacity_ = 0;
  bool built_ = false;
  bool affine_ = false;
  Interpolation mode_ = Interpolation::kBilinear;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t groupsPerRow_ = 0;
  bool anyFromMapping_ = false;  // a bilinear group is read through the mapping
};

}  // namespace ortova
