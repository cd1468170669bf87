// SPDX-License-Identifier: MIT
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace tarnel_tool {
namespace {

// Draws a reference and a probe frame of one synthetic finger, sample by sample, from a seed.
// SynthesizePair fixes the finger's geometry once through ShapeFor and fills in two recipes that
// differ in displacement, noise stream and, for a live pair, the blood ramp; Render turns each
// recipe into mosaic samples. No state is kept between calls: each random value is a hash of the
// seed and fixed integers, so the integers 1 to 9 and the streams 100 and 200 must stay distinct.
constexpr double kTwoPi = 6.283185307179586;

// splitmix64: a fixed mixing function, so the frames do not depend on the
// standard library's random engines or distributions.
uint64_t Mix(uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// A uniform value in [0, 1) for a seed and a few integers.
double Uniform(uint64_t seed, uint64_t a, uint64_t b = 0, uint64_t c = 0) {
  // Each integer goes in before another round of mixing, so their order counts: (1, 2) and (2, 1)
  // give different values.
  const uint64_t mixed = Mix(Mix(Mix(Mix(seed) ^ a) ^ b) ^ c);
  // The upper 53 bits fit a double exactly, and dividing by 2^53 keeps the result below 1.
  return static_cast<double>(mixed >> 11) * (1.0 / 9007199254740992.0);
}

double SmoothStep(double edge0, double edge1, double x) {
  // The edges must differ, or this divides by zero.
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

struct Colour {
  double red, green, blue;
};

// Reflected colour of each kind's surface at full light.
constexpr Colour kLiveSkin = {205.0, 140.0, 118.0};
constexpr Colour kFakeMaterial = {188.0, 160.0, 150.0};
constexpr double kBackgroundLevel = 9.0;
constexpr double kNoiseAmplitude = 3.0;

struct FingerShape {
  double coreX, coreY;        // centre of the ridge pattern
  double outlineX, outlineY;  // centre of the finger's outline
  double halfWidth, halfHeight;
  double ridgePeriod, ridgePhase;
};

FingerShape ShapeFor(uint64_t seed, Point centre) {
  FingerShape shape;
  // The draw less a half, times 30, moves the core by -15 to just under 15 pixels.
  shape.coreX = centre.x + (Uniform(seed, 1) - 0.5) * 30.0;
  shape.coreY = centre.y + (Uniform(seed, 2) - 0.5) * 30.0;
  shape.outlineX = centre.x + (Uniform(seed, 3) - 0.5) * 20.0;
  shape.outlineY = centre.y + 110.0;
  shape.halfWidth = 280.0 + Uniform(seed, 4) * 40.0;
  shape.halfHeight = 500.0 + Uniform(seed, 5) * 60.0;
  shape.ridgePeriod = 8.5 + Uniform(seed, 6) * 2.0;
  shape.ridgePhase = Uniform(seed, 7) * kTwoPi;
  return shape;
}

enum class Channel { red, green, blue };

// Row 0 runs green, red, green, red and row 1 blue, green, blue, green.
Channel MosaicChannel(int32_t x, int32_t y) {
  const bool evenRow = (y % 2) == 0;
  const bool evenColumn = (x % 2) == 0;
  if (evenRow == evenColumn) return Channel::green;
  return evenRow ? Channel::red : Channel::blue;
}

struct FrameRecipe {
  Colour surface;
  double shiftX = 0.0;  // the finger's displacement in this frame
  double shiftY = 0.0;
  bool bloodInLowerPart = false;
  double bloodStartRow = 0.0;  // where the blood's effect begins and is complete
  double bloodFullRow = 0.0;
  uint64_t noiseStream = 0;
};

Frame Render(const FingerShape& shape, const FrameRecipe& recipe, uint64_t seed, FrameSize size) {
  Frame frame = MakeFrame(size.width, size.height);
  for (int32_t y = 0; y < size.height; ++y) {
    for (int32_t x = 0; x < size.width; ++x) {
      // Subtracting the displacement finds the point of the unmoved finger seen at this pixel, so
      // outline, ridges and blood all move together.
      const double px = x - recipe.shiftX;
      const double py = y - recipe.shiftY;
      const double ox = (px - shape.outlineX) / shape.halfWidth;
      const double oy = (py - shape.outlineY) / shape.halfHeight;
      // The squared distance in units of the half axes: 0 at the outline's centre, 1 on its edge.
      const double outline = ox * ox + oy * oy;
      const double inside = 1.0 - SmoothStep(0.88, 1.0, outline);

      const double dx = px - shape.coreX;
      const double dy = py - shape.coreY;
      // The factor 0.7 stretches the rings lengthwise, and the two waves bend them by at most 8
      // pixels together.
      const double radius = std::sqrt(dx * dx + 0.7 * dy * dy) +
                            4.0 * std::sin(0.021 * px + shape.ridgePhase) +
                            4.0 * std::cos(0.017 * py + 0.7 * shape.ridgePhase);
      const double ridge = 0.5 + 0.5 * std::cos(kTwoPi * radius / shape.ridgePeriod);
      const double light = 0.72 + 0.28 * (1.0 - std::min(outline, 1.0));
      const double reflect = inside * light * (0.6 + 0.4 * ridge);

      double blood = 0.0;
      if (recipe.bloodInLowerPart)
        blood = SmoothStep(recipe.bloodStartRow, recipe.bloodFullRow, py);

      double level = kBackgroundLevel;
      switch (MosaicChannel(x, y)) {
        case Channel::red:
          level += reflect * recipe.surface.red * (1.0 + 0.15 * blood);
          break;
        case Channel::green:
          level += reflect * recipe.surface.green * (1.0 - 0.3 * blood);
          break;
        case Channel::blue:
          // With full blood a live finger's blue drops from 118 to about 14 at full light, while
          // its red rises from 205 to about 236.
          level += reflect * recipe.surface.blue * (1.0 - 0.88 * blood);
          break;
      }
      const double noise =
          (Uniform(seed, recipe.noiseStream, static_cast<uint64_t>(x), static_cast<uint64_t>(y)) -
           0.5) *
          2.0 * kNoiseAmplitude;
      // With the present constants the brightest sample is about 248 (9 + 235.75 + 3), so the
      // clamp matters only if they grow.
      frame.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) +
                   static_cast<std::size_t>(x)] =
          static_cast<uint8_t>(std::clamp(std::lround(level + noise), 0L, 255L));
    }
  }
  return frame;
}

}  // namespace

const char* SynthKindName(SynthKind kind) { return kind == SynthKind::live ? "live" : "fake"; }

SynthPair SynthesizePair(SynthKind kind, uint64_t seed, Point centre, FrameSize size) {
  const FingerShape shape = ShapeFor(seed, centre);
  FrameRecipe reference;
  reference.surface = kind == SynthKind::live ? kLiveSkin : kFakeMaterial;
  reference.noiseStream = 100;

  FrameRecipe probe = reference;
  probe.noiseStream = 200;
  // The finger settles by a pixel or two between the frames.
  probe.shiftX = std::floor(Uniform(seed, 8) * 3.0) - 1.0;
  // The displacement is -1, 0 or 1 whole pixels: a draw of 0.7 gives 2.1, floored to 2, less 1 is
  // 1.
  probe.shiftY = std::floor(Uniform(seed, 9) * 3.0) - 1.0;
  if (kind == SynthKind::live) {
    // The lower measurement region starts 90 rows below the centre.
    probe.bloodInLowerPart = true;
    // For a centre at row 200 the ramp runs from 255 to 288. The region's first row, 290, is at
    // least 289 after the displacement, so it has the full effect.
    probe.bloodStartRow = centre.y + 55.0;
    probe.bloodFullRow = centre.y + 88.0;
  }
  return SynthPair{Render(shape, reference, seed, size), Render(shape, probe, seed, size)};
}

}  // namespace tarnel_tool
