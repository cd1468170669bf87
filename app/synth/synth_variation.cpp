// SPDX-License-Identifier: MIT
#include "synth/synth_variation.h"

#include <algorithm>
#include <cmath>

#include "synth/synth_random.h"
#include "synth/synth_species.h"

namespace tarnel_app::synth {
namespace {

constexpr double kDegree = kTwoPi / 360.0;

// Each value has its own number, so that adding one changes no other.
enum Draw : uint64_t {
  kCoreU = 1,
  kCoreV,
  kOutlineX,
  kHalfWidth,
  kHalfHeight,
  kRidgePeriod,
  kRidgePhase,
  kSettleX,
  kSettleY,
  kSettleTurn,
  kOffsetX,
  kOffsetY,
  kRotation,
  kPressure,
  kGainReference,
  kGainProbe,
  kNoise,
  kColour,
  kColourRed,
  kColourGreen,
  kColourBlue,
  kPerfusion,
  kBloodStart,
  kBloodWidth,
  kPatchiness,
  kTransmission,
  kLiftChance,
  kLiftStrength,
  kLiftStart,
};

// The seed's draws, or their middles for a typical pair.
class Draws {
 public:
  Draws(uint64_t seed, SynthVariation variation)
      : seed_(seed), typical_(variation == SynthVariation::typical) {}

  double Uniform(Draw draw) const { return typical_ ? 0.5 : synth::Uniform(seed_, 1000 + draw); }
  // A normal deviate, kept within +-2.5 so that no draw is absurd.
  double Normal(Draw draw) const {
    return typical_ ? 0.0 : std::clamp(synth::Normal(seed_, 2000 + draw), -2.5, 2.5);
  }
  bool Chance(Draw draw, double probability) const {
    return !typical_ && Uniform(draw) < probability;
  }
  // The ridge pattern differs from finger to finger also in a typical pair.
  double Shape(Draw draw) const { return synth::Uniform(seed_, draw); }

 private:
  uint64_t seed_;
  bool typical_;
};

FingerPose DrawPose(const Draws& d, const Material& material, Point centre) {
  FingerPose pose;
  // Pressure widens the contact and flattens the ridges.
  const double pressure = d.Normal(kPressure);
  const double contact = 1.0 + 0.04 * pressure;
  pose.outlineX =
      centre.x + (d.Shape(kOutlineX) - 0.5) * 20.0 + material.placementSpread * d.Normal(kOffsetX);
  pose.outlineY = centre.y + 110.0 + material.placementSpread * d.Normal(kOffsetY);
  pose.halfWidth = (280.0 + d.Shape(kHalfWidth) * 40.0) * contact;
  pose.halfHeight = (500.0 + d.Shape(kHalfHeight) * 60.0) * contact;
  pose.rotation = 4.0 * kDegree * d.Normal(kRotation);
  pose.coreU = (d.Shape(kCoreU) - 0.5) * 30.0;
  pose.coreV = -110.0 + (d.Shape(kCoreV) - 0.5) * 30.0;
  pose.ridgePeriod = 8.5 + d.Shape(kRidgePeriod) * 2.0;
  pose.ridgePhase = d.Shape(kRidgePhase) * kTwoPi;
  pose.ridgeDepth = std::clamp(material.ridgeDepth * (1.0 - 0.12 * pressure), 0.05, 0.6);
  pose.lightFalloff = material.lightFalloff;
  return pose;
}

Colour DrawSurface(const Draws& d, const Material& material) {
  const double spread = material.colourSpread;
  const double common = std::exp(spread * d.Normal(kColour));
  const Colour& c = material.surface;
  return Colour{c.red * common * std::exp(0.5 * spread * d.Normal(kColourRed)),
                c.green * common * std::exp(0.5 * spread * d.Normal(kColourGreen)),
                c.blue * common * std::exp(0.5 * spread * d.Normal(kColourBlue))};
}

// The blood that fills the lower part between the frames: a live finger's
// own, or the wearer's as far as a translucent fake lets it show.
LowerPartChange DrawBlood(const Draws& d, const Material& material, double pressure) {
  LowerPartChange blood;
  // Hard pressure squeezes the blood out of the tip.
  const double perfusion = std::clamp(0.82 + 0.075 * d.Normal(kPerfusion), 0.3, 0.97) *
                           (1.0 - 0.05 * std::max(pressure, 0.0));
  const double transmission = std::clamp(
      material.transmission + material.transmissionSpread * d.Normal(kTransmission), 0.0, 1.0);
  blood.strength = perfusion * transmission;
  blood.start = -55.0 + 10.0 * d.Normal(kBloodStart);
  blood.width = 33.0 + 20.0 * d.Uniform(kBloodWidth);
  return blood;
}

LowerPartChange DrawLift(const Draws& d, const Material& material) {
  LowerPartChange lift;
  if (!d.Chance(kLiftChance, material.liftChance)) return lift;
  lift.strength = std::min(1.0, 0.35 + 0.75 * d.Uniform(kLiftStrength));
  lift.start = -70.0 + 15.0 * d.Normal(kLiftStart);
  lift.width = 40.0;
  return lift;
}

}  // namespace

PairScenes DrawPairScenes(const SynthRequest& request) {
  const Draws d(request.seed, request.variation);
  const Material material = MaterialOf(request.kind, request.species);

  FrameScene reference;
  reference.pose = DrawPose(d, material, request.centre);
  reference.surface = DrawSurface(d, material);
  reference.gain = std::exp(0.07 * d.Normal(kGainReference));
  reference.noiseAmplitude = 2.0 + 2.5 * d.Uniform(kNoise);
  reference.seed = request.seed;
  reference.noiseStream = 100;

  FrameScene probe = reference;
  probe.noiseStream = 200;
  // The finger settles by a pixel or two and a fraction of a degree.
  probe.pose.outlineX += std::floor(d.Shape(kSettleX) * 3.0) - 1.0;
  probe.pose.outlineY += std::floor(d.Shape(kSettleY) * 3.0) - 1.0;
  probe.pose.rotation += 0.25 * kDegree * d.Normal(kSettleTurn);
  probe.gain = reference.gain * std::exp(0.05 * d.Normal(kGainProbe));
  probe.blood = DrawBlood(d, material, d.Normal(kPressure));
  probe.bloodPatchiness = 0.25 + 0.2 * d.Uniform(kPatchiness);
  probe.lift = DrawLift(d, material);
  return PairScenes{reference, probe};
}

}  // namespace tarnel_app::synth
