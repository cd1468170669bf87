// SPDX-License-Identifier: MIT
#include "batch/pair_labels.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/ascii_text.h"

namespace tarnel_app {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string Trim(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsSpace(text[first])) ++first;
  while (last > first && IsSpace(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

// The word without case and without the separators between its words.
std::string Squeezed(std::string_view word) {
  std::string squeezed;
  for (const char c : word) {
    if (!IsSpace(c) && c != '_' && c != '-') squeezed += AsciiLower(c);
  }
  return squeezed;
}

}  // namespace

const char* PairLabelName(PairLabel label) {
  switch (label) {
    case PairLabel::live:
      return "live";
    case PairLabel::fake:
      return "fake";
    case PairLabel::none:
      break;
  }
  return "";
}

std::optional<PairLabel> LabelWord(std::string_view word) {
  const std::string squeezed = Squeezed(word);
  if (squeezed == "live" || squeezed == "bonafide" || squeezed == "bonafidepresentation") {
    return PairLabel::live;
  }
  if (squeezed == "fake" || squeezed == "attack" || squeezed == "attackpresentation") {
    return PairLabel::fake;
  }
  return std::nullopt;
}

std::string PairLabelRefusal() {
  return "is none of live, bona fide, fake, attack, fake:SPECIES, attack:SPECIES (one species "
         "per pair)";
}

std::string NormalSpecies(std::string_view name) {
  std::string normal;
  bool space = false;
  for (const char c : Trim(name)) {
    if (IsSpace(c)) {
      space = true;
      continue;
    }
    if (space) normal += ' ';
    space = false;
    normal += AsciiLower(c);
  }
  return normal;
}

std::string SpeciesRefusal(std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ':' || c == ';' || c == ',') {
      return std::string("a species cannot hold '") + c + "' (one pair, one species)";
    }
    if (byte < 0x20 || byte == 0x7F) return "a species cannot hold a control character";
  }
  return "";
}

bool ParsePairLabel(std::string_view text, PairLabel& label, std::string& species,
                    std::string* written) {
  const std::string trimmed = Trim(text);
  const std::size_t colon = trimmed.find(':');
  const std::optional<PairLabel> word = LabelWord(trimmed.substr(0, colon));
  if (!word || Trim(trimmed.substr(0, colon)).empty()) return false;
  const std::string named = colon == std::string::npos ? "" : Trim(trimmed.substr(colon + 1));
  if (*word == PairLabel::live) {
    if (colon != std::string::npos) return false;
  } else if (colon != std::string::npos && (named.empty() || !SpeciesRefusal(named).empty())) {
    return false;
  }
  label = *word;
  species = NormalSpecies(named);
  if (written != nullptr) *written = named;
  return true;
}

std::vector<std::string> MergedSpeciesNotes(const std::vector<SpeciesSpelling>& spellings) {
  std::map<std::string, std::set<std::string>> found;
  for (const SpeciesSpelling& spelling : spellings) {
    if (!spelling.species.empty()) found[spelling.species].insert(spelling.written);
  }
  std::vector<std::string> notes;
  for (const auto& [species, written] : found) {
    if (written.size() < 2) continue;
    std::string note = "species ";
    for (const std::string& spelling : written) {
      note += (note.size() > 8 ? ", '" : "'") + spelling + "'";
    }
    notes.push_back(note + " are counted as one: " + species);
  }
  return notes;
}

}  // namespace tarnel_app
