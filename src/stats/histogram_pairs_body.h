// SPDX-License-Identifier: MIT
// The pair-table count, written once for every vector width.
// histogram_count_x86.cpp includes it once per instruction set, in a namespace of
// its own that first defines `Ops`:
//   kBytes          the width of a run test, a multiple of 16
//   AllEqual(p)     whether p[0 .. kBytes - 1] all hold p[0]
//   EqualPairs(p)   how many of the kBytes / 2 pairs of p[0 .. kBytes - 1]
//                   equal the pair after them (p + 2 ... p + kBytes + 1 is
//                   read), each counted twice
// (no include guard: it is meant to be included more than once)
//
// Each row's samples are taken two at a time; the two bytes, read as one
// little-endian 16-bit word, index a table of 65,536 byte counters, one for
// each ordered pair of levels.  One increment thus counts two samples, and
// the counts of a level are the sums of its row and of its column of the
// table.  A counter that wraps to 0 has counted 256 pairs, which go to the
// single counts of both levels at once.  A run of kBytes equal samples is
// counted by one addition; a row's last odd sample goes to the single counts.
// Every sum is modulo 2^32, as the other kernels' counts are.
//
// Where a row repeats its pairs (runs of equal levels that are shorter than
// a vector, or broken), one pair counter would take increment after
// increment, each waiting on the last: such a row goes to eight tables of
// single counts instead, the way CountRegionWide counts.

namespace detail {

// The table's 65,536 counters, folded into the single counts: a row of the
// table holds the pairs whose second level is the row, a column those whose
// first level is the column.
inline void FoldPairs(const uint8_t* pairs, uint32_t* singles) noexcept {
  // A column sums at most 256 counters of at most 255: 16 bits suffice.
  alignas(64) uint16_t firsts[kLevels] = {};
  for (int second = 0; second < kLevels; ++second) {
    const uint8_t* row = pairs + second * kLevels;
    uint32_t rowSum = 0;
    for (int first = 0; first < kLevels; ++first) {
      firsts[first] = static_cast<uint16_t>(firsts[first] + row[first]);
      rowSum += row[first];
    }
    singles[second] += rowSum;
  }
  for (int level = 0; level < kLevels; ++level) singles[level] += firsts[level];
}

// A pair counter that wrapped to 0 after 256 pairs: they go to the single
// counts of its two levels.
[[gnu::cold, gnu::noinline]] inline void CarryPairs(const uint8_t* entry, const uint8_t* pairs,
                                                    uint32_t* singles) noexcept {
  const auto index = static_cast<size_t>(entry - pairs);
  singles[index & 0xFF] += 256;
  singles[index >> 8] += 256;
}

// Counts the pair whose levels are the two bytes of `index` (0 ... 65,535).
[[gnu::always_inline]] inline void CountPair(uint64_t index, uint8_t* pairs,
                                             uint32_t* singles) noexcept {
  uint8_t* entry = pairs + index;
  if (__builtin_expect(++*entry == 0, 0)) CarryPairs(entry, pairs, singles);
}

[[gnu::always_inline]] inline uint64_t Load64(const uint8_t* p) noexcept {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Sixteen samples, eight pairs, from two 64-bit loads.
[[gnu::always_inline]] inline void CountSixteen(const uint8_t* p, uint8_t* pairs,
                                                uint32_t* singles) noexcept {
  uint64_t a = Load64(p), b = Load64(p + 8);
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k, a >>= 16, b >>= 16) {
    CountPair(a & 0xFFFF, pairs, singles);
    CountPair(b & 0xFFFF, pairs, singles);
  }
}

// Eight tables fed from two 64-bit loads per 16 samples, the two words
// taking turns, so that neighbouring increments never share a table (as in
// CountRegionWide).
[[gnu::always_inline]] inline void CountSixteenSingly(const uint8_t* p,
                                                      uint32_t (*tables)[kLevels]) noexcept {
  const uint64_t a = Load64(p), b = Load64(p + 8);
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    ++tables[(2 * k) % 8][(a >> (8 * k)) & 0xFF];
    ++tables[(2 * k + 1) % 8][(b >> (8 * k)) & 0xFF];
  }
}

// Whether more than one pair in eight of the row's first width - 2 samples
// equals the next pair.
inline bool RepeatsPairs(const uint8_t* row, size_t width) noexcept {
  size_t equal = 0, c = 0;
  for (; width - c >= Ops::kBytes + 2; c += Ops::kBytes) equal += Ops::EqualPairs(row + c);
  // equal counts each pair twice; c / 2 pairs were compared.
  return equal * 8 > c;
}

}  // namespace detail

inline void CountPairsBy(const uint8_t* image, int32_t rowStep, const core::Region& region,
                         int32_t* counts) noexcept {
  std::memset(counts, 0, sizeof(int32_t) * kLevels);
  if (region.width <= 0 || region.height <= 0) return;
  alignas(64) uint8_t pairs[kLevels * kLevels];
  std::memset(pairs, 0, sizeof pairs);
  uint32_t singles[kLevels] = {};
  const auto width = static_cast<size_t>(region.width);
  // core::PixelOffset's arithmetic, spelled here so that no inline function
  // of the baseline code is compiled for this file's instruction set.
  const uint8_t* row =
      image + static_cast<ptrdiff_t>(region.y) * rowStep + static_cast<ptrdiff_t>(region.x);
  alignas(64) uint32_t tables[8][kLevels] = {};
  for (int32_t r = 0; r < region.height; ++r, row += rowStep) {
    size_t c = 0;
    const bool repeats = width >= 2 * Ops::kBytes && detail::RepeatsPairs(row, width);
    for (; width - c >= Ops::kBytes; c += Ops::kBytes) {
      const uint8_t* p = row + c;
      if (Ops::AllEqual(p)) {
        singles[p[0]] += Ops::kBytes;
      } else if (repeats) {
        for (size_t k = 0; k < Ops::kBytes; k += 16) detail::CountSixteenSingly(p + k, tables);
      } else {
        for (size_t k = 0; k < Ops::kBytes; k += 16) detail::CountSixteen(p + k, pairs, singles);
      }
    }
    for (; width - c >= 2; c += 2) {
      detail::CountPair(static_cast<uint32_t>(row[c]) | static_cast<uint32_t>(row[c + 1]) << 8,
                        pairs, singles);
    }
    if (c < width) ++singles[row[c]];
  }
  detail::FoldPairs(pairs, singles);
  for (int level = 0; level < kLevels; ++level) {
    uint32_t sum = singles[level];
    for (const uint32_t* table : tables) sum += table[level];
    counts[level] = static_cast<int32_t>(sum);
  }
}
