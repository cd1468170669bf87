// SPDX-License-Identifier: MIT
// The constants tarnel.h publishes describe what the functions do: a caller
// that places lines and windows, recovers the centre or decodes a verdict
// with them gets the library's own answers.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "antifake/verdict.h"
#include "ortova_double.h"
#include "tarnel.h"

namespace {

using tarnel::test::OrtovaCall;
using tarnel::test::OrtovaDouble;

// The array sizes come from the published counts, so a list macro with more entries than its count
// does not compile, while a shorter one would leave zeros at its end.
constexpr TarnelPoint kScanLineOffsets[TARNEL_SCAN_LINE_COUNT] = TARNEL_SCAN_LINE_OFFSETS;
constexpr int32_t kScanLineLengths[TARNEL_SCAN_LINE_COUNT] = TARNEL_SCAN_LINE_LENGTHS;
// Nonzero means the line runs along x, zero along y; HeaderLines turns the numbers into the bool
// of Line.
constexpr int32_t kScanLineHorizontal[TARNEL_SCAN_LINE_COUNT] = TARNEL_SCAN_LINE_HORIZONTAL;
constexpr TarnelPoint kCentreLineOffsets[TARNEL_CENTRE_LINE_COUNT] = TARNEL_CENTRE_LINE_OFFSETS;

// Owns one library context for a scope. The destructor also runs when a failed ASSERT returns from
// the test early, and copying is deleted because two owners would free the same pointer twice.
struct Context {
  explicit Context(int32_t x, int32_t y) : p(AntiFake_Init(x, y)) {}
  ~Context() { AntiFake_Free(p); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  AntiFakeContext* p;
};

// Both limits belong to the accepted range. A value outside it is replaced by the default, not
// clamped to the nearer limit.
int32_t Validated(int32_t v, int32_t fallback) {
  return v >= TARNEL_CENTRE_MIN && v <= TARNEL_CENTRE_MAX ? v : fallback;
}

// Predicts each start from the published range, defaults and offsets, then compares it with what
// AntiFake_Init stored. The requests include values far outside the range, INT_MIN and INT_MAX,
// where adding an offset before the range test could overflow.
TEST(PublishedConstants, LineStartsAreTheCentrePlusTheOffsets) {
  OrtovaDouble::Reset();
  const TarnelPoint requested[] = {{674, 468},  {300, 1200},        {1200, 300},
                                   {299, 1201}, {INT_MIN, INT_MAX}, {800, 0}};
  for (const TarnelPoint& r : requested) {
    Context ctx(r.x, r.y);
    ASSERT_NE(ctx.p, nullptr);
    // x and y are validated apart, so replacing one coordinate by its default leaves the other as
    // requested.
    const TarnelPoint centre = {Validated(r.x, TARNEL_DEFAULT_CENTRE_X),
                                Validated(r.y, TARNEL_DEFAULT_CENTRE_Y)};
    for (int k = 0; k < TARNEL_SCAN_LINE_COUNT; ++k) {
      EXPECT_EQ(ctx.p->scanLineStart[k].x, centre.x + kScanLineOffsets[k].x) << r.x << " " << k;
      EXPECT_EQ(ctx.p->scanLineStart[k].y, centre.y + kScanLineOffsets[k].y) << r.y << " " << k;
    }
    for (int k = 0; k < TARNEL_CENTRE_LINE_COUNT; ++k) {
      EXPECT_EQ(ctx.p->centreLineStart[k].x, centre.x + kCentreLineOffsets[k].x) << k;
      EXPECT_EQ(ctx.p->centreLineStart[k].y, centre.y + kCentreLineOffsets[k].y) << k;
    }
    // These are compared with no tolerance: the macro must be the very value the context starts
    // with.
    EXPECT_EQ(ctx.p->rotationAngle, TARNEL_ROTATION_ANGLE);
    EXPECT_EQ(ctx.p->peakStartLevel, TARNEL_PEAK_START_LEVEL);
    EXPECT_EQ(ctx.p->redSubtractDivisor, TARNEL_RED_SUBTRACT_DIVISOR);
  }
}

// One line as the context stores it. The start and length are not rounded yet; Along does that
// where a pixel position is needed.
struct Line {
  TarnelPoint start;
  int32_t length;
  bool horizontal;
};

// The context's lines as the header describes them: scan lines, then the
// upper and lower centre lines.
std::vector<Line> HeaderLines(const AntiFakeContext& context) {
  // The order matters to callers: the quality test finds the upper centre line at index
  // TARNEL_SCAN_LINE_COUNT and the lower one right after it.
  std::vector<Line> lines;
  for (int k = 0; k < TARNEL_SCAN_LINE_COUNT; ++k) {
    lines.push_back({context.scanLineStart[k], kScanLineLengths[k], kScanLineHorizontal[k] != 0});
  }
  for (int k = 0; k < TARNEL_CENTRE_LINE_COUNT; ++k) {
    lines.push_back({context.centreLineStart[k], TARNEL_CENTRE_LINE_LENGTH, true});
  }
  return lines;
}

using Frame = std::vector<uint8_t>;

// Rows are stored one after the other, so a step in y is TARNEL_FRAME_WIDTH bytes. The point must
// lie inside the frame: a negative coordinate would become a huge index through the cast.
uint8_t& At(Frame& frame, TarnelPoint p) {
  return frame[static_cast<size_t>(p.y) * TARNEL_FRAME_WIDTH + static_cast<size_t>(p.x)];
}

// The frame point `samples` samples along a line from its start (start and
// length round toward zero to even; every second pixel is a sample).
TarnelPoint Along(const Line& line, int32_t samples) {
  // Integer division drops the fraction toward zero, so 675 becomes 674 and -3 becomes -2. Sample
  // 5 then lies 10 pixels from the rounded start.
  const TarnelPoint start = {line.start.x / 2 * 2, line.start.y / 2 * 2};
  const int32_t step = 2 * samples;
  return line.horizontal ? TarnelPoint{start.x + step, start.y}
                         : TarnelPoint{start.x, start.y + step};
}

// Frames in which a wrong length, direction or cap changes a score: a bright
// pixel on each line's last sample (a shorter or turned line misses it), one
// on the first pixel past each line's end (a longer line meets it), and
// noise whose spread exceeds both caps.
std::vector<Frame> DiscriminatingFrames(const std::vector<Line>& lines) {
  const size_t size = static_cast<size_t>(TARNEL_FRAME_WIDTH) * TARNEL_FRAME_HEIGHT;
  Frame last(size, 0);
  Frame past(size, 0);
  for (const Line& line : lines) {
    // A length of 100 has samples 0 to 49, so the last one is 98 pixels from the start and the
    // first pixel past the end is at 100. An odd length of 101 gives the same two points, because
    // the halving drops the remainder.
    At(last, Along(line, line.length / 2 - 1)) = 255;
    At(past, Along(line, line.length / 2)) = 255;
  }
  Frame noise(size);
  // The fixed seed gives the same noise on each run, with the unsigned product wrapping modulo
  // 2^32. The top bit picks black or white because the low bits of such a generator repeat after
  // short periods.
  uint32_t state = 12345;
  for (uint8_t& v : noise) {
    state = state * 1664525u + 1013904223u;
    v = (state >> 31) != 0 ? 255 : 0;
  }
  return {last, past, noise};
}

// The cap is a parameter so that the same line can be scored under its published cap and under one
// of 1000, which shows whether the published cap takes effect.
int32_t Score(const Frame& frame, const Line& line, int32_t cap) {
  return ComputeFingerImageScore(frame.data(), TARNEL_FRAME_WIDTH, TARNEL_FRAME_HEIGHT,
                                 line.start.x, line.start.y, line.length, line.horizontal ? 1 : 0,
                                 cap);
}

TEST(PublishedConstants, QualityScoresAreTheLinesOfTheHeader) {
  OrtovaDouble::Reset();
  Context ctx(TARNEL_DEFAULT_CENTRE_X, TARNEL_DEFAULT_CENTRE_Y);
  ASSERT_NE(ctx.p, nullptr);
  const std::vector<Line> lines = HeaderLines(*ctx.p);
  const std::vector<Frame> frames = DiscriminatingFrames(lines);
  for (size_t f = 0; f < frames.size(); ++f) {
    const Frame& frame = frames[f];
    int32_t mainSum = 0;
    for (int k = 0; k < TARNEL_SCAN_LINE_COUNT; ++k) {
      // Each line is capped before it is added. Capping the sum instead would give another total
      // on the noise frame.
      mainSum += Score(frame, lines[static_cast<size_t>(k)], TARNEL_SCAN_LINE_CAP);
    }
    EXPECT_EQ(ComputeMainFIQ(ctx.p, frame.data(), TARNEL_FRAME_WIDTH, TARNEL_FRAME_HEIGHT), mainSum)
        << "frame " << f;
    EXPECT_LE(mainSum, TARNEL_MAIN_FIQ_MAX);

    // The presets differ from a score of 0, so an output that the call left alone would not pass
    // for a dark line.
    int32_t upper = -1, middle = -1, lower = -1;
    ASSERT_EQ(ComputeFingerCenterFIQ(ctx.p, frame.data(), TARNEL_FRAME_WIDTH, TARNEL_FRAME_HEIGHT,
                                     &upper, &middle, &lower),
              1);
    const Line& upperLine = lines[TARNEL_SCAN_LINE_COUNT];
    const Line& lowerLine = lines[TARNEL_SCAN_LINE_COUNT + 1];
    EXPECT_EQ(upper, Score(frame, upperLine, TARNEL_CENTRE_LINE_CAP)) << "frame " << f;
    EXPECT_EQ(lower, Score(frame, lowerLine, TARNEL_CENTRE_LINE_CAP)) << "frame " << f;
  }
  // The frames discriminate: every line sees its last sample's spike, and
  // noise is capped.
  for (const Line& line : lines) {
    EXPECT_GT(Score(frames[0], line, 1000), 0);
    // Without this check, noise too weak to reach the cap would let a wrong cap constant go
    // unnoticed.
    EXPECT_GT(Score(frames[2], line, 1000), TARNEL_CENTRE_LINE_CAP);
  }
}

TEST(PublishedConstants, WindowMacrosGiveTheSampledPoints) {
  const std::pair<int32_t, int32_t> targets[] = {{250, 250}, {103, 90}, {0, -5}, {7, 1001}};
  for (const auto& [width, height] : targets) {
    OrtovaDouble& d = OrtovaDouble::Reset();
    ortova_rectifier handle{1};
    const uint8_t frame[4] = {};
    // The pixels do not matter here. The test reads which points are requested from the rectifier,
    // and the double records them as the first two arguments of its calls.
    ComputeMainFIQEx(&handle, frame, 2, 2, width, height, nullptr);
    std::vector<std::pair<int64_t, int64_t>> expected;
    for (int k = 0; k < TARNEL_WINDOW_COUNT; ++k) {
      EXPECT_EQ(TARNEL_WINDOW_WIDTH(k) * TARNEL_WINDOW_HEIGHT(k), TARNEL_WINDOW_SAMPLES);
      for (int32_t y = 0; y < TARNEL_WINDOW_HEIGHT(k); ++y) {
        for (int32_t x = 0; x < TARNEL_WINDOW_WIDTH(k); ++x) {
          // Points are expected window by window, row by row, with x running fastest. Comparing
          // whole vectors checks the order and number of requests as well as their positions.
          expected.emplace_back(TARNEL_WINDOW_X(k, width) + x, TARNEL_WINDOW_Y(k, height) + y);
        }
      }
    }
    std::vector<std::pair<int64_t, int64_t>> recorded;
    for (const OrtovaCall& c : d.calls) recorded.emplace_back(c.args.at(0), c.args.at(1));
    EXPECT_EQ(recorded, expected) << width << " x " << height;
  }
}

TEST(PublishedConstants, VerdictBitsDecodeTheCode) {
  // The flags are what a caller should decode from the code. For contrasts 1, 20, 0 the lower
  // region passes and the middle one does not, so only the lower bit is set and the code is not
  // the accepted one.
  struct Case {
    float contrast[3];  // upper, middle, lower
    bool lowerPassed, middlePassed;
  };
  const Case cases[] = {{{1.0f, 1.0f, 0.0f}, true, true},
                        {{1.0f, 1.0f, 1.0f}, false, true},
                        {{1.0f, 20.0f, 0.0f}, true, false},
                        {{1.0f, 0.0f, 1.0f}, false, false}};
  ThresholdSet set0{};
  {
    OrtovaDouble::Reset();
    Context ctx(TARNEL_DEFAULT_CENTRE_X, TARNEL_DEFAULT_CENTRE_Y);
    int32_t code = 0;
    ASSERT_EQ(AntiFake_GetStatus(ctx.p, &code, 0), 1);
    // The set is copied out while the context lives, since the context is freed at the end of this
    // block and the cases below still need the thresholds.
    set0 = ctx.p->thresholds;
    EXPECT_EQ(AntiFake_GetStatus(ctx.p, &code, TARNEL_THRESHOLD_SET_COUNT - 1), 1);
    // The count itself is the first index refused, which fixes it as a count and not as the
    // highest index.
    EXPECT_EQ(AntiFake_GetStatus(ctx.p, &code, TARNEL_THRESHOLD_SET_COUNT), 0);
  }
  for (const Case& c : cases) {
    // Calling the verdict function directly lets the cases choose contrasts freely, with no images
    // that would have to produce them.
    const int32_t code = tarnel::antifake::VerdictCode(c.contrast, set0);
    const uint32_t bits = static_cast<uint32_t>(code);
    EXPECT_EQ((bits & TARNEL_VERDICT_FIXED_BITS), TARNEL_VERDICT_FIXED_BITS);
    EXPECT_EQ((code & TARNEL_VERDICT_LOWER_PASSED) != 0, c.lowerPassed);
    EXPECT_EQ((code & TARNEL_VERDICT_MIDDLE_PASSED) != 0, c.middlePassed);
    EXPECT_EQ(code == TARNEL_VERDICT_ACCEPTED, c.lowerPassed && c.middlePassed);
  }
}

TEST(PublishedConstants, PeakStartRangeEndsAtItsMaximum) {
  int32_t histogram[TARNEL_HISTOGRAM_LEVELS] = {};
  // The only count sits one level above the highest permitted start, so the search has to look at
  // that level to find it.
  histogram[TARNEL_PEAK_START_MAX + 1] = 100;
  int32_t peak = -7;
  GetPeakFromHistogramWithFilter(histogram, TARNEL_PEAK_START_MAX, &peak);
  EXPECT_EQ(peak, TARNEL_PEAK_START_MAX + 1);
  // -7 is neither a level nor the -1 of a search without a result, so finding it afterwards proves
  // that the refused call wrote nothing.
  peak = -7;
  GetPeakFromHistogramWithFilter(histogram, TARNEL_PEAK_START_MAX + 1, &peak);
  EXPECT_EQ(peak, -7);
}

}  // namespace
