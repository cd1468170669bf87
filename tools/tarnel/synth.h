// SPDX-License-Identifier: MIT
// Synthetic sensor frames: a finger-shaped ridge pattern in skin colour on a
// dark background, written in the sensor mosaic, as a reference and probe
// pair.  Between the two frames of a live pair the lower part of the finger
// fills with blood, which absorbs blue light and passes red: the blue of the
// lower measurement region falls while its red rises, which the verdict
// accepts.  A fake (a cast of the finger in a blood-free material) keeps its
// colours, which the verdict rejects.  The same seed gives the same bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "cli_values.h"
#include "frame.h"

namespace tarnel_tool {

enum class SynthKind { live, fake };

struct SynthPair {
  Frame reference;
  Frame probe;
};

SynthPair SynthesizePair(SynthKind kind, uint64_t seed, Point centre, FrameSize size);

const char* SynthKindName(SynthKind kind);

}  // namespace tarnel_tool
