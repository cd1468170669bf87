// SPDX-License-Identifier: MIT
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "synth/synth_random.h"
#include "synth/synth_scene.h"

namespace tarnel_app::synth {
namespace {

// floor() without a call into libm, which the baseline instruction set needs.
double Floor(double x) {
  const double truncated = static_cast<double>(static_cast<int64_t>(x));
  return truncated > x ? truncated - 1.0 : truncated;
}

// Cosine of a phase in turns, from a table with linear interpolation: the
// frames need a smooth wave, not libm's last bit, and a frame has millions
// of samples.
class CosineTable {
 public:
  CosineTable() {
    for (int i = 0; i <= kSteps; ++i)
      values_[static_cast<std::size_t>(i)] = std::cos(kTwoPi * i / kSteps);
  }
  double operator()(double turns) const {
    const double position = (turns - Floor(turns)) * kSteps;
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

const CosineTable& Cosine() {
  static const CosineTable table;
  return table;
}

double SmoothStep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

double Grow(const LowerPartChange& change, double v) {
  return SmoothStep(change.start, change.start + change.width, v);
}

enum class Channel { red, green, blue };

Channel MosaicChannel(int32_t x, int32_t y) {
  const bool evenRow = (y % 2) == 0;
  const bool evenColumn = (x % 2) == 0;
  if (evenRow == evenColumn) return Channel::green;
  return evenRow ? Channel::red : Channel::blue;
}

// Noise draws of 16 bits, four from each step of one xorshift* stream per
// row: two uniform bytes, whose sum makes a triangular noise.
class NoiseStream {
 public:
  explicit NoiseStream(uint64_t rowKey) : state_(rowKey | 1u) {}
  uint32_t Next() {
    if (left_ == 0) {
      state_ ^= state_ >> 12;
      state_ ^= state_ << 25;
      state_ ^= state_ >> 27;
      bits_ = state_ * 0x2545F4914F6CDD1Dull;
      left_ = 4;
    }
    const auto draw = static_cast<uint32_t>(bits_ & 0xFFFFu);
    bits_ >>= 16;
    --left_;
    return draw;
  }

 private:
  uint64_t state_;
  uint64_t bits_ = 0;
  int left_ = 0;
};

// The noise of a scene for each 16-bit draw, and the background sample it makes.
struct NoiseTables {
  explicit NoiseTables(const FrameScene& scene) {
    for (std::size_t i = 0; i < half.size(); ++i)
      half[i] = scene.noiseAmplitude * (static_cast<double>(i) / 255.0 - 0.5);
    for (std::size_t draw = 0; draw < background.size(); ++draw)
      background[draw] = Sample(scene.background, static_cast<uint32_t>(draw));
  }
  double Noise(uint32_t draw) const { return half[draw & 0xFFu] + half[draw >> 8]; }
  uint8_t Sample(double level, uint32_t draw) const {
    return static_cast<uint8_t>(std::clamp(level + Noise(draw), 0.0, 255.0) + 0.5);
  }

  std::array<double, 256> half{};
  std::array<uint8_t, 65536> background{};
};

// The finger's light before exposure at a point (u across, v along the
// finger from the outline's centre) in one channel, or a negative value
// outside the outline.
class FingerSampler {
 public:
  explicit FingerSampler(const FrameScene& scene) : scene_(scene), cosine_(Cosine()) {}

  // wobble: the bend of the ridge rings at this point.
  double Light(double u, double v, double wobble, Channel channel) const {
    const FingerPose& p = scene_.pose;
    const double ou = u / p.halfWidth;
    const double ov = v / p.halfHeight;
    const double outline = ou * ou + ov * ov;
    if (outline >= 1.0) return -1.0;
    const double inside = outline > 0.88 ? 1.0 - SmoothStep(0.88, 1.0, outline) : 1.0;

    const double du = u - p.coreU;
    const double dv = v - p.coreV;
    const CosineTable& cosine = cosine_;
    const double radius = std::sqrt(du * du + 0.7 * dv * dv) + wobble;
    const double ridge = 0.5 + 0.5 * cosine(radius / p.ridgePeriod);
    const double light = (1.0 - p.lightFalloff) + p.lightFalloff * (1.0 - outline);
    double reflect = inside * light * ((1.0 - p.ridgeDepth) + p.ridgeDepth * ridge);
    if (scene_.lift.strength > 0.0 && v > scene_.lift.start)
      reflect *= 1.0 - scene_.lift.strength * Grow(scene_.lift, v);

    double absorbed = 0.0;
    if (scene_.blood.strength > 0.0 && v > scene_.blood.start) {
      const double patch = cosine(u / 83.0 + 0.31) * cosine(v / 59.0 + 0.17);
      const double blood = Grow(scene_.blood, v) * (1.0 + scene_.bloodPatchiness * patch);
      absorbed = std::min(scene_.blood.strength * blood, 0.97);
    }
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
  const CosineTable& cosine_;
};

// The ridge rings bend with a slow wave across and down the frame, a sum of
// a column's and a row's part, so each is worked out once.
struct Wobble {
  Wobble(const FingerPose& p, FrameSize size)
      : columns(static_cast<std::size_t>(size.width)), rows(static_cast<std::size_t>(size.height)) {
    const CosineTable& cosine = Cosine();
    for (std::size_t x = 0; x < columns.size(); ++x) {
      const double u = static_cast<double>(x) - p.outlineX;
      columns[x] = 4.0 * cosine(0.021 / kTwoPi * u + p.ridgePhase / kTwoPi - 0.25);
    }
    for (std::size_t y = 0; y < rows.size(); ++y) {
      const double v = static_cast<double>(y) - p.outlineY;
      rows[y] = 4.0 * cosine(0.017 / kTwoPi * v + 0.7 * p.ridgePhase / kTwoPi);
    }
  }
  std::vector<double> columns, rows;
};

struct Span {
  int32_t first = 0, last = -1;  // inclusive; empty when first > last
};

// The columns of a row that the turned outline covers, a pixel wider on each
// side, inside [0, width).
Span OutlineColumns(const FingerPose& p, double c, double s, double ry, int32_t width) {
  const double w2 = p.halfWidth * p.halfWidth;
  const double h2 = p.halfHeight * p.halfHeight;
  // (c rx + s ry)^2 / w2 + (c ry - s rx)^2 / h2 < 1, a quadratic in rx.
  const double a = c * c / w2 + s * s / h2;
  const double b = 2.0 * ry * c * s * (1.0 / w2 - 1.0 / h2);
  const double k = ry * ry * (s * s / w2 + c * c / h2) - 1.0;
  const double discriminant = b * b - 4.0 * a * k;
  if (discriminant <= 0.0) return Span{};
  const double root = std::sqrt(discriminant);
  const double first = p.outlineX + (-b - root) / (2.0 * a) - 1.0;
  const double last = p.outlineX + (-b + root) / (2.0 * a) + 1.0;
  if (last < 0.0 || first > width - 1.0) return Span{};
  return Span{static_cast<int32_t>(std::max(first, 0.0)),
              static_cast<int32_t>(std::min(last, width - 1.0))};
}

}  // namespace

Frame RenderScene(const FrameScene& scene, FrameSize size) {
  Frame frame = MakeFrame(size.width, size.height);
  const FingerPose& p = scene.pose;
  const double c = std::cos(p.rotation);
  const double s = std::sin(p.rotation);
  const auto tables = std::make_unique<NoiseTables>(scene);
  const FingerSampler finger(scene);
  const Wobble wobble(p, size);
  for (int32_t y = 0; y < size.height; ++y) {
    const double rowWobble = wobble.rows[static_cast<std::size_t>(y)];
    NoiseStream noise(Hash(scene.seed, scene.noiseStream, static_cast<uint64_t>(y)));
    const double ry = y - p.outlineY;
    const Span columns = OutlineColumns(p, c, s, ry, size.width);
    uint8_t* row =
        frame.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width);
    int32_t x = 0;
    for (; x < columns.first; ++x) row[x] = tables->background[noise.Next()];
    for (; x <= columns.last; ++x) {
      const double rx = x - p.outlineX;
      const double u = c * rx + s * ry;
      const double v = c * ry - s * rx;
      const double light = finger.Light(
          u, v, rowWobble + wobble.columns[static_cast<std::size_t>(x)], MosaicChannel(x, y));
      const uint32_t draw = noise.Next();
      row[x] = light > 0.0 ? tables->Sample(scene.background + scene.gain * light, draw)
                           : tables->background[draw];
    }
    for (; x < size.width; ++x) row[x] = tables->background[noise.Next()];
  }
  return frame;
}

}  // namespace tarnel_app::synth
