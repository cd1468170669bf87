// SPDX-License-Identifier: MIT
// What a pair presents, in the words a laboratory uses.  A label is one of
//   live, bona fide, bona fide presentation        a bona fide pair
//   fake, attack, attack presentation              an attack pair
// in any case, the words of "bona fide" and "attack presentation" apart by
// spaces, '_' or '-' (bonafide too), an attack optionally followed by
// ":SPECIES".  A species (the presentation attack instrument) is compared
// without case and surrounding space, runs of inner spaces as one: Gelatin,
// "gelatin " and GELATIN are the species gelatin.  A species holding ':',
// ';', ',' or a control character is refused: one pair, one species.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel_app {

enum class PairLabel { none, live, fake };

const char* PairLabelName(PairLabel label);  // "", "live", "fake"

// The label a word or folder name stands for (no species), if any.
std::optional<PairLabel> LabelWord(std::string_view word);

// "live", "bona fide", "fake", "attack:SPECIES" and the other forms above.
// False for anything else, "" included.  species is normalised (see
// NormalSpecies); written gets it as it was written.
bool ParsePairLabel(std::string_view text, PairLabel& label, std::string& species,
                    std::string* written = nullptr);

// The refusal of a text that is no label, after its name and value:
// "is none of ...".
std::string PairLabelRefusal();

// The species' one spelling: ASCII letters in lower case, surrounding space
// removed, inner runs of spaces as one.
std::string NormalSpecies(std::string_view name);

// Why a species name cannot be taken ("" when it can).
std::string SpeciesRefusal(std::string_view name);

// Spellings that were merged into one species, each species once:
// "species 'Gelatin', 'gelatin' are counted as one: gelatin".
struct SpeciesSpelling {
  std::string species;  // normalised
  std::string written;  // as found
};
std::vector<std::string> MergedSpeciesNotes(const std::vector<SpeciesSpelling>& spellings);

}  // namespace tarnel_app
