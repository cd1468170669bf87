// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <random>
#include <utility>
#include <vector>

#include "bayer/bayer.h"
#include "core/cpu_features.h"
#include "tarnel.h"

namespace {

using tarnel::core::Region;

// The numbered frame's pixels go no higher than 90 and this byte is 165, so a pixel of that frame
// copied to a place that should stay unwritten shows up as a change.
constexpr uint8_t kUntouched = 0xA5;

// The seed alone decides the bytes, since the standard fixes the sequence of mt19937, so a failure
// comes back with the same pixels on the next run.
std::vector<uint8_t> RandomPixels(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  std::mt19937 rng(seed);
  for (uint8_t& p : v) p = static_cast<uint8_t>(rng() & 0xFF);
  return v;
}

// The cast comes first so that the product is formed in size_t and not in int32_t. A negative side
// would turn into a huge count, so callers pass sides of 0 or more.
size_t Size(int32_t width, int32_t height) { return static_cast<size_t>(width) * height; }

// ---- SplitBayerData ---------------------------------------------------------

// P(r, c) = 16 r + c + 1 in a 10 x 6 frame: every pixel is distinct and non-zero.
std::vector<uint8_t> NumberedFrame() {
  // The highest value is 16 * 5 + 9 + 1 = 90, which fits in a byte. A row uses 10 of its 16
  // values, so rows do not overlap and a wrong byte tells which row and column it came from.
  std::vector<uint8_t> f(60);
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 10; ++c) f[static_cast<size_t>(r * 10 + c)] = static_cast<uint8_t>(16 * r + c + 1);
  }
  return f;
}

// The rounded region is looked at only for accepted cases; refused ones leave it empty.
struct SplitCase {
  const char* name;
  Region roi;
  bool accepted;
  Region rounded;
};

