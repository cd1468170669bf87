// SPDX-License-Identifier: MIT
// Labels, species and folder layouts over any text.  Each line of the input
// is a label as a manifest's label column or --label gives it: it parses to
// one of the documented forms (a bona fide word alone, or an attack word
// with an optional species in its one spelling) that reads back the same
// from its canonical text, or a pair with it fails with a message naming
// the label.  The first line is also a layout template (--layout) and the
// other lines the folders above a pair: a template parses or is refused
// with a message, its parsed form parses again the same, and the facts of
// the folders are a label, species and subject from those folders or a
// conflict with a message.  Species names match the synthetic species in
// one spelling.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_input.h"
#include "batch/folder_layout.h"
#include "batch/pair_labels.h"
#include "common/errors.h"
#include "fuzz_input.h"
#include "synth/synth.h"

namespace {

using namespace tarnel_app;

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// The documented words, from the text before any ':' with case and the
// separators between words dropped.
std::optional<PairLabel> DocumentedWord(const std::string& text) {
  std::string word;
  for (const char c : text.substr(0, text.find(':'))) {
    if (IsSpace(c) || c == '_' || c == '-') continue;
    word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  for (const char* live : {"live", "bonafide", "bonafidepresentation"}) {
    if (word == live) return PairLabel::live;
  }
  for (const char* fake : {"fake", "attack", "attackpresentation"}) {
    if (word == fake) return PairLabel::fake;
  }
  return std::nullopt;
}

void CheckSpelling(const std::string& species) {
  TARNEL_FUZZ_CHECK(NormalSpecies(species) == species);
  TARNEL_FUZZ_CHECK(species.empty() || (!IsSpace(species.front()) && !IsSpace(species.back())));
  TARNEL_FUZZ_CHECK(species.find("  ") == std::string::npos &&
                    species.find('\t') == std::string::npos);
  for (const char c : species) TARNEL_FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
}

void CheckLabel(const std::string& text) {
  PairLabel label = PairLabel::none;
  std::string species;
  std::string written;
  if (ParsePairLabel(text, label, species, &written)) {
    TARNEL_FUZZ_CHECK(DocumentedWord(text) == label);
    TARNEL_FUZZ_CHECK(label == PairLabel::live || label == PairLabel::fake);
    if (label == PairLabel::live) TARNEL_FUZZ_CHECK(species.empty() && written.empty());
    CheckSpelling(species);
    TARNEL_FUZZ_CHECK(NormalSpecies(written) == species);
    TARNEL_FUZZ_CHECK(SpeciesRefusal(species).empty());
    // The canonical text of the label reads back the same.
    const std::string canonical =
        std::string(PairLabelName(label)) + (species.empty() ? "" : ":" + species);
    PairLabel again = PairLabel::none;
    std::string againSpecies;
    TARNEL_FUZZ_CHECK(ParsePairLabel(canonical, again, againSpecies));
    TARNEL_FUZZ_CHECK(again == label && againSpecies == species);
    return;
  }
  // Refused: an unlabelled pair, or a failed pair whose message names it.
  const BatchItem item = PairItem(1, "r.raw", "p.raw", text, {}, "m.csv line 1");
  bool blank = true;
  for (const char c : text) blank = blank && IsSpace(c);
  if (blank) {
    TARNEL_FUZZ_CHECK(item.inputError.empty() && item.label == PairLabel::none);
  } else {
    TARNEL_FUZZ_CHECK(item.inputError ==
                      "m.csv line 1: label '" + text + "' " + PairLabelRefusal());
  }
}

void CheckLayout(const std::string& text, const std::vector<std::string>& folders) {
  FolderLayout layout;
  try {
    layout = ParseFolderLayout("--layout", text);
  } catch (const UsageError& refused) {
    // The message names the template (up to a NUL byte, which no argument holds).
    const std::string named = "--layout '" + text + "': ";
    TARNEL_FUZZ_CHECK(named.rfind(refused.what(), 0) == 0 ||
                      std::string(refused.what()).rfind(named, 0) == 0);
    return;
  }
  const FolderLayout again = ParseFolderLayout("--layout", layout.text);
  TARNEL_FUZZ_CHECK(again.parts == layout.parts && again.anyBefore == layout.anyBefore &&
                    again.anyAfter == layout.anyAfter);
  const FolderFacts facts = ReadFolderFacts(layout, folders);
  if (!facts.error.empty()) return;
  if (facts.label == PairLabel::live) TARNEL_FUZZ_CHECK(facts.species.empty());
  if (!facts.species.empty()) {
    CheckSpelling(facts.species);
    TARNEL_FUZZ_CHECK(NormalSpecies(facts.speciesWritten) == facts.species);
  }
  // What the facts hold comes from the folders.
  const auto onPath = [&](const std::string& name) {
    return std::find(folders.begin(), folders.end(), name) != folders.end();
  };
  if (!facts.speciesWritten.empty()) TARNEL_FUZZ_CHECK(onPath(facts.speciesWritten));
  if (!facts.subject.empty()) TARNEL_FUZZ_CHECK(onPath(facts.subject));
  for (const auto& [name, value] : facts.attributes) TARNEL_FUZZ_CHECK(onPath(value));
  if (facts.label != PairLabel::none) {
    TARNEL_FUZZ_CHECK(std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
      return LabelWord(folder) == facts.label;
    }));
  }
}

}  // namespace

// The synthetic species' names are in their one spelling: a synthetic set
// labels its attacks as the manifest reader spells them.
bool SynthSpeciesSpelt() {
  for (const SynthSpecies species : kAllSpecies) {
    const std::string name = SynthSpeciesName(species);
    PairLabel label = PairLabel::none;
    std::string parsed;
    TARNEL_FUZZ_CHECK(ParsePairLabel("fake:" + name, label, parsed) && parsed == name);
    TARNEL_FUZZ_CHECK(FindSynthSpecies(parsed) == species);
  }
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool synthSpeciesSpelt = SynthSpeciesSpelt();
  (void)synthSpeciesSpelt;
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += static_cast<char>(data[i]);
    }
  }
  for (const std::string& line : lines) CheckLabel(line);
  const std::vector<std::string> folders(lines.begin() + 1, lines.end());
  CheckLayout(lines[0], folders);
  CheckLayout(kDefaultFolderLayout, lines);
  return 0;
}
