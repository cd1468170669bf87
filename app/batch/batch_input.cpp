// SPDX-License-Identifier: MIT
#include "batch/batch_input.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "common/errors.h"
#include "io/input_file.h"

namespace tarnel_app {
namespace {

namespace fs = std::filesystem;

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Splits CSV records fed line by line; fields may be quoted with doubled
// quotes inside, and a quoted field may hold line breaks (the record then
// goes on in the next line).  Unquoted fields are trimmed.
class CsvSplitter {
 public:
  void Start() {
    fields_.clear();
    field_.clear();
    blank_ = true;
    quoted_ = false;
    wasQuoted_ = false;
  }

  void Feed(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (quoted_) {
        if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
          Append('"');
          ++i;
        } else if (c == '"') {
          quoted_ = false;
        } else {
          Append(c);
        }
      } else if (c == '"' && blank_) {
        quoted_ = true;
        wasQuoted_ = true;
        field_.clear();
      } else if (c == ',') {
        EndField();
      } else {
        Append(c);
      }
    }
  }

  // Inside a quoted field: the record needs more lines.
  bool Open() const { return quoted_; }

  const std::vector<std::string>& Finish() {
    EndField();
    return fields_;
  }

 private:
  void Append(char c) {
    field_ += c;
    blank_ = blank_ && (c == ' ' || c == '\t');
  }

  void EndField() {
    fields_.push_back(wasQuoted_ ? field_ : Trim(field_));
    field_.clear();
    blank_ = true;
    wasQuoted_ = false;
  }

  std::vector<std::string> fields_;
  std::string field_;
  bool blank_ = true;  // field_ holds only spaces and tabs
  bool quoted_ = false;
  bool wasQuoted_ = false;
};

std::string Resolve(const std::string& path, const std::string& baseFolder) {
  if (path.empty() || fs::path(path).is_absolute() || baseFolder.empty()) return path;
  return (fs::path(baseFolder) / path).lexically_normal().string();
}

bool IsFrameFileName(const fs::path& path) {
  const std::string extension = Lower(path.extension().string());
  return extension == ".raw" || extension == ".bin" || extension == ".pgm" || extension == ".png";
}

std::vector<std::string> FolderParts(const fs::path& relativeFolder) {
  std::vector<std::string> parts;
  for (const fs::path& part : relativeFolder) {
    const std::string name = part.string();
    if (name != "." && !name.empty()) parts.push_back(name);
  }
  return parts;
}

void ApplyDefaultLabel(BatchItem& item, const BatchInputOptions& options) {
  if (item.label != PairLabel::none) return;
  item.label = options.label;
  item.species = options.label == PairLabel::fake ? options.species : "";
  item.speciesWritten = item.species;
}


constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Text files hold no NUL and no control characters but tab, line ends and
// form feeds; any frame (dark pixels, a PNG signature) does.
bool LooksBinary(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f' &&
            byte != '\v') ||
           byte == 0x7F;
  });
}

void RefuseBinary(std::string_view bytes, const std::string& name, const char* what) {
  if (LooksBinary(bytes)) {
    throw InputError(FileMessage(name, std::string("not a ") + what +
                                           ": binary content (a frame file?); expected text "
                                           "rows reference,probe[,label]"));
  }
}

// Reads a stream's manifest, stopping at the first block that is not text.
std::string ReadManifestText(std::FILE* stream, const std::string& name, const char* what) {
  std::string text;
  char buffer[65536];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
    RefuseBinary(std::string_view(buffer, count), name, what);
    text.append(buffer, count);
  }
  if (std::ferror(stream))
    throw InputError(FileMessage(name, std::string("cannot read the ") + what));
  return text;
}

}  // namespace

