// SPDX-License-Identifier: MIT
#include "synth/synth.h"

#include "synth/synth_scene.h"
#include "synth/synth_variation.h"

namespace tarnel_app {

// Draws both scenes of a pair together from one request, then renders them separately at the same
// size, reference first.
SynthPair SynthesizePair(const SynthRequest& request) {
  const synth::PairScenes scenes = synth::DrawPairScenes(request);
  return SynthPair{synth::RenderScene(scenes.reference, request.size),
                   synth::RenderScene(scenes.probe, request.size)};
}

}  // namespace tarnel_app
