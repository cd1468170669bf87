// SPDX-License-Identifier: MIT
// The vector kernel of the row-pair sums, written once for every vector
// width.  raw_block_rows_x86.cpp includes it once per instruction set, in a
// namespace of its own that first defines `Ops`, the vector operations:
//   V                 the vector type, kBytes bytes wide
//   Zero(), Words(w)  all lanes 0, or every 16-bit lane w
//   Load(p)           kBytes bytes from anywhere
//   And, Add16, Add32, Add64, MulAdd16 (madd_epi16), High8 (each 16-bit
//   lane shifted right by 8)
//   Widen(v)          32-bit lanes added pairwise into 64-bit lanes
//   Total(v)          the sum of the 64-bit lanes
// (no include guard: it is meant to be included more than once)

// Both widths count the pixels of a vector in 16-bit lanes, one lane per
// even and one per odd offset, and their squares in 32-bit lanes.  A 16-bit
// lane takes 128 pixels of at most 255 before it would pass 2^15 (the
// widening multiply-add reads it as signed); the squares reach at most
// 128 x 4 x 255^2 per 32-bit lane by then.
constexpr size_t kVectorsPerFlush = 128;

// Adds the first Ops::kBytes x vectors pixels of a row to the 64-bit lanes
// of even, odd and squares.
template <typename Ops>
void AddVectors(const uint8_t* row, size_t vectors, typename Ops::V* even, typename Ops::V* odd,
                typename Ops::V* squares) noexcept {
  using V = typename Ops::V;
  const V lowBytes = Ops::Words(0x00FF);
  const V ones = Ops::Words(1);
  size_t v = 0;
  while (v < vectors) {
    const size_t end = vectors - v < kVectorsPerFlush ? vectors : v + kVectorsPerFlush;
    V e16 = Ops::Zero();
    V o16 = Ops::Zero();
    V sq32 = Ops::Zero();
    // Two vectors a step: the loop's own instructions are a fair part of a
    // one-vector step.
    for (; v + 2 <= end; v += 2) {
      const V p = Ops::Load(row + Ops::kBytes * v);
      const V q = Ops::Load(row + Ops::kBytes * (v + 1));
      const V pe = Ops::And(p, lowBytes);
      const V po = Ops::High8(p);
      const V qe = Ops::And(q, lowBytes);
      const V qo = Ops::High8(q);
      e16 = Ops::Add16(e16, Ops::Add16(pe, qe));
      o16 = Ops::Add16(o16, Ops::Add16(po, qo));
      const V pSquares = Ops::Add32(Ops::MulAdd16(pe, pe), Ops::MulAdd16(po, po));
      const V qSquares = Ops::Add32(Ops::MulAdd16(qe, qe), Ops::MulAdd16(qo, qo));
      sq32 = Ops::Add32(sq32, Ops::Add32(pSquares, qSquares));
    }
    if (v < end) {
      const V p = Ops::Load(row + Ops::kBytes * v);
      const V e = Ops::And(p, lowBytes);
      const V o = Ops::High8(p);
      e16 = Ops::Add16(e16, e);
      o16 = Ops::Add16(o16, o);
      sq32 = Ops::Add32(sq32, Ops::Add32(Ops::MulAdd16(e, e), Ops::MulAdd16(o, o)));
      ++v;
    }
    *even = Ops::Add64(*even, Ops::Widen(Ops::MulAdd16(e16, ones)));
    *odd = Ops::Add64(*odd, Ops::Widen(Ops::MulAdd16(o16, ones)));
    *squares = Ops::Add64(*squares, Ops::Widen(sq32));
  }
}

// SumRowPairsPlain's sums: whole vectors through the lanes, the rest of
// each row pixel by pixel.  Inlined into its one caller, the entry point of
// its width.
template <typename Ops>
[[gnu::always_inline]] inline PairSums SumRowPairsBy(const uint8_t* top, ptrdiff_t step,
                                                     size_t count, int32_t pairs) noexcept {
  using V = typename Ops::V;
  const size_t vectors = count / Ops::kBytes;
  V greenRed = Ops::Zero(), red = Ops::Zero(), blue = Ops::Zero(), greenBlue = Ops::Zero(),
    squares = Ops::Zero();
  RowTotals even{0, 0, 0};
  RowTotals odd{0, 0, 0};
  for (int32_t k = 0; k < pairs; ++k, top += 2 * step) {
    AddVectors<Ops>(top, vectors, &greenRed, &red, &squares);
    AddVectors<Ops>(top + step, vectors, &blue, &greenBlue, &squares);
    AddPixels(top, Ops::kBytes * vectors, count, &even);
    AddPixels(top + step, Ops::kBytes * vectors, count, &odd);
  }
  PairSums s{Ops::Total(greenRed), Ops::Total(red), Ops::Total(blue), Ops::Total(greenBlue),
             Ops::Total(squares)};
  AddToPair(even, odd, &s);
  return s;
}
