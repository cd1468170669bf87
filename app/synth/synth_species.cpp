// SPDX-License-Identifier: MIT
#include "synth/synth_species.h"

#include <array>
#include <string>

namespace tarnel_app {
namespace synth {
namespace {

// Live skin: its own blood fills the lower part between the two frames.
constexpr Material kLiveSkin = {{205.0, 140.0, 118.0}, 0.05, 0.40, 0.28, 1.00, 0.00, 0.02, 12.0};

// Gelatin: a translucent overlay worn on a finger, so part of the wearer's
// blood shows through and the blue drops a little.
constexpr Material kGelatin = {{182.0, 158.0, 136.0}, 0.06, 0.34, 0.26, 0.48, 0.18, 0.03, 12.0};
// Silicone: an opaque cast, no blue drop; a rigid cast sometimes rocks and
// loses contact at its lower part.
constexpr Material kSilicone = {{188.0, 160.0, 150.0}, 0.04, 0.40, 0.28, 0.00, 0.00, 0.14, 12.0};
// Latex: a thin tinted film, slightly translucent.
constexpr Material kLatex = {{198.0, 150.0, 128.0}, 0.05, 0.44, 0.28, 0.25, 0.12, 0.13, 12.0};
// Print: a paper print of the ridge pattern, flat and pale with shallow
// ridges; paper curls away from the glass now and then.
constexpr Material kPrint = {{212.0, 204.0, 190.0}, 0.03, 0.11, 0.06, 0.00, 0.00, 0.15, 20.0};

}  // namespace

Material MaterialOf(SynthKind kind, SynthSpecies species) {
  if (kind == SynthKind::live) return kLiveSkin;
  switch (species) {
    case SynthSpecies::gelatin:
      return kGelatin;
    case SynthSpecies::silicone:
      return kSilicone;
    case SynthSpecies::latex:
      return kLatex;
    case SynthSpecies::print:
      break;
  }
  return kPrint;
}

}  // namespace synth

const char* SynthKindName(SynthKind kind) { return kind == SynthKind::live ? "live" : "fake"; }

const char* SynthSpeciesName(SynthSpecies species) {
  switch (species) {
    case SynthSpecies::gelatin:
      return "gelatin";
    case SynthSpecies::silicone:
      return "silicone";
    case SynthSpecies::latex:
      return "latex";
    case SynthSpecies::print:
      break;
  }
  return "print";
}

std::optional<SynthSpecies> FindSynthSpecies(std::string_view name) {
  for (const SynthSpecies species : kAllSpecies) {
    if (name == SynthSpeciesName(species)) return species;
  }
  return std::nullopt;
}

std::string SynthSpeciesRefusal() { return "is not one of " + SynthSpeciesList(); }

std::string SynthSpeciesList() {
  std::string list;
  for (const SynthSpecies species : kAllSpecies) {
    if (!list.empty()) list += ", ";
    list += SynthSpeciesName(species);
  }
  return list;
}

}  // namespace tarnel_app
