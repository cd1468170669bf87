// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <cmath>

#include "synth_random.h"
#include "synth_scene.h"

namespace tarnel_tool::synth {
namespace {

// Cosine of a phase in turns, from a table with linear interpolation: the
// frames need a smooth wave, not libm's last bit, and a frame has millions
// of samples.
class CosineTable {
 public:
  // The table holds kSteps + 1 values, the last repeating the first, so the reader can always take
  // index + 1 without wrapping.
  CosineTable() {
    for (int i = 0; i <= kSteps; ++i)
      values_[static_cast<std::size_t>(i)] = std::cos(kTwoPi * i / kSteps);
  }
  double operator()(double turns) const {
    // Subtracting the floor keeps the position from going negative: -0.25 turns becomes 0.75,
    // position 3072.
    const double position = (turns - std::floor(turns)) * kSteps;
    // For a tiny negative turns the subtraction can round to exactly 1.0. The position is then
    // 4096, and the cap gives index 4095 with fraction 1.0, which still reads the last entry.
    const int index = std::min(static_cast<int>(position), kSteps - 1);
    const double fraction = position - index;
    const double a = values_[static_cast<std::size_t>(index)];
    const double b = values_[static_cast<std::size_t>(index) + 1];
    return a + (b - a) * fraction;
  }

 private:
  static constexpr int kSteps = 4096;
  std::array<double, kSteps + 1> values_{};
};

// Built on the first call and shared by all later ones.
const CosineTable& Cosine() {
  static const CosineTable table;
  return table;
}

// Needs edge0 and edge1 to differ, since their difference is the divisor. The slope is zero at
// both ends, so changes begin and finish without a visible edge.
double SmoothStep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// With start -55 and width 43, v = -55 gives 0, -33.5 gives 0.5, and -12 or beyond gives 1.
double Grow(const LowerPartChange& change, double v) {
  return SmoothStep(change.start, change.start + change.width, v);
}

enum class Channel { red, green, blue };

// Each 2 x 2 block reads green, red on the even row and blue, green on the odd one.
Channel MosaicChannel(int32_t x, int32_t y) {
  const bool evenRow = (y % 2) == 0;
  const bool evenColumn = (x % 2) == 0;
  if (evenRow == evenColumn) return Channel::green;
  return evenRow ? Channel::red : Channel::blue;
}

// Noise in (-1, 1), triangular: the sum of two uniform 16-bit draws.
double NoiseAt(uint64_t rowKey, int32_t x) {
  const uint64_t bits = Mix(rowKey + static_cast<uint64_t>(x));
  const double a = static_cast<double>(bits & 0xFFFFu);
  const double b = static_cast<double>((bits >> 16) & 0xFFFFu);
  return (a + b) / 65535.0 - 1.0;
}

// The finger's light at a frame position before exposure: its surface colour
// in this sample's channel, or a negative value outside the outline.
class FingerSampler {
 public:
  // Keeps a reference, so the scene must outlive the sampler. The sine and cosine are computed
  // once because Light runs per pixel.
  explicit FingerSampler(const FrameScene& scene)
      : scene_(scene), cos_(std::cos(scene.pose.rotation)), sin_(std::sin(scene.pose.rotation)) {}

