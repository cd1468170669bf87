// SPDX-License-Identifier: MIT
// The columns of a manifest.  A manifest whose first row names a reference
// and a probe column has a header: its columns are taken by name
// (reference, probe, label, species, subject, any case), in any order, and
// every other named column is an attribute of the row, kept in every output
// as the field attr_<name> (the name in lower case, other characters than
// letters and digits as '_').  A column mapping (--columns
// reference=ref_path,probe=probe_path,label=class) names the columns that
// hold those roles in a header of other words.  Without a header the rows
// are reference,probe[,label], as from the start.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnel_app {

// role -> the header's column name, for the roles a mapping renames.
using ColumnMapping = std::vector<std::pair<std::string, std::string>>;

// "ROLE=COLUMN[,ROLE=COLUMN...]"; throws UsageError naming optionName.
ColumnMapping ParseColumnMapping(std::string_view optionName, std::string_view text);

struct ManifestHeader {
  std::size_t width = 0;  // fields in each row
  int reference = -1;
  int probe = -1;
  int label = -1;
  int species = -1;
  int subject = -1;
  std::vector<std::pair<std::size_t, std::string>> attributes;  // column, field name
};

// The header these fields make, or nothing when they are a row of pairs.
// Throws InputError (naming `where`) for a header that names a column twice
// or lacks a column the mapping names.
std::optional<ManifestHeader> ReadManifestHeader(const std::vector<std::string>& fields,
                                                 const ColumnMapping& mapping,
                                                 const std::string& where);

// The field name of an attribute column: attr_ and its normal name.
std::string AttributeFieldName(std::string_view column);

}  // namespace tarnel_app
