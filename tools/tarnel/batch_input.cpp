// SPDX-License-Identifier: MIT
#include "batch_input.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "errors.h"

namespace tarnel_tool {
namespace {

namespace fs = std::filesystem;

// Turns a manifest, the same rows on a stream, or a folder tree into the ordered list of pairs a
// batch measures. The file and stream readers load the whole text and pass it to ParseManifest,
// which splits each row, resolves its paths and reads its label; the folder reader builds its
// pairs from sorted file names instead. A source that cannot be read throws InputError, while a
// bad row or an unpaired frame stays in the list as an item with inputError set, so one mistake
// does not stop the batch.
std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // Text of blanks alone has no first position, and substr would throw on npos.
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string Lower(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
  // above 127 are where char is signed.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Splits one CSV line; fields may be quoted with doubled quotes inside.
bool SplitCsvLine(const std::string& line, std::vector<std::string>& fields) {
  // The caller reuses one vector for all rows, so the previous row's fields must go first.
  fields.clear();
  std::string field;
  bool quoted = false;
  bool wasQuoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // A doubled quote is tested before a single one, or it would end the field: "a ""b"", c",d
      // gives the two fields a "b", c and d.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && Trim(field).empty()) {
      quoted = true;
      wasQuoted = true;
      // Drops the blanks between the comma and the opening quote.
      field.clear();
    } else if (c == ',') {
      // Blanks inside quotes are part of the value, so only unquoted fields are trimmed.
      fields.push_back(wasQuoted ? field : Trim(field));
      field.clear();
      wasQuoted = false;
    } else {
      field += c;
    }
  }
  // The line ended inside quotes; a quoted field cannot run on to the next line.
  if (quoted) return false;
  // The last field has no comma after it, so a,b, gives three fields, the third empty.
  fields.push_back(wasQuoted ? field : Trim(field));
  return true;
}

std::string Resolve(const std::string& path, const std::string& baseFolder) {
  // With data/sets as base, ../live/a.raw becomes data/live/a.raw; this works on the text alone
  // and does not ask the disk.
  if (path.empty() || fs::path(path).is_absolute() || baseFolder.empty()) return path;
  return (fs::path(baseFolder) / path).lexically_normal().string();
}

bool IsFrameFileName(const fs::path& path) {
  const std::string extension = Lower(path.extension().string());
  return extension == ".raw" || extension == ".bin" || extension == ".pgm" || extension == ".png";
}

PairLabel LabelOfFolder(const fs::path& relativeFolder) {
  PairLabel label = PairLabel::none;
  for (const fs::path& part : relativeFolder) {
    const std::string name = Lower(part.string());
    // The loop runs on after a match, so the deepest matching folder wins: live/day1/fake is fake.
    if (name == "live") label = PairLabel::live;
    if (name == "fake") label = PairLabel::fake;
  }
  return label;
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

std::vector<BatchItem> ParseManifest(const std::string& text, const std::string& name,
                                     const std::string& baseFolder) {
  std::vector<BatchItem> items;
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  bool firstRow = true;
  std::vector<std::string> fields;
  while (std::getline(lines, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trim(line).empty() || Trim(line).front() == '#') continue;
    const bool split = SplitCsvLine(line, fields);
    // Only the first row that is neither blank nor a comment can be a header.
    if (firstRow && split && fields.size() >= 2 && Lower(fields[0]) == "reference" &&
        Lower(fields[1]) == "probe") {
      firstRow = false;
      continue;  // the header
    }
    firstRow = false;
    BatchItem item;
    // Headers, comments and blank lines take no index but rejected rows do, so index and line
    // number can differ.
    item.index = static_cast<int>(items.size()) + 1;
    const std::string where = name + " line " + std::to_string(lineNumber);
    if (!split || fields.size() < 2 || fields.size() > 3 || fields[0].empty() ||
        fields[1].empty()) {
      item.inputError = where + ": expected reference,probe[,label]";
    } else {
      item.reference = Resolve(fields[0], baseFolder);
      item.probe = Resolve(fields[1], baseFolder);
      const std::string label = fields.size() == 3 ? Lower(fields[2]) : "";
      if (label == "live") {
        item.label = PairLabel::live;
      } else if (label == "fake") {
        item.label = PairLabel::fake;
      } else if (!label.empty()) {
        // The paths are already set here, so a row with a bad label still names its pair.
        item.inputError = where + ": label '" + fields[2] + "' is neither live nor fake";
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<BatchItem> ReadManifestFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw InputError(FileMessage(path, "cannot open the manifest: " + SystemErrorText(errno)));
  std::ostringstream text;
  // An empty file sets the fail bit on text, not on file, and so yields an empty list.
  text << file.rdbuf();
  if (file.bad()) throw InputError(FileMessage(path, "cannot read the manifest"));
  return ParseManifest(text.str(), path, fs::path(path).parent_path().string());
}

std::vector<BatchItem> ReadManifestStream(std::FILE* stream, const std::string& name) {
  std::string text;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, count);
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  if (std::ferror(stream)) throw InputError(FileMessage(name, "cannot read the list"));
  return ParseManifest(text, name, "");
}

std::vector<BatchItem> ReadFrameFolder(const std::string& path) {
  // The map orders the folders by path, which makes item order independent of the order the disk
  // lists them in.
  std::map<fs::path, std::vector<fs::path>> framesByFolder;
  std::error_code error;
  fs::recursive_directory_iterator walk(path, fs::directory_options::skip_permission_denied, error);
  if (error) throw InputError(FileMessage(path, "cannot read the folder: " + error.message()));
  // The error code above covers only opening the folder; stepping the iterator in the range loop
  // reports by exception.
  try {
    for (const fs::directory_entry& entry : walk) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name.front() == '.') continue;
      if (entry.is_regular_file(error) && IsFrameFileName(entry.path())) {
        framesByFolder[entry.path().parent_path()].push_back(entry.path());
      }
    }
  } catch (const fs::filesystem_error& failure) {
    throw InputError(FileMessage(path, std::string("cannot read the folder: ") + failure.what()));
  }
  std::vector<BatchItem> items;
  for (auto& [folder, frames] : framesByFolder) {
    std::sort(frames.begin(), frames.end());
    // The label comes from the path below the given folder, so a folder named live above it has no
    // effect.
    const PairLabel label = LabelOfFolder(folder.lexically_relative(path));
    for (std::size_t i = 0; i < frames.size(); i += 2) {
      BatchItem item;
      item.index = static_cast<int>(items.size()) + 1;
      item.reference = frames[i].string();
      item.label = label;
      if (i + 1 < frames.size()) {
        item.probe = frames[i + 1].string();
      } else {
        // With three frames a, b and c, the second item has c as reference and no probe.
        item.inputError = FileMessage(item.reference, "no probe frame follows it in its folder");
      }
      items.push_back(std::move(item));
    }
  }
  return items;
}

}  // namespace tarnel_tool
