// SPDX-License-Identifier: MIT
// Synthetic sensor frames: a finger-shaped ridge pattern in skin colour on a
// dark background, written in the sensor mosaic, as a reference and probe
// pair.  Between the two frames of a live pair the lower part of the finger
// fills with blood, which absorbs blue light and passes red: the blue of the
// lower measurement region falls while its red rises, which the verdict
// accepts.  A fake (a cast or print in a blood-free material) keeps its
// colours, which the verdict rejects.
//
// Each seed draws its own finger as a study's captures differ: perfusion,
// placement, pressure, exposure and noise (synth_variation.h), and for a fake
// the behaviour of its material (synth_species.h).  So the ratios spread and
// a few pairs of each kind fall on the wrong side of the built-in limits.  The
// typical pair of a kind (every drawn value at its middle) is the one the demo
// shows.  The same seed gives the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cli_values.h"
#include "io/frame.h"

namespace tarnel_app {

enum class SynthKind { live, fake };

// The presentation attack instruments a synthetic fake is made of.
enum class SynthSpecies { gelatin, silicone, latex, print };

inline constexpr SynthSpecies kDefaultSpecies = SynthSpecies::silicone;
inline constexpr SynthSpecies kAllSpecies[] = {SynthSpecies::gelatin, SynthSpecies::silicone,
                                               SynthSpecies::latex, SynthSpecies::print};

// Whether a pair varies with its seed or is its kind's typical pair.
enum class SynthVariation { drawn, typical };

struct SynthRequest {
  SynthKind kind = SynthKind::live;
  SynthSpecies species = kDefaultSpecies;  // fakes only
  uint64_t seed = 1;
  Point centre = kDefaultCentre;
  FrameSize size = kSensorFrameSize;
  SynthVariation variation = SynthVariation::drawn;
};

struct SynthPair {
  Frame reference;
  Frame probe;
};

SynthPair SynthesizePair(const SynthRequest& request);

const char* SynthKindName(SynthKind kind);
const char* SynthSpeciesName(SynthSpecies species);
// Null when the name is not a species.
std::optional<SynthSpecies> FindSynthSpecies(std::string_view name);
// "gelatin, silicone, latex, print", for help and messages.
std::string SynthSpeciesList();
// The refusal of another name, after it: "is not one of gelatin, ...".
std::string SynthSpeciesRefusal();

}  // namespace tarnel_app