// The bounds are tested before rounding. With roiX 2 and roiWidth 9 the region ends at column 11
// of 10 and is refused, although the width rounded to 8 would end at 10 and fit. Position and size
// each round down to even, so {1, 1, 9, 5} becomes {0, 0, 8, 4}.
TEST(SplitBayerData, TestsTheRegionAsPassedThenRoundsIt) {
  const std::vector<uint8_t> frame = NumberedFrame();
  const SplitCase cases[] = {
      {"whole frame", {0, 0, 10, 6}, true, {0, 0, 10, 6}},
      {"roiX 3, roiWidth 7 copies columns 2 to 7", {3, 0, 7, 2}, true, {2, 0, 6, 2}},
      {"odd position and size", {1, 1, 9, 5}, true, {0, 0, 8, 4}},
      {"roiX 2, roiWidth 9 ends past the frame", {2, 0, 9, 2}, false, {}},
      {"roiX 1, roiWidth 10 ends past the frame", {1, 0, 10, 2}, false, {}},
      {"one row past the bottom", {0, 0, 10, 7}, false, {}},
      {"roiX -1", {-1, 0, 4, 2}, false, {}},
      {"roiY -1", {0, -1, 4, 2}, false, {}},
      {"end beyond the int32 range", {2147483647, 0, 2, 2}, false, {}},
      {"negative width", {4, 0, -2, 2}, false, {}},
      {"negative height", {0, 4, 2, -2}, false, {}},
      {"width 0", {0, 0, 0, 2}, true, {0, 0, 0, 2}},
      {"width 1", {0, 0, 1, 2}, true, {0, 0, 0, 2}},
      {"height 1", {0, 0, 4, 1}, true, {0, 0, 4, 0}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // This is the byte count of one plane, one byte per 2 x 2 cell. It is 0 for refused regions
    // and also for accepted ones that round to nothing, such as width 1, and both kinds must leave
    // the planes alone.
    const size_t n = c.accepted ? Size(c.rounded.width / 2, c.rounded.height / 2) : 0;
    // Exactly n bytes when something is written, so that ASan sees an
    // overrun; otherwise a few bytes that must stay as they are.
    const size_t bytes = n > 0 ? n : 4;
    std::vector<uint8_t> red(bytes, kUntouched), greenRed(bytes, kUntouched),
        greenBlue(bytes, kUntouched), blue(bytes, kUntouched);
    const std::vector<uint8_t> before = frame;
    SplitBayerData(frame.data(), 10, 6, c.roi.x, c.roi.y, c.roi.width, c.roi.height, red.data(),
                   greenRed.data(), greenBlue.data(), blue.data());
    EXPECT_EQ(frame, before);
    if (n == 0) {
      for (const auto* plane : {&red, &greenRed, &greenBlue, &blue}) {
        EXPECT_EQ(*plane, std::vector<uint8_t>(bytes, kUntouched));
      }
      continue;
    }
    const int32_t cellsWide = c.rounded.width / 2;
    for (int32_t k = 0; k < c.rounded.height / 2; ++k) {
      for (int32_t j = 0; j < cellsWide; ++j) {
        // These are the frame coordinates of the cell's top-left pixel. The planes are packed, so
        // the next row of cells starts cellsWide bytes further on, whatever the width of the
        // frame.
        const int r = c.rounded.y + 2 * k, col = c.rounded.x + 2 * j;
        const size_t i = static_cast<size_t>(k * cellsWide + j);
        // A cell holds green and red in its upper row, blue and green in its lower. For the
        // rounded region {2, 0, 6, 2} the first cell has r = 0 and col = 2, which gives red 4,
        // greenRed 3, greenBlue 20 and blue 19.
        EXPECT_EQ(red[i], 16 * r + col + 1 + 1) << k << "," << j;
        EXPECT_EQ(greenRed[i], 16 * r + col + 1) << k << "," << j;
        EXPECT_EQ(greenBlue[i], 16 * (r + 1) + col + 1 + 1) << k << "," << j;
        EXPECT_EQ(blue[i], 16 * (r + 1) + col + 1) << k << "," << j;
      }
    }
  }
}

TEST(SplitBayerData, TwoByTwoFrameGivesOneByteToEachPlane) {
  const uint8_t frame[4] = {10, 20, 30, 40};  // P(0,0) P(0,1) / P(1,0) P(1,1)
  uint8_t red = 0, greenRed = 0, greenBlue = 0, blue = 0;
  SplitBayerData(frame, 2, 2, 0, 0, 2, 2, &red, &greenRed, &greenBlue, &blue);
  EXPECT_EQ(red, 20);
  EXPECT_EQ(greenRed, 10);
  EXPECT_EQ(greenBlue, 40);
  EXPECT_EQ(blue, 30);
}

TEST(SplitBayerData, NullPointersAreRefusedBeforeAnyWrite) {
  const std::vector<uint8_t> frame = NumberedFrame();
  // Index 0 stands for the frame pointer, and 1 to 4 for the planes in argument order.
  for (int nullAt = 0; nullAt < 5; ++nullAt) {
    // A 10 x 6 frame has 5 x 3 = 15 cells, so the planes that do get a pointer could take a full
    // split. A null found only halfway through would leave written bytes behind.
    uint8_t planes[4][15];
    for (auto& p : planes) std::fill(std::begin(p), std::end(p), kUntouched);
    uint8_t* out[4];
    for (int i = 0; i < 4; ++i) out[i] = nullAt == i + 1 ? nullptr : planes[i];
    SplitBayerData(nullAt == 0 ? nullptr : frame.data(), 10, 6, 0, 0, 10, 6, out[0], out[1],
                   out[2], out[3]);
    for (const auto& p : planes) {
      for (uint8_t b : p) EXPECT_EQ(b, kUntouched) << "null at " << nullAt;
    }
  }
}

using SplitKernel = void (*)(const uint8_t*, int32_t, const Region&,
                             const tarnel::bayer::Planes&) noexcept;
using SmoothKernel = void (*)(uint8_t*, int32_t, int32_t) noexcept;

// Pairs a kernel with the label that failure messages print. Kernel is a function pointer type, so
// one template serves both splitting and smoothing.
template <typename Kernel>
struct Variant {
  const char* name;
  Kernel kernel;
};

// The variants this processor can run, each to match the plain loop: the
// dispatcher, and the x86 or ARM kernels where the build has them.
#if defined(TARNEL_X86_KERNELS)
#define TARNEL_VARIANTS(name) \
  Variants(&tarnel::bayer::name, &tarnel::bayer::name##Sse2, &tarnel::bayer::name##Avx2)
// The single Kernel parameter forces all three functions to share one signature. The AVX2 kernel
// is listed only after the processor check, because running its instructions on a processor
// without them would fault; its address is taken either way, so the build must contain it.
template <typename Kernel>
std::vector<Variant<Kernel>> Variants(Kernel dispatch, Kernel sse2, Kernel avx2) {
  std::vector<Variant<Kernel>> v = {{"dispatch", dispatch}, {"sse2", sse2}};
  if (tarnel::core::HasAvx2()) v.push_back({"avx2", avx2});
  return v;
}
#elif defined(TARNEL_ARM_KERNELS)
// The macro pastes the suffix onto the name, so a kernel is found by its spelling: SplitRegion
// needs a SplitRegionNeon beside it.
#define TARNEL_VARIANTS(name) Variants(&tarnel::bayer::name, &tarnel::bayer::name##Neon)
template <typename Kernel>
std::vector<Variant<Kernel>> Variants(Kernel dispatch, Kernel neon) {
  std::vector<Variant<Kernel>> v = {{"dispatch", dispatch}};
  if (tarnel::core::HasNeon()) v.push_back({"neon", neon});
  return v;
}
#else
// Without vector kernels the dispatcher is still compared with the plain loop.
#define TARNEL_VARIANTS(name) Variants(&tarnel::bayer::name)
template <typename Kernel>
std::vector<Variant<Kernel>> Variants(Kernel dispatch) {
  return {{"dispatch", dispatch}};
}
#endif

// The element type is deduced from the function addresses and must come out as exactly
// SplitKernel. Since C++17 noexcept is part of a function's type, so dropping it from one of the
// functions stops this from compiling.
std::vector<Variant<SplitKernel>> SplitVariants() { return TARNEL_VARIANTS(SplitRegion); }

// Offsets of a frame from a 32-byte boundary, so that the kernels' aligned
// stores start at every kind of place in a row.
constexpr size_t kMisalignments[] = {0, 1, 2, 3, 5, 16, 17, 30, 31};

// A copy of a frame `misalign` bytes past a 32-byte boundary, in an
// allocation that ends with its last pixel, so that ASan sees any read past it.
class MisalignedFrame {
 public:
  // The body calls data(), which needs base_ and misalign_ set already. The bytes before the first
  // pixel stay uninitialised and are not compared.
  MisalignedFrame(const std::vector<uint8_t>& pixels, size_t misalign)
      : misalign_(misalign),
        size_(pixels.size()),
        base_(static_cast<uint8_t*>(::operator new(misalign + pixels.size(), kAlignment))) {
    std::copy(pixels.begin(), pixels.end(), data());
  }
  // Memory from the aligned operator new must go back through the aligned delete with the same
  // alignment.
  ~MisalignedFrame() { ::operator delete(base_, kAlignment); }
  // The object owns base_, and a copy would free it a second time.
  MisalignedFrame(const MisalignedFrame&) = delete;
  MisalignedFrame& operator=(const MisalignedFrame&) = delete;

  uint8_t* data() { return base_ + misalign_; }
  // The braces pick the constructor that takes a range: pointers do not convert to uint8_t, so
  // they cannot be read as a list of two elements.
  std::vector<uint8_t> Pixels() const { return {base_ + misalign_, base_ + misalign_ + size_}; }

 private:
  static constexpr std::align_val_t kAlignment{32};
  size_t misalign_;
  size_t size_;
  uint8_t* base_;
};

TEST(BayerKernels, SplitMatchesThePlainLoop) {
  std::mt19937 rng(17);
  // Widths around whole steps of 16 and 32 cells.
  const struct {
    int32_t width, height;
  } frames[] = {{100, 20}, {130, 9}, {66, 6}, {1600, 1200}};
  for (const auto& fs : frames) {
    const std::vector<uint8_t> frame = RandomPixels(Size(fs.width, fs.height), 5);
    for (int trial = 0; trial < 60; ++trial) {
      // Trial 0 keeps the whole frame, including the odd height 9 of the second one; later trials
      // draw even positions and sizes.
      Region region{0, 0, fs.width, fs.height};
      if (trial > 0) {
        // Positions are drawn in cells and then doubled. For width 100 the draw is 0 to 49, so x
        // is at most 98, and the width drawn next is then 0 or 2. Regions can be empty but do not
        // leave the frame.
        region.x = 2 * static_cast<int32_t>(rng() % static_cast<uint32_t>(fs.width / 2));
        region.y = 2 * static_cast<int32_t>(rng() % static_cast<uint32_t>(fs.height / 2));
        region.width = 2 * static_cast<int32_t>(
                               rng() % static_cast<uint32_t>((fs.width - region.x) / 2 + 1));
        region.height = 2 * static_cast<int32_t>(
                                rng() % static_cast<uint32_t>((fs.height - region.y) / 2 + 1));
      }
      // Planes back to back from an odd offset: none is aligned.
      const size_t n = Size(region.width / 2, region.height / 2);
      // The extra byte in front gives the odd offset and also acts as a guard, since comparing
      // whole buffers shows a write just before the first plane. For an empty region it is the
      // only byte.
      std::vector<uint8_t> plain(4 * n + 1, kUntouched);
      tarnel::bayer::SplitRegionPlain(frame.data(), fs.width, region,
                                      {plain.data() + 1, plain.data() + 1 + n,
                                       plain.data() + 1 + 2 * n, plain.data() + 1 + 3 * n});
      for (const auto& v : SplitVariants()) {
        std::vector<uint8_t> fast(4 * n + 1, kUntouched);
        v.kernel(frame.data(), fs.width, region,
                 {fast.data() + 1, fast.data() + 1 + n, fast.data() + 1 + 2 * n,
                  fast.data() + 1 + 3 * n});
        ASSERT_EQ(fast, plain) << v.name << ", " << fs.width << " x " << fs.height
                               << ", region " << region.x << ", " << region.y << ", "
                               << region.width << " x " << region.height;
      }
    }
  }
}

// A caller that wants one plane may pass one scratch buffer for the other
// three: it ends with the last plane written per cell, as in the plain loop.
TEST(BayerKernels, SplitIntoOneSharedPlaneEndsAsThePlainLoop) {
  // A row has 75 cells, two steps of 32 and 11 over, so both the wide steps and the remainder have
  // to keep the order of writes.
  const int32_t width = 150, height = 6;
  const std::vector<uint8_t> frame = RandomPixels(Size(width, height), 21);
  const Region region{0, 0, width, height};
  const size_t n = Size(width / 2, height / 2);
  // Red and both greens go to the shared buffer while blue has its own, so blue also shows whether
  // the overlap disturbs a separate plane.
  std::vector<uint8_t> plainShared(n), plainBlue(n);
  tarnel::bayer::SplitRegionPlain(frame.data(), width, region,
                                  {plainShared.data(), plainShared.data(), plainShared.data(),
                                   plainBlue.data()});
  for (const auto& v : SplitVariants()) {
    std::vector<uint8_t> shared(n), blue(n);
    v.kernel(frame.data(), width, region,
             {shared.data(), shared.data(), shared.data(), blue.data()});
    EXPECT_EQ(shared, plainShared) << v.name;
    EXPECT_EQ(blue, plainBlue) << v.name;
  }
}

// ---- BayerSmoothWithGreenOnly ---------------------------------------------

bool IsGreen(int r, int c) { return (r % 2) == (c % 2); }

TEST(BayerSmoothWithGreenOnly, FourByFourFrameChangesTwoPixelsToTruncatedMeans) {
  // clang-format off
  std::vector<uint8_t> frame = {
       9,   1,   1,  13,
      17,   1,  70,   2,
     255,  33,   1,  44,
      50, 200,  60,  70,
  };
  // clang-format on
  std::vector<uint8_t> expected = frame;
  // The sum is 5. Averaging in pairs that round up, as the SSE2 byte average does, would give 1
  // and 2 and then 2, so a kernel built that way fails here.
  expected[1 * 4 + 2] = 1;    // (1 + 1 + 1 + 2) / 4
  // The sum is 457, more than a byte holds. Wrapped to 201 it would give 50.
  expected[2 * 4 + 1] = 114;  // (1 + 200 + 255 + 1) / 4
  BayerSmoothWithGreenOnly(frame.data(), 4, 4);
  EXPECT_EQ(frame, expected);
}

// Green pixels 100, red and blue 7: a changed pixel becomes 100.  A red or
// blue pixel changes exactly when its four neighbours lie inside the largest
// top-left part of the frame of even width and height.
TEST(BayerSmoothWithGreenOnly, ChangesExactlyThePixelsWithFourNeighboursInWholeCells) {
  const struct {
    int32_t width, height;
  } sizes[] = {{4, 4}, {5, 5}, {6, 6}, {7, 6}, {6, 7}, {8, 5}, {3, 8}, {8, 3}, {2, 2},
               {1, 9}, {20, 4}, {19, 5}, {21, 6}, {34, 8}, {35, 9}, {36, 4}, {100, 10}};
  for (const auto& s : sizes) {
    std::vector<uint8_t> frame(Size(s.width, s.height));
    for (int r = 0; r < s.height; ++r) {
      for (int c = 0; c < s.width; ++c) frame[static_cast<size_t>(r * s.width + c)] = IsGreen(r, c) ? 100 : 7;
    }
    // The frame is both input and output. The order of the updates does not matter, because the
    // four neighbours of a red or blue pixel are all green and green pixels are not written.
    BayerSmoothWithGreenOnly(frame.data(), s.width, s.height);
    const int evenW = s.width / 2 * 2, evenH = s.height / 2 * 2;
    for (int r = 0; r < s.height; ++r) {
      for (int c = 0; c < s.width; ++c) {
        // In the 5 x 5 frame evenW and evenH are 4, so only rows and columns 1 and 2 qualify.
        // Pixel (3, 2) has four neighbours in the frame, but the one below is in the incomplete
        // row 4, so it stays 7.
        const bool inside = r >= 1 && c >= 1 && r + 1 < evenH && c + 1 < evenW;
        const uint8_t want = IsGreen(r, c) || inside ? 100 : 7;
        EXPECT_EQ(frame[static_cast<size_t>(r * s.width + c)], want)
            << s.width << " x " << s.height << " at (" << r << ", " << c << ")";
      }
    }
  }
}

TEST(BayerSmoothWithGreenOnly, RefusedSizesAndNullFrameChangeNothing) {
  const std::vector<uint8_t> original = RandomPixels(64, 1);
  // The pair -8 x -8 multiplies to 64, just the size of the buffer, so checking the product alone
  // would let it through. Each side has to be tested by itself.
  const struct {
    int32_t width, height;
  } sizes[] = {{8, 3}, {8, 0}, {8, -4}, {3, 8}, {0, 8}, {-8, 8}, {-8, -8}};
  for (const auto& s : sizes) {
    std::vector<uint8_t> frame = original;
    BayerSmoothWithGreenOnly(frame.data(), s.width, s.height);
    EXPECT_EQ(frame, original) << s.width << " x " << s.height;
  }
  // There is no frame to compare here: the check is that the calls return without touching memory.
  BayerSmoothWithGreenOnly(nullptr, 1600, 1200);
  BayerSmoothWithGreenOnly(nullptr, 4, 4);
}

// Frame sizes for the smoothing kernels: every small size, and widths around
// whole steps of 8 and 16 targets or cells.
std::vector<std::pair<int32_t, int32_t>> SmoothSizes(int32_t minSide) {
  std::vector<std::pair<int32_t, int32_t>> sizes = {{1600, 1200}, {1601, 1199}};
  // The green kernels start at 4, the smallest side for which the tests above expect a change, and
  // the blue ones at 1, where a frame may hold no whole cell.
  for (int32_t w = minSide; w <= 40; ++w) {
    for (int32_t h = minSide; h <= 9; ++h) sizes.emplace_back(w, h);
  }
  for (const int32_t w :
       {62, 63, 64, 65, 66, 67, 68, 69, 70, 94, 95, 96, 97, 98, 99, 100, 129, 130}) {
    for (const int32_t h : {4, 5, 7}) sizes.emplace_back(w, h);
  }
  return sizes;
}

// Every variant of a smoothing kernel, on frames at every misalignment, gives
// the plain loop's bytes.
void ExpectSmoothingMatchesPlain(SmoothKernel plainKernel,
                                 const std::vector<Variant<SmoothKernel>>& variants,
                                 const std::vector<std::pair<int32_t, int32_t>>& sizes,
                                 uint32_t seedFactor) {
  for (const auto& [w, h] : sizes) {
    // The seed comes from the size alone, so a failing size gives the same pixels when run by
    // itself.
    const std::vector<uint8_t> original =
        RandomPixels(Size(w, h), static_cast<uint32_t>(w) * seedFactor + static_cast<uint32_t>(h));
    std::vector<uint8_t> plain = original;
    plainKernel(plain.data(), w, h);
    for (const auto& v : variants) {
      for (const size_t misalign : kMisalignments) {
        // The kernels work in place, so each variant and offset needs a fresh copy of the
        // original. The expected bytes are computed once, as they must not depend on where the
        // frame starts.
        MisalignedFrame fast(original, misalign);
        v.kernel(fast.data(), w, h);
        ASSERT_EQ(fast.Pixels(), plain) << v.name << ", " << w << " x " << h << ", misaligned by "
                                        << misalign;
      }
    }
  }
}

TEST(BayerKernels, SmoothGreenOnlyMatchesThePlainLoop) {
  ExpectSmoothingMatchesPlain(&tarnel::bayer::SmoothGreenOnlyPlain,
                              TARNEL_VARIANTS(SmoothGreenOnly),
                              SmoothSizes(4), 131);
}

// ---- BayerSmoothWithBlueOnly ----------------------------------------------

TEST(BayerSmoothWithBlueOnly, TwoByTwoFrameTakesItsBluePixel) {
  std::vector<uint8_t> frame = {10, 20, 30, 40};
  BayerSmoothWithBlueOnly(frame.data(), 2, 2);
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // several macro arguments.
  EXPECT_EQ(frame, (std::vector<uint8_t>{30, 30, 30, 30}));
}

TEST(BayerSmoothWithBlueOnly, FillsWholeCellsAndLeavesAnIncompleteRowOrColumn) {
  const struct {
    int32_t width, height;
  } sizes[] = {{2, 2}, {4, 6}, {5, 3}, {3, 5}, {1, 1}, {1, 4}, {4, 1}, {18, 4}, {33, 7}, {48, 2}};
  for (const auto& s : sizes) {
    const std::vector<uint8_t> original = RandomPixels(Size(s.width, s.height), 9);
    std::vector<uint8_t> frame = original;
    BayerSmoothWithBlueOnly(frame.data(), s.width, s.height);
    const int evenW = s.width / 2 * 2, evenH = s.height / 2 * 2;
    for (int r = 0; r < s.height; ++r) {
      for (int c = 0; c < s.width; ++c) {
        // Blue is the lower left pixel of a cell, on the odd row and the even column: (2, 3) takes
        // its value from (3, 2). In an incomplete last row this index can lie past the frame, as
        // for row 2 of the 5 x 3 one, where it is 15 or more of 15 bytes, so it may be used only
        // after the test for whole cells below.
        const size_t blue = static_cast<size_t>((r | 1) * s.width + (c & ~1));
        const uint8_t want = r < evenH && c < evenW ? original[blue]
                                                    : original[static_cast<size_t>(r * s.width + c)];
        EXPECT_EQ(frame[static_cast<size_t>(r * s.width + c)], want)
            << s.width << " x " << s.height << " at (" << r << ", " << c << ")";
      }
    }
  }
}

TEST(BayerSmoothWithBlueOnly, RefusedSizesAndNullFrameChangeNothing) {
  const std::vector<uint8_t> original = RandomPixels(16, 2);
  // As in the green test, the last pair has a positive product, 16, equal to the buffer's size.
  const struct {
    int32_t width, height;
  } sizes[] = {{4, 0}, {4, -2}, {0, 4}, {-4, 4}, {-4, -4}};
  for (const auto& s : sizes) {
    std::vector<uint8_t> frame = original;
    BayerSmoothWithBlueOnly(frame.data(), s.width, s.height);
    EXPECT_EQ(frame, original) << s.width << " x " << s.height;
  }
  BayerSmoothWithBlueOnly(nullptr, 1600, 1200);
}

TEST(BayerKernels, SmoothBlueOnlyMatchesThePlainLoop) {
  ExpectSmoothingMatchesPlain(&tarnel::bayer::SmoothBlueOnlyPlain,
                              TARNEL_VARIANTS(SmoothBlueOnly),
                              SmoothSizes(1), 7);
}

}  // namespace
