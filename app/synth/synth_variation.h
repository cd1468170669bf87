// SPDX-License-Identifier: MIT
// The scenes of a synthetic pair, drawn from its seed as a study's captures
// differ: where and how the finger lies (placement, pressure), how much blood
// fills its lower part between the frames (perfusion; for a translucent fake,
// what shows through), whether its lower part loses contact, the exposure of
// each frame and the noise.  A typical pair takes every draw at its middle.
#pragma once

#include "synth/synth.h"
#include "synth/synth_scene.h"

namespace tarnel_app::synth {

struct PairScenes {
  FrameScene reference;
  FrameScene probe;
};

PairScenes DrawPairScenes(const SynthRequest& request);

}  // namespace tarnel_app::synth