  double Light(int32_t x, int32_t y, Channel channel) const {
    const FingerPose& p = scene_.pose;
    const double rx = x - p.outlineX;
    const double ry = y - p.outlineY;
    // Turns the image offset back by the rotation, so everything below works along the finger's
    // own axes.
    const double u = cos_ * rx + sin_ * ry;
    const double v = -sin_ * rx + cos_ * ry;
    const double ou = u / p.halfWidth;
    const double ov = v / p.halfHeight;
    const double outline = ou * ou + ov * ov;
    // Leaves before the costlier ridge work; the caller adds light only when it is positive.
    if (outline >= 1.0) return -1.0;
    // Outline is a squared radius, so 0.88 fades the light over roughly the outer 6% of the
    // radius.
    const double inside = 1.0 - SmoothStep(0.88, 1.0, outline);

    const double du = u - p.coreU;
    const double dv = v - p.coreV;
    const CosineTable& cosine = Cosine();
    // Distance from the core, with v weighted down so the rings stretch into ovals, then bent by
    // two slow waves of up to 4 pixels each.
    const double radius = std::sqrt(du * du + 0.7 * dv * dv) +
                          4.0 * cosine(0.021 * u / kTwoPi + p.ridgePhase / kTwoPi - 0.25) +
                          4.0 * cosine(0.017 * v / kTwoPi + 0.7 * p.ridgePhase / kTwoPi);
    const double ridge = 0.5 + 0.5 * cosine(radius / p.ridgePeriod);
    const double light = (1.0 - p.lightFalloff) + p.lightFalloff * (1.0 - outline);
    double reflect = inside * light * ((1.0 - p.ridgeDepth) + p.ridgeDepth * ridge);
    if (scene_.lift.strength > 0.0) reflect *= 1.0 - scene_.lift.strength * Grow(scene_.lift, v);

    double blood = 0.0;
    if (scene_.blood.strength > 0.0) {
      // The product lies within -1 ... 1, so patchiness 0.35 scales the blood between 0.65 and
      // 1.35.
      const double patch = cosine(u / 83.0 + 0.31) * cosine(v / 59.0 + 0.17);
      blood = Grow(scene_.blood, v) * (1.0 + scene_.bloodPatchiness * patch);
    }
    // Patchiness can push this past 1: 0.82 * 1.35 is 1.107. The cap keeps blue from going
    // negative.
    const double absorbed = std::min(scene_.blood.strength * blood, 0.97);
    switch (channel) {
      case Channel::red:
        return reflect * scene_.surface.red * (1.0 + 0.17 * absorbed);
      case Channel::green:
        return reflect * scene_.surface.green * (1.0 - 0.34 * absorbed);
      case Channel::blue:
        break;
    }
    return reflect * scene_.surface.blue * (1.0 - absorbed);
  }

 private:
  const FrameScene& scene_;
  double cos_, sin_;
};

struct Span {
  int32_t first, last;  // inclusive; empty when first > last
};

// The rows or columns the turned outline can reach, inside [0, limit).
Span OutlineSpan(double centre, double extent, int32_t limit) {
  const double first = std::floor(centre - extent) - 1.0;
  const double last = std::ceil(centre + extent) + 1.0;
  // Clamping before the cast keeps far-off positions within int32_t and makes an outline off the
  // frame empty: limit 100, centre 500, extent 50 gives 100 ... 99.
  return Span{static_cast<int32_t>(std::clamp(first, 0.0, static_cast<double>(limit))),
              static_cast<int32_t>(std::clamp(last, -1.0, static_cast<double>(limit) - 1.0))};
}

}  // namespace

Frame RenderScene(const FrameScene& scene, FrameSize size) {
  Frame frame = MakeFrame(size.width, size.height);
  const FingerPose& p = scene.pose;
  const double c = std::cos(p.rotation);
  const double s = std::sin(p.rotation);
  // Half the extent of a turned ellipse along x; without rotation it is just halfWidth.
  const Span columns =
      OutlineSpan(p.outlineX, std::hypot(p.halfWidth * c, p.halfHeight * s), size.width);
  const Span rows =
      OutlineSpan(p.outlineY, std::hypot(p.halfWidth * s, p.halfHeight * c), size.height);
  const FingerSampler finger(scene);
  for (int32_t y = 0; y < size.height; ++y) {
    // Noise depends only on seed, stream, row and column, so it repeats exactly and skipping
    // finger work cannot shift it.
    const uint64_t rowKey = Hash(scene.seed, scene.noiseStream, static_cast<uint64_t>(y));
    const bool fingerRow = y >= rows.first && y <= rows.last;
    uint8_t* row = frame.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width);
    for (int32_t x = 0; x < size.width; ++x) {
      double level = scene.background;
      if (fingerRow && x >= columns.first && x <= columns.last) {
        const double light = finger.Light(x, y, MosaicChannel(x, y));
        // Gain scales the finger's light alone, not the background or the noise.
        if (light > 0.0) level += scene.gain * light;
      }
      level += scene.noiseAmplitude * NoiseAt(rowKey, x);
      // Adding 0.5 after the clamp rounds to nearest; the largest value, 255.5, still truncates to
      // 255.
      row[x] = static_cast<uint8_t>(std::clamp(level, 0.0, 255.0) + 0.5);
    }
  }
  return frame;
}

}  // namespace tarnel_tool::synth