namespace {

// A header row's columns for one row: the paths, label, species, subject
// and attributes; a species column and a label that disagree fail the row.
BatchItem HeaderRowItem(int index, const ManifestHeader& header,
                        const std::vector<std::string>& fields, const std::string& baseFolder,
                        const BatchInputOptions& options, const std::string& where) {
  const auto field = [&](int column) {
    return column < 0 ? std::string() : fields[static_cast<std::size_t>(column)];
  };
  BatchItem item;
  item.index = index;
  if (fields.size() != header.width) {
    item.inputError = where + ": " + std::to_string(fields.size()) + " fields where the header has " +
                      std::to_string(header.width);
    return item;
  }
  item = PairItem(index, Resolve(field(header.reference), baseFolder),
                  Resolve(field(header.probe), baseFolder), field(header.label), options, where);
  item.subject = field(header.subject);
  for (const auto& [column, name] : header.attributes) {
    item.attributes.emplace_back(name, fields[column]);
  }
  const std::string species = field(header.species);
  if (!item.inputError.empty() || Trim(species).empty()) return item;
  if (!SpeciesRefusal(species).empty()) {
    item.inputError = where + ": species '" + species + "': " + SpeciesRefusal(species);
  } else if (item.label != PairLabel::fake) {
    item.inputError = where + ": species '" + species + "' given for a " +
                      (item.label == PairLabel::live ? "bona fide" : "unlabelled") + " pair";
  } else if (!item.species.empty() && item.species != NormalSpecies(species)) {
    item.inputError = where + ": the label names species '" + item.speciesWritten +
                      "', the species column '" + species + "'";
  } else {
    item.species = NormalSpecies(species);
    item.speciesWritten = Trim(species);
  }
  return item;
}

}  // namespace

void MarkDuplicatePairs(std::vector<BatchItem>& items) {
  std::map<std::pair<std::string, std::string>, int> seen;
  for (BatchItem& item : items) {
    if (!item.inputError.empty()) continue;
    std::error_code error;
    const auto normal = [&](const std::string& path) {
      return fs::absolute(path, error).lexically_normal().string();
    };
    const auto [found, added] = seen.emplace(
        std::make_pair(normal(item.reference), normal(item.probe)), item.index);
    if (!added) {
      item.notes.push_back({"duplicate_pair", "the same reference and probe as pair " +
                                                  std::to_string(found->second)});
    }
  }
}

std::vector<std::string> SpeciesNotes(const std::vector<BatchItem>& items) {
  std::vector<SpeciesSpelling> spellings;
  for (const BatchItem& item : items) spellings.push_back({item.species, item.speciesWritten});
  return MergedSpeciesNotes(spellings);
}

std::vector<BatchItem> ParseManifest(const std::string& text, const std::string& name,
                                     const std::string& baseFolder,
                                     const BatchInputOptions& options) {
  std::vector<BatchItem> items;
  const std::string_view all = text.rfind(kByteOrderMark, 0) == 0
                                   ? std::string_view(text).substr(kByteOrderMark.size())
                                   : std::string_view(text);
  bool firstRow = true;
  std::optional<ManifestHeader> header;
  CsvSplitter splitter;
  // One record: the split fields, or none when its quote is never closed.
  const auto row = [&](const std::vector<std::string>* fields, int lineNumber) {
    const bool split = fields != nullptr;
    const std::string where = name + " line " + std::to_string(lineNumber);
    if (firstRow) {
      firstRow = false;
      if (split && (header = ReadManifestHeader(*fields, options.columns, where))) return;
      if (!options.columns.empty()) {
        throw InputError(where + ": no header row for the columns --columns names");
      }
    }
    BatchItem item;
    item.index = static_cast<int>(items.size()) + 1;
    if (header && split) {
      items.push_back(HeaderRowItem(item.index, *header, *fields, baseFolder, options, where));
      return;
    }
    if (!split) {
      item.inputError = where + ": a quoted field is never closed";
    } else if (fields->size() < 2 || fields->size() > 3 || (*fields)[0].empty() ||
               (*fields)[1].empty()) {
      item.inputError = where + ": expected reference,probe[,label]";
    } else {
      item =
          PairItem(item.index, Resolve((*fields)[0], baseFolder), Resolve((*fields)[1], baseFolder),
                   fields->size() == 3 ? (*fields)[2] : "", options, where);
    }
    items.push_back(std::move(item));
  };
  std::size_t position = 0;
  int lineNumber = 0;
  std::size_t recordEnd = 0;  // where the line a record starts on ends
  int recordLine = 0;         // 0: no record open
  while (position < all.size()) {
    const std::size_t lineEnd = std::min(all.find('\n', position), all.size());
    std::string_view line = all.substr(position, lineEnd - position);
    position = lineEnd + 1;
    ++lineNumber;
    const bool carriageReturn = !line.empty() && line.back() == '\r';
    if (carriageReturn) line.remove_suffix(1);
    if (recordLine == 0) {
      const std::string trimmed = Trim(std::string(line));
      if (trimmed.empty() || trimmed.front() == '#') continue;
      splitter.Start();
      recordLine = lineNumber;
      recordEnd = position;
    } else {
      splitter.Feed("\n");
    }
    splitter.Feed(line);
    if (carriageReturn && splitter.Open()) splitter.Feed("\r");
    if (!splitter.Open()) {
      row(&splitter.Finish(), recordLine);
      recordLine = 0;
    } else if (position >= all.size()) {
      // A quote never closed: that line fails, the lines after it are
      // read again as records of their own.
      row(nullptr, recordLine);
      lineNumber = recordLine;
      position = recordEnd;
      recordLine = 0;
    }
  }
  return items;
}

