// SPDX-License-Identifier: MIT
#include "batch/batch_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "common/ascii_text.h"
#include "common/errors.h"
#include "io/input_file.h"

namespace tarnel_app {
namespace {

namespace fs = std::filesystem;

// Turns a CSV manifest, a list on a stream or a folder tree of frames into BatchItems, one per
// pair, numbered from 1. ReadBatchInput picks the source. Both text forms go through
// ManifestReader::Next, which joins lines into records with CsvSplitter and builds items through
// PairItem; ReadFrameFolder walks the whole tree first and pairs afterwards. A bad row or folder
// becomes an item with inputError set, so the rest can go on, while InputError is thrown for input
// that cannot be used as a whole. Duplicates are marked last, on resolved paths.
std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // Without this return, first would be npos and substr would throw.
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Splits CSV records fed line by line; fields may be quoted with doubled
// quotes inside, and a quoted field may hold line breaks (the record then
// goes on in the next line).  Unquoted fields are trimmed.
class CsvSplitter {
 public:
  // Needed before each record: one given up with its quote still open leaves quoted_ set and its
  // fields in place.
  void Start() {
    fields_.clear();
    field_.clear();
    blank_ = true;
    quoted_ = false;
    wasQuoted_ = false;
  }

  // Keeps its state between calls, so a record can come in pieces. Fed a, "b,""c" it gives, after
  // Finish, the two fields a and b,"c.
  void Feed(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (quoted_) {
        // Tested before the closing quote, or the first of a doubled pair would end the field. The
        // look-ahead stops at the end of text, so both quotes must come in one call.
        if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
          Append('"');
          ++i;
        } else if (c == '"') {
          quoted_ = false;
        } else {
          Append(c);
        }
      } else if (c == '"' && blank_) {
        // A quote opens a field only when nothing but blanks came before it, and those blanks are
        // dropped. In 5"x7" the quotes are plain characters.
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

  // The last field has no comma after it and is ended here, so even an empty record yields one
  // field. The list returned is the splitter's own and lasts until the next Start.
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
    // Quoted content keeps its outer blanks; quoted_ is false again by now, so wasQuoted_ has to
    // remember the quotes.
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

// With base folder /data/set, ../a.raw becomes /data/a.raw; this works on the text alone, so links
// are not resolved. An empty path stays empty, so that PairItem can refuse it instead of getting
// the base folder as a frame.
std::string Resolve(const std::string& path, const std::string& baseFolder) {
  if (path.empty() || fs::path(path).is_absolute() || baseFolder.empty()) return path;
  return (fs::path(baseFolder) / path).lexically_normal().string();
}

bool IsFrameFileName(const fs::path& path) {
  const std::string extension = AsciiLower(path.extension().string());
  return extension == ".raw" || extension == ".bin" || extension == ".pgm" || extension == ".png";
}

std::vector<std::string> FolderParts(const fs::path& relativeFolder) {
  std::vector<std::string> parts;
  for (const fs::path& part : relativeFolder) {
    const std::string name = part.string();
    // Frames directly in the input folder have the relative path ".", which must give no parts.
    if (name != "." && !name.empty()) parts.push_back(name);
  }
  return parts;
}

// Fills in label and species together, and only where the input gave no label. The options'
// species is dropped unless their label is fake.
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
    // Where char is signed, bytes from 0x80 up, as in UTF-8 names, would otherwise be negative and
    // count as control characters.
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

}  // namespace

namespace {

// A header row's columns for one row: the paths, label, species, subject
// and attributes; a species column and a label that disagree fail the row.
BatchItem HeaderRowItem(int index, const ManifestHeader& header,
                        const std::vector<std::string>& fields, const std::string& baseFolder,
                        const BatchInputOptions& options, const std::string& where) {
  // A role the header does not name has a negative column and reads like an empty cell.
  const auto field = [&](int column) {
    return column < 0 ? std::string() : fields[static_cast<std::size_t>(column)];
  };
  BatchItem item;
  item.index = index;
  // Must come before any lookup: the header's column numbers index fields unchecked, and a short
  // row would be read past its end.
  if (fields.size() != header.width) {
    item.inputError = where + ": " + std::to_string(fields.size()) +
                      " fields where the header has " + std::to_string(header.width);
    return item;
  }
  item = PairItem(index, Resolve(field(header.reference), baseFolder),
                  Resolve(field(header.probe), baseFolder), field(header.label), options, where);
  // Set after PairItem, whose result replaces the whole item.
  item.subject = field(header.subject);
  for (const auto& [column, name] : header.attributes) {
    item.attributes.emplace_back(name, fields[column]);
  }
  const std::string species = field(header.species);
  // An earlier error is kept, and a blank species cell leaves the species the label or the options
  // gave.
  if (!item.inputError.empty() || Trim(species).empty()) return item;
  if (!SpeciesRefusal(species).empty()) {
    item.inputError = where + ": species '" + species + "': " + SpeciesRefusal(species);
  } else if (item.label != PairLabel::fake) {
    // PairItem has already applied the options' label, so a row without a label of its own gets
    // past this test when that default is fake.
    item.inputError = where + ": species '" + species + "' given for a " +
                      (item.label == PairLabel::live ? "bona fide" : "unlabelled") + " pair";
  } else if (!item.species.empty() && item.species != NormalSpecies(species)) {
    item.inputError = where + ": the label names species '" + item.speciesWritten +
                      "', the species column '" + species + "'";
  } else {
    // Reached when no species was set yet or both agree once normalised; the column's spelling
    // then becomes the written one.
    item.species = NormalSpecies(species);
    item.speciesWritten = Trim(species);
  }
  return item;
}

}  // namespace

// Compares paths as text, in their roles: a/../x.raw matches x.raw, but a link does not match its
// target, nor a pair its swapped twin. emplace leaves an existing entry alone, so if pairs 2, 5
// and 9 are alike, 5 and 9 both name pair 2.
void DuplicateFinder::Mark(BatchItem& item) {
  // A failed item may lack a path and must not count as the earlier pair.
  if (!item.inputError.empty()) return;
  std::error_code error;
  const auto normal = [&](const std::string& path) {
    return fs::absolute(path, error).lexically_normal().string();
  };
  const auto [found, added] =
      seen_.emplace(std::make_pair(normal(item.reference), normal(item.probe)), item.index);
  if (!added) {
    item.notes.push_back({"duplicate_pair",
                          "the same reference and probe as pair " + std::to_string(found->second)});
  }
}

void MarkDuplicatePairs(std::vector<BatchItem>& items) {
  DuplicateFinder finder;
  for (BatchItem& item : items) finder.Mark(item);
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
  // fmemopen may refuse a size of zero, which would turn empty text into an error.
  if (text.empty()) return items;
  // The cast only satisfies fmemopen's signature, as mode "r" does not write. The stream reads
  // from text itself, so text must outlive it.
  std::FILE* stream = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (stream == nullptr) throw InputError(FileMessage(name, "cannot read the manifest"));
  ManifestReader reader(stream, name, options);
  reader.SetBaseFolder(baseFolder);
  // Can be reused after each move, because Next assigns a whole new item before it returns true.
  BatchItem item;
  try {
    while (reader.Next(item)) items.push_back(std::move(item));
  } catch (...) {
    // The reader does not own this stream, so a throw from Next must close it here.
    std::fclose(stream);
    throw;
  }
  std::fclose(stream);
  return items;
}

ManifestReader::ManifestReader(const std::string& path, const BatchInputOptions& options)
    : stream_(nullptr),
      ownsStream_(true),
      name_(path),
      baseFolder_(fs::path(path).parent_path().string()),
      what_("manifest"),
      options_(options) {
  const int descriptor = OpenRegularFile(path);
  stream_ = fdopen(descriptor, "rb");
  if (stream_ == nullptr) {
    close(descriptor);
    throw InputError(FileMessage(path, "cannot read: " + SystemErrorText(errno)));
  }
}

ManifestReader::ManifestReader(std::FILE* stream, std::string name,
                               const BatchInputOptions& options)
    : stream_(stream), ownsStream_(false), name_(std::move(name)), what_("list"),
      options_(options) {}

ManifestReader::~ManifestReader() {
  if (ownsStream_ && stream_ != nullptr) std::fclose(stream_);
}

// Gives the line without its \n. A last line lacking \n still counts, while an end right after \n
// gives false and no extra empty line.
bool ManifestReader::ReadLine(std::string& line) {
  line.clear();
  int c = 0;
  // Takes no lock per byte, so no other thread may use the stream meanwhile.
  while ((c = getc_unlocked(stream_)) != EOF) {
    if (c == '\n') return true;
    // Comes after the line-end test, so a line of exactly the limit passes, and before the append,
    // so a longer one is never held whole.
    if (line.size() == kMaxManifestLineBytes) {
      throw InputError(FileMessage(name_, "line " + std::to_string(lineNumber_ + 1) +
                                              " is longer than " +
                                              std::to_string(kMaxManifestLineBytes) +
                                              " bytes, the limit for a " + what_ + " line"));
    }
    line += static_cast<char>(c);
  }
  // EOF stands for a failure as well as the end; unchecked, a read error would pass for the end of
  // the input.
  if (std::ferror(stream_)) {
    throw InputError(FileMessage(name_, std::string("cannot read the ") + what_));
  }
  return !line.empty();
}

bool ManifestReader::NextLine(std::string& line, int& number) {
  // Lines put back by Next come first and keep their old numbers, so messages stay right. They
  // skip the steps below, which were done when they were first read.
  if (!replay_.empty()) {
    number = replay_.front().first;
    line = std::move(replay_.front().second);
    replay_.pop_front();
    return true;
  }
  if (!ReadLine(line)) return false;
  number = ++lineNumber_;
  // Left in place, the mark would become part of the first field, and a quote after it would no
  // longer open a quoted field.
  if (number == 1 && line.rfind(kByteOrderMark, 0) == 0) line.erase(0, kByteOrderMark.size());
  RefuseBinary(line, name_, what_);
  return true;
}

// Skips blank and comment lines, gathers one record, then uses it as the header or turns it into
// an item. A bad row also returns true, with inputError set, so the caller can read on.
bool ManifestReader::Next(BatchItem& item) {
  std::string line;
  int number = 0;
  CsvSplitter splitter;
  // A line's text without the \r of a CR LF end, which a quoted field keeps.
  const auto feed = [&](std::string_view text) {
    const bool carriageReturn = !text.empty() && text.back() == '\r';
    // Left on, the \r would end up in the last field, since Trim removes only spaces and tabs.
    if (carriageReturn) text.remove_suffix(1);
    splitter.Feed(text);
    if (carriageReturn && splitter.Open()) splitter.Feed("\r");
  };
  while (NextLine(line, number)) {
    std::string_view text(line);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // Tests only the first line of a record: blank lines and lines starting with # inside an open
    // quote are read further down and stay in the field.
    if (Trim(std::string(text)).empty() || Trim(std::string(text)).front() == '#') continue;
    const std::string where = name_ + " line " + std::to_string(number);
    splitter.Start();
    feed(line);
    // A quoted field may hold line breaks: the record goes on, held here up
    // to a line's limit.  A quote never closed within it fails its first
    // line, and the lines after it are read again as rows of their own.
    std::vector<std::pair<int, std::string>> held;
    std::size_t bytes = line.size();
    bool closed = !splitter.Open();
    while (!closed) {
      std::string next;
      int nextNumber = 0;
      // The size is tested before the read, so a record may pass the limit by its last line. The
      // end of the input leaves the loop too.
      if (bytes > kMaxManifestLineBytes || !NextLine(next, nextNumber)) break;
      bytes += next.size() + 1;
      // NextLine took the \n off, but it belongs to the quoted field.
      splitter.Feed("\n");
      feed(next);
      held.emplace_back(nextNumber, std::move(next));
      closed = !splitter.Open();
    }
    if (!closed) {
      replay_.insert(replay_.begin(), std::make_move_iterator(held.begin()),
                     std::make_move_iterator(held.end()));
      // A broken first record uses up the chance of a header, so no later row is mistaken for one.
      if (firstRow_) {
        firstRow_ = false;
        if (!options_.columns.empty()) {
          throw InputError(where + ": no header row for the columns --columns names");
        }
      }
      item = BatchItem{};
      item.index = ++rows_;
      item.inputError = where + ": a quoted field is never closed";
      return true;
    }
    const std::vector<std::string>& fields = splitter.Finish();
    if (firstRow_) {
      firstRow_ = false;
      // A header gives no item and is not counted in rows_. If the record is no header, it goes on
      // below as data, unless --columns needs one.
      if ((header_ = ReadManifestHeader(fields, options_.columns, where))) continue;
      if (!options_.columns.empty()) {
        throw InputError(where + ": no header row for the columns --columns names");
      }
    }
    const int rowIndex = ++rows_;
    if (header_) {
      item = HeaderRowItem(rowIndex, *header_, fields, baseFolder_, options_, where);
      return true;
    }
    // Without a header, position decides the role. A trailing comma gives an empty third field,
    // which PairItem takes as no label.
    if (fields.size() < 2 || fields.size() > 3 || fields[0].empty() || fields[1].empty()) {
      item = BatchItem{};
      item.index = rowIndex;
      item.inputError = where + ": expected reference,probe[,label]";
    } else {
      item = PairItem(rowIndex, Resolve(fields[0], baseFolder_), Resolve(fields[1], baseFolder_),
                      fields.size() == 3 ? fields[2] : "", options_, where);
    }
    return true;
  }
  return false;
}

BatchItem PairItem(int index, std::string reference, std::string probe, std::string_view label,
                   const BatchInputOptions& options, const std::string& where) {
  BatchItem item;
  item.index = index;
  if (reference.empty() || probe.empty()) {
    item.inputError = where + ": a pair needs a reference and a probe path";
    return item;
  }
  // From here on the paths stay in the item even if the label is refused, so a failed row can
  // still show them.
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
  ManifestReader reader(path, options);
  std::vector<BatchItem> items;
  BatchItem item;
  while (reader.Next(item)) items.push_back(std::move(item));
  return items;
}

std::vector<BatchItem> ReadManifestStream(std::FILE* stream, const std::string& name,
                                          const BatchInputOptions& options) {
  ManifestReader reader(stream, name, options);
  std::vector<BatchItem> items;
  BatchItem item;
  while (reader.Next(item)) items.push_back(std::move(item));
  return items;
}

bool IsFolderFrameName(const std::string& name) {
  return !name.empty() && name.front() != '.' && IsFrameFileName(fs::path(name));
}

namespace {

// A folder can be in both maps: when its listing breaks off, the frames found so far are kept
// beside the message.
struct FolderWalk {
  std::map<std::string, std::vector<std::string>> framesByFolder;
  std::map<std::string, std::string> failedFolders;  // folder -> message
};

// Inode numbers are unique only within a device, so both are needed. Paths would not do, as each
// round of a link loop makes a longer one.
struct FolderIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderIdentity&) const = default;
};

// Walks a folder and those below it, links to folders followed; above holds
// the folders on the way down, so that a link back up is caught.
void WalkFolder(const fs::path& folder, std::vector<FolderIdentity>& above, FolderWalk& walk) {
  struct stat status {};
  if (stat(folder.c_str(), &status) != 0) {
    walk.failedFolders[folder.string()] =
        FileMessage(folder.string(), "cannot read the folder: " + SystemErrorText(errno));
    return;
  }
  const FolderIdentity identity{status.st_dev, status.st_ino};
  // Looks only at folders on the way down, so a folder reached through two separate links is
  // walked twice, under two paths.
  if (std::find(above.begin(), above.end(), identity) != above.end()) {
    walk.failedFolders[folder.string()] = FileMessage(
        folder.string(), "a link back to a folder above it (a loop); not followed again");
    return;
  }
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) {
    walk.failedFolders[folder.string()] =
        FileMessage(folder.string(), "cannot read the folder: " + error.message());
    return;
  }
  above.push_back(identity);
  std::vector<fs::path> subfolders;
  // A failed increment makes the iterator the end one, so error has to be looked at after the
  // loop.
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::path& path = entries->path();
    const std::string name = path.filename().string();
    if (name.empty() || name.front() == '.') continue;
    std::error_code kindError;
    // An entry whose status fails, such as a broken link, is neither folder nor file and is passed
    // over. Its own error code keeps that from looking like a failed listing.
    const fs::file_status kind = fs::status(path, kindError);  // links followed
    if (fs::is_directory(kind)) {
      subfolders.push_back(path);
    } else if (fs::is_regular_file(kind) && IsFolderFrameName(name)) {
      walk.framesByFolder[path.parent_path().string()].push_back(path.string());
    }
  }
  if (error) {
    walk.failedFolders[folder.string()] =
        FileMessage(folder.string(), "cannot read the folder: " + error.message());
  }
  // Runs even after a listing broke off, so subfolders seen before that still count.
  for (const fs::path& subfolder : subfolders) WalkFolder(subfolder, above, walk);
  above.pop_back();
}

}  // namespace

