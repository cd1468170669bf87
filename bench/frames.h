// SPDX-License-Identifier: MIT
// Deterministic sensor frames for the export benchmarks: a finger on a dark
// background in the 1600 x 1200 mosaic, as a reference frame and a probe
// taken a moment later, and a family of frames for the whole-frame kernels.  A finger matters for the timings: its long runs of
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

// Uniform noise in -amplitude / 2 ... amplitude / 2 for sample (x, y) of a stream.
inline double SensorNoise(uint64_t stream, int32_t x, int32_t y, double amplitude) {
  const uint64_t bits =
      Mix(Mix(stream) ^ (static_cast<uint64_t>(y) << 32 | static_cast<uint64_t>(x)));
  return (static_cast<double>(bits >> 11) * 0x1p-53 - 0.5) * amplitude;
}

inline uint8_t Level(double level) {
  return static_cast<uint8_t>(std::clamp(std::lround(level), 0L, 255L));
}

// Mosaic gains of the finger frames: green, red (even row, odd column), blue.
inline double Gain(int32_t x, int32_t y, double green, double red, double blue) {
  const bool evenRow = y % 2 == 0, evenColumn = x % 2 == 0;
  return evenRow == evenColumn ? green : evenRow ? red : blue;
}

template <typename LevelAt>
Frame Fill(LevelAt levelAt) {
  Frame frame(kFrameBytes);
  for (int32_t y = 0; y < kFrameHeight; ++y) {
    for (int32_t x = 0; x < kFrameWidth; ++x) {
      frame[static_cast<std::size_t>(y) * kFrameWidth + static_cast<std::size_t>(x)] =
          levelAt(x, y);
    }
  }
  return frame;
}

// Every byte drawn at random: no two neighbours alike, the best case of one
// counter table.
inline Frame NoiseFrame() {
  return Fill([](int32_t x, int32_t y) {
    return static_cast<uint8_t>(Mix(Mix(3) ^ (static_cast<uint64_t>(y) << 32 |
                                              static_cast<uint64_t>(x))) >> 56);
  });
}

// A finger pressed over the whole sensor: ridges of the given pitch (pixels
// from one ridge to the next) about a core, curving as real ones do, under
// the mosaic's gains and a sensor noise of +-6 levels.
inline Frame RidgeFrame(double pitch, uint64_t stream) {
  constexpr double kTwoPi = 6.283185307179586;
  return Fill([pitch, stream](int32_t x, int32_t y) {
    const double dx = x - kCentreX, dy = y - kCentreY;
    const double radius = std::sqrt(dx * dx + 0.6 * dy * dy) + 6.0 * std::sin(0.013 * x) +
                          5.0 * std::cos(0.011 * y);
    const double ridge = 0.5 + 0.5 * std::cos(kTwoPi * radius / pitch);
    const double reflect = 0.35 + 0.65 * ridge;
    return Level(12.0 + reflect * Gain(x, y, 150.0, 190.0, 120.0) +
                 SensorNoise(stream, x, y, 12.0));
  });
}

// One level everywhere: every increment lands on the same counter.
inline Frame FlatFrame() {
  return Fill([](int32_t, int32_t) { return uint8_t{128}; });
}

// A finger under far too much light: the sensor clips the finger and about
// half of the background at 255; the rest of the background (236 ... 254)
// and a dimmer corner keep lower levels.
inline Frame SaturatedFrame() {
  const Frame finger = Render(false);
  Frame frame(kFrameBytes);
  for (std::size_t i = 0; i < kFrameBytes; ++i) frame[i] = Level(200.0 + 6.0 * finger[i]);
  for (int32_t y = kFrameHeight - 200; y < kFrameHeight; ++y) {
    for (int32_t x = 0; x < 300; ++x) {
      frame[static_cast<std::size_t>(y) * kFrameWidth + static_cast<std::size_t>(x)] =
          Level(200.0 + 0.1 * x + SensorNoise(4, x, y, 6.0));
    }
  }
  return frame;
}

// No light but the sensor's own: levels 2 ... 6 around a dark small finger
// (a child's, or one only touching) of dim ridges at a 7-pixel pitch.
inline Frame DarkFrame() {
  constexpr double kTwoPi = 6.283185307179586;
  return Fill([](int32_t x, int32_t y) {
    const double ox = (x - 820.0) / 110.0, oy = (y - 560.0) / 150.0;
    const double outline = ox * ox + oy * oy;
    const double inside = 1.0 - SmoothStep(0.85, 1.0, outline);
    const double ridge = 0.5 + 0.5 * std::cos(kTwoPi * std::sqrt(ox * ox * 12100.0 +
                                                                 oy * oy * 22500.0) / 7.0);
    return Level(4.0 + inside * (0.4 + 0.6 * ridge) * Gain(x, y, 40.0, 55.0, 30.0) +
                 SensorNoise(5, x, y, 5.0));
  });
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

// The frames the whole-frame kernels are timed on, each beside its peer: a
// histogram's speed depends on how often neighbouring samples share a level,
// and the family spans that from none (noise) to all (flat).  The benchmark
// frame (the probe) comes first under the key "frame".
struct FamilyFrame {
  const char* key;    // the last part of a case's name
  const char* label;  // for the table
  const Frame& (*frame)();
};

inline const Frame& NoiseFrame() {
  static const Frame frame = frames_detail::NoiseFrame();
  return frame;
}
inline const Frame& FineRidgeFrame() {
  static const Frame frame = frames_detail::RidgeFrame(6.0, 6);
  return frame;
}
inline const Frame& MediumRidgeFrame() {
  static const Frame frame = frames_detail::RidgeFrame(9.0, 7);
  return frame;
}
inline const Frame& CoarseRidgeFrame() {
  static const Frame frame = frames_detail::RidgeFrame(14.0, 8);
  return frame;
}
inline const Frame& FlatFrame() {
  static const Frame frame = frames_detail::FlatFrame();
  return frame;
}
inline const Frame& SaturatedFrame() {
  static const Frame frame = frames_detail::SaturatedFrame();
  return frame;
}
inline const Frame& DarkFrame() {
  static const Frame frame = frames_detail::DarkFrame();
  return frame;
}

inline constexpr FamilyFrame kFamily[] = {
    {"frame", "benchmark finger", ProbeFrame},
    {"noise", "noise", NoiseFrame},
    {"ridges6", "ridges, 6 px", FineRidgeFrame},
    {"ridges9", "ridges, 9 px", MediumRidgeFrame},
    {"ridges14", "ridges, 14 px", CoarseRidgeFrame},
    {"flat", "flat", FlatFrame},
    {"saturated", "saturated", SaturatedFrame},
    {"dark", "dark, small finger", DarkFrame},
};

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
