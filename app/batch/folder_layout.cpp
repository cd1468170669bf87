// SPDX-License-Identifier: MIT
#include "batch/folder_layout.h"

#include <algorithm>

#include "common/ascii_text.h"
#include "common/errors.h"

namespace tarnel_app {
namespace {

// "{}" is too short to be a field, so ParseFolderLayout refuses it as a part with stray braces.
bool IsField(std::string_view part) {
  return part.size() > 2 && part.front() == '{' && part.back() == '}';
}

// Call it only for a part that passed IsField: on a shorter one, size() - 2 would wrap around.
std::string FieldName(std::string_view part) {
  return std::string(part.substr(1, part.size() - 2));
}

// The test for empty is needed because all_of is true for an empty range. The ranges are spelled
// out so that the locale has no say.
bool ValidFieldName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

}  // namespace

// The default goes through the same checks as a user's layout, so a change to kDefaultFolderLayout
// that breaks a rule throws UsageError here.
FolderLayout DefaultFolderLayout() { return ParseFolderLayout("layout", kDefaultFolderLayout); }

FolderLayout ParseFolderLayout(std::string_view optionName, std::string_view text) {
  FolderLayout layout;
  layout.text = std::string(text);
  layout.anyBefore = false;
  layout.anyAfter = false;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The "<=" lets a '/' at the end yield a last, empty part: "a/" gives "a" and "", and the empty
  // one is refused below. Empty text likewise gives one empty part.
  while (start <= text.size()) {
    const std::size_t slash = std::min(text.find('/', start), text.size());
    parts.emplace_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  // Throws every time, so the checks below can go on as if their condition had passed.
  const auto refuse = [&](const std::string& why) {
    throw UsageError(std::string(optionName) + " '" + std::string(text) + "': " + why);
  };
  if (!parts.empty() && parts.front() == "...") {
    layout.anyBefore = true;
    parts.erase(parts.begin());
  }
  // Looks at emptiness again, since removing the leading "..." may have taken the only part.
  if (!parts.empty() && parts.back() == "...") {
    layout.anyAfter = true;
    parts.pop_back();
  }
  int labels = 0;
  std::vector<std::string> seen;
  for (const std::string& part : parts) {
    if (part.empty()) refuse("an empty folder name (two '/' in a row, or one at an end)");
    // The outer ones are gone by now, so one found here stands in the middle, where the number of
    // folders it covers could not be told.
    if (part == "...") refuse("'...' stands first or last only");
    if (part.find_first_of("{}") != std::string::npos && !IsField(part)) {
      refuse("a part is a whole {NAME} or a folder name without braces: " + Quoted(part));
    }
    if (IsField(part)) {
      const std::string name = FieldName(part);
      if (!ValidFieldName(name)) refuse("{" + name + "}: a name of letters, digits and '_'");
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
        refuse("{" + name + "} stands twice");
      }
      seen.push_back(name);
      labels += name == "label";
    }
  }
  if (labels == 0 && std::find(seen.begin(), seen.end(), "species") != seen.end()) {
    refuse("{species} needs a {label} folder (a bona fide pair has no species)");
  }
  // Behind a leading "..." the number of folders skipped is unknown; ReadFolderFacts counts back
  // from the label folder to find where the parts begin.
  if (layout.anyBefore && labels == 0 && !parts.empty()) {
    refuse("a layout beginning with '...' needs a {label} to find its place");
  }
  layout.parts = std::move(parts);
  return layout;
}

// Matches the folders, outermost first, with the parts one by one. A misfit is reported in
// facts.error, not thrown, and facts read before it stay filled in, so look at error first.
FolderFacts ReadFolderFacts(const FolderLayout& layout, const std::vector<std::string>& folders) {
  FolderFacts facts;
  const std::string path = [&] {
    std::string joined;
    for (const std::string& folder : folders) joined += (joined.empty() ? "" : "/") + folder;
    return joined.empty() ? std::string(".") : joined;
  }();
  const auto conflict = [&](const std::string& why) {
    facts.error = "the folders " + path + " do not fit the layout " + layout.text + ": " + why;
    return facts;
  };
  // Two folders naming different labels contradict each other, whatever the layout.
  std::optional<PairLabel> first;
  std::string firstName;
  // Looks at every folder, also those that "..." or "*" would cover. Two words for the same label
  // pass.
  for (const std::string& folder : folders) {
    const std::optional<PairLabel> word = LabelWord(folder);
    if (!word) continue;
    if (first && *first != *word) {
      facts.error = "the folders " + Quoted(firstName) + " and " + Quoted(folder) + " on " + path +
                    " contradict each other (" + PairLabelName(*first) + " and " +
                    PairLabelName(*word) + ")";
      return facts;
    }
    if (!first) {
      first = word;
      firstName = folder;
    }
  }
  const auto labelPart = std::find(layout.parts.begin(), layout.parts.end(), "{label}");
  // Without a {label} this is the number of parts; it is used only under anyBefore.
  const std::size_t labelIndex = static_cast<std::size_t>(labelPart - layout.parts.begin());
  std::size_t offset = 0;
  if (layout.anyBefore) {
    const auto found = std::find_if(folders.begin(), folders.end(),
                                    [](const std::string& f) { return LabelWord(f).has_value(); });
    if (found == folders.end()) return facts;  // no label on the path: unlabelled
    const auto at = static_cast<std::size_t>(found - folders.begin());
    if (at < labelIndex) return conflict("too few folders before the label folder");
    // Lines the first label folder up with {label}. For ".../{subject}/{label}" and data/s01/fake,
    // labelIndex is 1 and the label is found at 2, so offset is 1: data is skipped and s01 is the
    // subject.
    offset = at - labelIndex;
  }
  std::size_t next = offset;
  bool live = false;
  for (const std::string& part : layout.parts) {
    // Skips the part without using up a folder, so with {label}/{species}/{subject} the path
    // live/s01 still gives s01 as the subject. live is set when {label} is read, so this concerns
    // a {species} after it.
    if (part == "{species}" && live) continue;  // a bona fide pair has no species folder
    if (next >= folders.size()) break;          // a short path: the rest stays empty
    const std::string& folder = folders[next++];
    if (!IsField(part)) {
      // "*" takes any one folder; other plain names must agree, ignoring ASCII case.
      if (part != "*" && AsciiLower(part) != AsciiLower(folder)) {
        return conflict("folder " + Quoted(folder) + " where the layout has " + Quoted(part));
      }
      continue;
    }
    const std::string name = FieldName(part);
    if (name == "label") {
      const std::optional<PairLabel> word = LabelWord(folder);
      if (!word) {
        return conflict("folder " + Quoted(folder) +
                        " where the layout has {label}: not live, fake, bona fide or attack");
      }
      facts.label = *word;
      live = *word == PairLabel::live;
    } else if (name == "species") {
      const std::string refusal = SpeciesRefusal(folder);
      if (!refusal.empty()) return conflict("folder " + Quoted(folder) + ": " + refusal);
      facts.species = NormalSpecies(folder);
      // Keeps the folder's own spelling beside the normal form.
      facts.speciesWritten = folder;
    } else if (name == "subject") {
      facts.subject = folder;
    } else {
      facts.attributes.emplace_back(name, folder);
    }
  }
  // Too many folders are an error unless the layout ends in "...", whereas too few are accepted
  // above.
  if (next < folders.size() && !layout.anyAfter) {
    return conflict("folder " + Quoted(folders[next]) + " past the end of the layout");
  }
  return facts;
}

}  // namespace tarnel_app