std::vector<BatchItem> ReadFrameFolder(const std::string& path, const BatchInputOptions& options) {
  FolderWalk walk;
  std::vector<FolderIdentity> above;
  WalkFolder(path, above, walk);
  // Only when the input folder itself failed and no frame was found does the batch stop; other
  // failures become rows.
  if (walk.framesByFolder.empty() && walk.failedFolders.count(path) != 0) {
    throw InputError(walk.failedFolders[path]);
  }
  std::vector<std::string> folders;
  for (const auto& entry : walk.framesByFolder) folders.push_back(entry.first);
  for (const auto& entry : walk.failedFolders) {
    // Keeps a folder that is in both maps from being listed twice.
    if (walk.framesByFolder.count(entry.first) == 0) folders.push_back(entry.first);
  }
  std::sort(folders.begin(), folders.end(),
            [](const std::string& a, const std::string& b) { return NaturalLess(a, b); });
  std::vector<BatchItem> items;
  for (const std::string& folder : folders) {
    // The failure gets a row of its own, ahead of the pairs from frames listed before it.
    if (const auto failed = walk.failedFolders.find(folder); failed != walk.failedFolders.end()) {
      BatchItem item;
      item.index = static_cast<int>(items.size()) + 1;
      item.inputError = failed->second;
      items.push_back(std::move(item));
    }
    const FolderFacts facts =
        ReadFolderFacts(options.layout, FolderParts(fs::path(folder).lexically_relative(path)));
    // For a folder that only failed, the lookup adds an empty list and so gives no pairs.
    for (FramePair& pair : PairFolderFrames(walk.framesByFolder[folder], options.roles)) {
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
      // A pairing error is kept over a layout error, as an item carries one message.
      if (item.inputError.empty() && !facts.error.empty()) {
        item.inputError =
            FileMessage(item.probe.empty() ? item.reference : item.probe, facts.error);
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
  // Tested first, so a folder or file named - has to be given as ./-.
  if (input == "-") {
    items = ReadManifestStream(stdin, "standard input", options);
    // Failed rows are items too, so this means no rows at all, as with a lone header or only
    // comments.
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
