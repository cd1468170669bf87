// SPDX-License-Identifier: MIT
// What each kind of synthetic finger is made of and how it behaves on the
// sensor.  These are made-up materials for synthetic sets, not measurements
// of real presentation attack instruments.
#pragma once

#include "synth/synth.h"
#include "synth/synth_scene.h"

namespace tarnel_app::synth {

struct Material {
  Colour surface;       // reflection at full light, typical sample
  double colourSpread;  // relative spread of the colour between samples
  double ridgeDepth;    // how deeply the ridges show
  double lightFalloff;  // dimming towards the outline: a rounded finger, a flat print
  // Share of the wearer's blood that shows through in the lower part (1 for a
  // live finger, 0 for an opaque material) and its spread between samples.
  double transmission;
  double transmissionSpread;
  double liftChance;       // chance that the lower part loses contact in the probe
  double placementSpread;  // spread of the offset on the sensor, pixels
};

Material MaterialOf(SynthKind kind, SynthSpecies species);

}  // namespace tarnel_app::synth
