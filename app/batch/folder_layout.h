// SPDX-License-Identifier: MIT
// What the folders above a pair's frames say about it: a layout template of
// folder names split at '/', each part one of
//   {label}     live, fake, bona fide, attack (pair_labels.h)
//   {species}   the attack species; a bona fide pair has no such folder
//   {subject}   the person the finger belongs to
//   {NAME}      any other attribute of the pair (letters, digits, '_')
//   *           any one folder
//   TEXT        a folder of that name (any case)
//   ...         any number of folders, first or last only
// The default, kDefaultFolderLayout, finds the label anywhere on the path
// with the species folder under an attack label: the program's rule from
// the start.  Parts missing at the end of a short path stay empty.  A path
// that contradicts the layout (a literal that differs, a {label} folder that
// is no label, folders past the end without a last "...") or itself (a
// second folder naming the other label: fake/silicone/live/...) is an error
// naming the conflict; the pair is then a failed row.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/pair_labels.h"

namespace tarnel_app {

inline constexpr const char* kDefaultFolderLayout = ".../{label}/{species}/...";

struct FolderLayout {
  std::string text = kDefaultFolderLayout;
  std::vector<std::string> parts;  // without the leading and trailing "..."
  bool anyBefore = true;
  bool anyAfter = true;
};

// --layout TEMPLATE; throws UsageError naming optionName for a bad one.
FolderLayout ParseFolderLayout(std::string_view optionName, std::string_view text);
FolderLayout DefaultFolderLayout();

using Attributes = std::vector<std::pair<std::string, std::string>>;

struct FolderFacts {
  PairLabel label = PairLabel::none;
  std::string species;         // normalised
  std::string speciesWritten;  // as the folder names it
  std::string subject;
  Attributes attributes;  // {NAME} parts, in layout order
  std::string error;      // the conflict, or ""
};

// The facts of a folder given relative to the input folder (its parts).
FolderFacts ReadFolderFacts(const FolderLayout& layout, const std::vector<std::string>& folders);

}  // namespace tarnel_app