BatchItem PairItem(int index, std::string reference, std::string probe, std::string_view label,
                   const BatchInputOptions& options, const std::string& where) {
  BatchItem item;
  item.index = index;
  if (reference.empty() || probe.empty()) {
    item.inputError = where + ": a pair needs a reference and a probe path";
    return item;
  }
  item.reference = std::move(reference);
  item.probe = std::move(probe);
  if (Trim(std::string(label)).empty()) {
    ApplyDefaultLabel(item, options);
  } else if (!ParsePairLabel(label, item.label, item.species, &item.speciesWritten)) {
    item.inputError = where + ": label '" + std::string(label) + "' " + PairLabelRefusal();
  }
  return item;
}

std::vector<BatchItem> ReadManifestFile(const std::string& path, const BatchInputOptions& options) {
  // The frames' reader: a FIFO or device is refused at once, never waited on.
  const PixelBuffer bytes = ReadFrameFile(path);
  const std::string text(bytes.begin(), bytes.end());
  RefuseBinary(text, path, "manifest");
  return ParseManifest(text, path, fs::path(path).parent_path().string(), options);
}

std::vector<BatchItem> ReadManifestStream(std::FILE* stream, const std::string& name,
                                          const BatchInputOptions& options) {
  return ParseManifest(ReadManifestText(stream, name, "list"), name, "", options);
}

std::vector<BatchItem> ReadFrameFolder(const std::string& path, const BatchInputOptions& options) {
  std::map<std::string, std::vector<std::string>> framesByFolder;
  std::error_code error;
  fs::recursive_directory_iterator walk(path, fs::directory_options::skip_permission_denied, error);
  if (error) throw InputError(FileMessage(path, "cannot read the folder: " + error.message()));
  try {
    for (const fs::directory_entry& entry : walk) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || name.front() == '.') continue;
      if (entry.is_regular_file(error) && IsFrameFileName(entry.path())) {
        framesByFolder[entry.path().parent_path().string()].push_back(entry.path().string());
      }
    }
  } catch (const fs::filesystem_error& failure) {
    throw InputError(FileMessage(path, std::string("cannot read the folder: ") + failure.what()));
  }
  std::vector<std::string> folders;
  for (const auto& entry : framesByFolder) folders.push_back(entry.first);
  std::sort(folders.begin(), folders.end(),
            [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
  std::vector<BatchItem> items;
  for (const std::string& folder : folders) {
    const FolderFacts facts =
        ReadFolderFacts(options.layout, FolderParts(fs::path(folder).lexically_relative(path)));
    for (FramePair& pair : PairFolderFrames(framesByFolder[folder], options.roles)) {
      BatchItem item;
      item.index = static_cast<int>(items.size()) + 1;
      item.reference = std::move(pair.reference);
      item.probe = std::move(pair.probe);
      item.label = facts.label;
      item.species = facts.species;
      item.speciesWritten = facts.speciesWritten;
      item.subject = facts.subject;
      item.attributes = facts.attributes;
      item.inputError = std::move(pair.error);
      if (item.inputError.empty() && !facts.error.empty()) {
        item.inputError = FileMessage(item.probe.empty() ? item.reference : item.probe, facts.error);
      }
      ApplyDefaultLabel(item, options);
      items.push_back(std::move(item));
    }
  }
  return items;
}

std::vector<BatchItem> ReadBatchInput(const std::string& input, const BatchInputOptions& options) {
  std::vector<BatchItem> items;
  std::error_code error;
  if (input == "-") {
    items = ReadManifestStream(stdin, "standard input", options);
    if (items.empty()) throw InputError(FileMessage(input, "no pairs to measure in the list"));
  } else if (fs::is_directory(input, error)) {
    items = ReadFrameFolder(input, options);
    if (items.empty()) {
      throw InputError(FileMessage(input,
                                   "no pairs to measure: the folder holds no frame files "
                                   "(.raw .bin .pgm .png)"));
    }
  } else {
    items = ReadManifestFile(input, options);
    if (items.empty()) throw InputError(FileMessage(input, "no pairs to measure in the manifest"));
  }
  MarkDuplicatePairs(items);
  return items;
}

}  // namespace tarnel_app
