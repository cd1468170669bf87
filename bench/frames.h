// SPDX-License-Identifier: MIT
// Deterministic sensor frames for the export benchmarks: a finger on a dark
// background in the 1600 x 1200 mosaic, as a reference frame and a probe
// taken a moment later.  A finger matters for the timings: its long runs of
// similar levels are what slow a histogram down, and the measurement regions
// see the colours a capture application sees.  The measurement planes are
// the ones the comparison pass of these frames rectifies.
#ifndef TARNEL_BENCH_FRAMES_H
#define TARNEL_BENCH_FRAMES_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "export_cases.h"
#include "tarnel.h"

namespace tarnel_bench {

constexpr int32_t kFrameWidth = 1600;
constexpr int32_t kFrameHeight = 1200;
constexpr std::size_t kFrameBytes = static_cast<std::size_t>(kFrameWidth) * kFrameHeight;
constexpr int32_t kCentreX = 674;  // the default finger centre
constexpr int32_t kCentreY = 468;

using Frame = std::vector<uint8_t>;

namespace frames_detail {

// splitmix64: fixed noise that does not depend on the standard library's engines.
inline uint64_t Mix(uint64_t v) {
  v += 0x9E3779B97F4A7C15ull;
  v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
  v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
  return v ^ (v >> 31);
}

inline double SmoothStep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// probe: the finger moved by a pixel and blood filled its lower part, which
// takes blue light away and gives some red.
inline Frame Render(bool probe) {
  constexpr double kTwoPi = 6.283185307179586;
  const double shiftX = probe ? 1.0 : 0.0, shiftY = probe ? -1.0 : 0.0;
  const uint64_t noiseStream = probe ? 2 : 1;
  Frame frame(kFrameBytes);
  for (int32_t y = 0; y < kFrameHeight; ++y) {
    for (int32_t x = 0; x < kFrameWidth; ++x) {
      const double px = x - shiftX, py = y - shiftY;
      const double ox = (px - kCentreX) / 295.0, oy = (py - kCentreY - 110.0) / 520.0;
      const double outline = ox * ox + oy * oy;
      const double inside = 1.0 - SmoothStep(0.88, 1.0, outline);
      const double dx = px - kCentreX - 6.0, dy = py - kCentreY + 4.0;
      const double radius = std::sqrt(dx * dx + 0.7 * dy * dy) + 4.0 * std::sin(0.021 * px) +
                            4.0 * std::cos(0.017 * py);
      const double ridge = 0.5 + 0.5 * std::cos(kTwoPi * radius / 9.3);
      const double light = 0.72 + 0.28 * (1.0 - std::min(outline, 1.0));
      const double reflect = inside * light * (0.6 + 0.4 * ridge);
      const double blood = probe ? SmoothStep(kCentreY + 55.0, kCentreY + 88.0, py) : 0.0;

      // Green at (even, even) and (odd, odd), red at (even row, odd column),
      // blue at (odd row, even column).
      const bool evenRow = y % 2 == 0, evenColumn = x % 2 == 0;
      double level = 9.0;
      if (evenRow == evenColumn) {
        level += reflect * 140.0 * (1.0 - 0.3 * blood);
      } else if (evenRow) {
        level += reflect * 205.0 * (1.0 + 0.15 * blood);
      } else {
        level += reflect * 118.0 * (1.0 - 0.88 * blood);
      }
      const uint64_t bits = Mix(Mix(noiseStream) ^ (static_cast<uint64_t>(y) << 32 |
                                                    static_cast<uint64_t>(x)));
      const double noise = (static_cast<double>(bits >> 11) * 0x1p-53 - 0.5) * 6.0;
      frame[static_cast<std::size_t>(y) * kFrameWidth + static_cast<std::size_t>(x)] =
          static_cast<uint8_t>(std::clamp(std::lround(level + noise), 0L, 255L));
    }
  }
  return frame;
}

}  // namespace frames_detail

inline const Frame& ReferenceFrame() {
  static const Frame frame = frames_detail::Render(false);
  return frame;
}

inline const Frame& ProbeFrame() {
  static const Frame frame = frames_detail::Render(true);
  return frame;
}

// The planes the comparison pass measures the lower region's contrast on:
// the reference's blue plane, the probe's blue and red planes.
struct LowerRegionPlanes {
  std::vector<uint8_t> referenceBlue, blue, red;
  bool valid = false;
};

inline const LowerRegionPlanes& MeasuredPlanes() {
  static const LowerRegionPlanes planes = [] {
    LowerRegionPlanes p;
    AntiFakeContext* ctx = AntiFake_Init(kCentreX, kCentreY);
    if (ctx == nullptr || ctx->regionRect[2].width * ctx->regionRect[2].height != kPlaneSamples ||
        AntiFake_SetImage(ctx, ReferenceFrame().data(), kFrameWidth, kFrameHeight, 1) != 1 ||
        AntiFake_SetImage(ctx, ProbeFrame().data(), kFrameWidth, kFrameHeight, 0) != 1) {
      AntiFake_Free(ctx);
      return p;
    }
    // After a pass the work planes hold the last region's colours.
    p.referenceBlue.assign(ctx->refBluePlanes[2], ctx->refBluePlanes[2] + kPlaneSamples);
    p.blue.assign(ctx->workPlanes[2], ctx->workPlanes[2] + kPlaneSamples);
    p.red.assign(ctx->workPlanes[0], ctx->workPlanes[0] + kPlaneSamples);
    p.valid = true;
    AntiFake_Free(ctx);
    return p;
  }();
  return planes;
}

}  // namespace tarnel_bench

#endif  // TARNEL_BENCH_FRAMES_H
