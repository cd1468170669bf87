// SPDX-License-Identifier: MIT
#include "batch/manifest_columns.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/ascii_text.h"
#include "common/errors.h"

namespace tarnel_app {
namespace {

constexpr const char* kRoles[] = {"reference", "probe", "label", "species", "subject"};

bool IsRole(std::string_view name) {
  return std::any_of(std::begin(kRoles), std::end(kRoles),
                     [&](const char* role) { return name == role; });
}

}  // namespace

std::string AttributeFieldName(std::string_view column) {
  std::string name = "attr_";
  for (const char c : AsciiLower(column)) {
    name += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_';
  }
  return name;
}

ColumnMapping ParseColumnMapping(std::string_view optionName, std::string_view text) {
  ColumnMapping mapping;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view item = text.substr(start, comma - start);
    const std::size_t equals = item.find('=');
    const std::string role = AsciiLower(item.substr(0, std::min(equals, item.size())));
    const std::string column =
        equals == std::string_view::npos ? "" : std::string(item.substr(equals + 1));
    if (!IsRole(role) || column.empty()) {
      throw UsageError(std::string(optionName) + " '" + std::string(text) +
                       "': expected ROLE=COLUMN items, ROLE one of reference, probe, label, "
                       "species, subject");
    }
    if (std::any_of(mapping.begin(), mapping.end(),
                    [&](const auto& entry) { return entry.first == role; })) {
      throw UsageError(std::string(optionName) + " '" + std::string(text) + "': " + role +
                       " is named twice");
    }
    mapping.emplace_back(role, column);
    start = comma + 1;
  }
  return mapping;
}

std::optional<ManifestHeader> ReadManifestHeader(const std::vector<std::string>& fields,
                                                 const ColumnMapping& mapping,
                                                 const std::string& where) {
  // The column name each role has in this manifest.
  std::vector<std::pair<std::string, std::string>> names;
  for (const char* role : kRoles) {
    std::string column = role;
    for (const auto& [mapped, name] : mapping) {
      if (mapped == role) column = AsciiLower(name);
    }
    names.emplace_back(role, column);
  }
  const auto columnOf = [&](const std::string& name) -> int {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (AsciiLower(fields[i]) == name) return static_cast<int>(i);
    }
    return -1;
  };
  if (columnOf(names[0].second) < 0 || columnOf(names[1].second) < 0) {
    if (!mapping.empty()) {
      throw InputError(where + ": no header row with the columns " + names[0].second + " and " +
                       names[1].second + " that --columns names");
    }
    return std::nullopt;
  }
  ManifestHeader header;
  header.width = fields.size();
  std::set<std::string> seen;  // a set: a header may have thousands of columns
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string name = AsciiLower(fields[i]);
    if (name.empty())
      throw InputError(where + ": header column " + std::to_string(i + 1) + " has no name");
    if (!seen.insert(name).second) {
      throw InputError(where + ": the header names column '" + fields[i] + "' twice");
    }
    const auto role = std::find_if(names.begin(), names.end(),
                                   [&](const auto& entry) { return entry.second == name; });
    const int column = static_cast<int>(i);
    if (role == names.end()) {
      header.attributes.emplace_back(i, AttributeFieldName(fields[i]));
    } else if (role->first == "reference") {
      header.reference = column;
    } else if (role->first == "probe") {
      header.probe = column;
    } else if (role->first == "label") {
      header.label = column;
    } else if (role->first == "species") {
      header.species = column;
    } else {
      header.subject = column;
    }
  }
  for (const auto& [role, name] : mapping) {
    if (columnOf(AsciiLower(name)) < 0) {
      throw InputError(where + ": no column '" + name + "' for " + role + " (--columns)");
    }
  }
  std::map<std::string, std::size_t> firstColumn;  // field name -> its first column
  for (const auto& [column, name] : header.attributes) {
    const auto [first, added] = firstColumn.emplace(name, column);
    if (!added) {
      throw InputError(where + ": the columns '" + fields[first->second] + "' and '" +
                       fields[column] + "' make one field name " + name);
    }
  }
  return header;
}

}  // namespace tarnel_app
