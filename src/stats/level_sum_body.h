// SPDX-License-Identifier: MIT
// The vector loop of the level sums, written once for every vector width.
// level_sum_x86.cpp includes it once per instruction set, in a namespace of
// its own that first defines `Ops`, the vector operations:
//   V               the vector type, kBytes bytes wide
//   Zero()          all lanes 0
//   Load(p)         kBytes bytes from anywhere
//   AddBytes(s, v)  s plus v's bytes summed eight at a time into its 64-bit
//                   lanes (psadbw against zero)
//   Total(s)        the sum of the 64-bit lanes
// (no include guard: it is meant to be included more than once)

// A 64-bit lane takes at most 8 x 255 a step, which no plane the library
// can be given makes wrap.
inline uint64_t SumLevelsBy(const uint8_t* samples, size_t n) noexcept {
  Ops::V sums = Ops::Zero();
  size_t i = 0;
  for (; n - i >= Ops::kBytes; i += Ops::kBytes) sums = Ops::AddBytes(sums, Ops::Load(samples + i));
  return Ops::Total(sums) + SumLevelsPlain(samples + i, n - i);
}
