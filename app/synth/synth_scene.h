// SPDX-License-Identifier: MIT
// One synthetic frame as a scene: the finger where it lies in this frame, its
// surface, the blood in its lower part, the contact it has lost, the exposure
// and the noise.  Rendering a scene is a pure function of it.
#pragma once

#include <cstdint>

#include "common/cli_values.h"
#include "io/frame.h"

namespace tarnel_app::synth {

struct Colour {
  double red, green, blue;
};

// The finger in frame coordinates.  Positions along the finger (u across, v
// down its axis) are measured from the outline's centre, turned by rotation.
struct FingerPose {
  double outlineX = 0.0, outlineY = 0.0;  // centre of the outline
  double halfWidth = 300.0, halfHeight = 530.0;
  double rotation = 0.0;            // radians, clockwise on the image
  double coreU = 0.0, coreV = 0.0;  // centre of the ridge pattern
  double ridgePeriod = 9.5, ridgePhase = 0.0;
  double ridgeDepth = 0.4;     // share of the reflection the ridges modulate
  double lightFalloff = 0.28;  // dimming towards the outline (a rounded finger)
};

// A change of colour that grows from start to start + width along v.
struct LowerPartChange {
  double start = 0.0;
  double width = 1.0;
  double strength = 0.0;
};

struct FrameScene {
  FingerPose pose;
  Colour surface{0.0, 0.0, 0.0};  // reflection at full light
  double gain = 1.0;              // exposure
  double background = 9.0;
  double noiseAmplitude = 3.0;
  // Blood (or what shows through a translucent fake): strength is the share
  // of blue absorbed where it is complete; red rises and green falls with it.
  LowerPartChange blood;
  double bloodPatchiness = 0.0;  // how unevenly it fills, 0 ... 1
  // Contact lost in the lower part: strength is the share of light lost.
  LowerPartChange lift;
  uint64_t seed = 0;
  uint64_t noiseStream = 0;
};

Frame RenderScene(const FrameScene& scene, FrameSize size);

}  // namespace tarnel_app::synth
