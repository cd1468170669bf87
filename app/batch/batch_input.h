// SPDX-License-Identifier: MIT
// The pairs of a batch: from a CSV manifest (reference,probe[,label] rows,
// label live, fake or fake:SPECIES and the other words of pair_labels.h, or
// named columns under a header row: manifest_columns.h), from a list in the
// same form on standard input, or from a folder of frames (its layout:
// folder_layout.h).  A pair listed twice is measured each time and carries
// the warning duplicate_pair.
#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_pairing.h"
#include "batch/folder_layout.h"
#include "batch/manifest_columns.h"
#include "batch/pair_labels.h"
#include "measure/measurements.h"

namespace tarnel_app {

struct BatchItem {
  int index = 0;  // 1-based, in input order
  std::string reference;
  std::string probe;
  PairLabel label = PairLabel::none;
  std::string species;         // presentation attack instrument of a fake pair (normalised), or ""
  std::string speciesWritten;  // the species as the input wrote it
  std::string subject;         // the person presenting, when known
  Attributes attributes;       // other named columns or layout parts: field name, value
  std::vector<Warning> notes;  // warnings the input gives (duplicate_pair)
  std::string inputError;      // set when the row or the files do not form a pair
};

struct BatchInputOptions {
  RoleTokens roles;                   // how a folder's files pair
  PairLabel label = PairLabel::none;  // given to pairs without a label of their own
  std::string species;                // with label fake
  FolderLayout layout = DefaultFolderLayout();  // what a folder tree's folders say
  ColumnMapping columns;                        // a manifest header's names for the roles
};

// Flags (duplicate_pair) each pair whose reference and probe, made absolute
// and normal, are those of an earlier pair.
void MarkDuplicatePairs(std::vector<BatchItem>& items);

// The same one pair at a time, for a streamed manifest: it keeps each
// pair's two paths (not its row).
class DuplicateFinder {
 public:
  void Mark(BatchItem& item);

 private:
  std::map<std::pair<std::string, std::string>, int> seen_;
};

// Spellings merged into one species, each once (pair_labels.h).
std::vector<std::string> SpeciesNotes(const std::vector<BatchItem>& items);

// One pair given as data (an item of a list): its paths as they are, any
// bytes but NUL (a relative one is taken from the current folder), and its
// label as a manifest's label column gives it ("" for the options' label).
// A missing path or an unknown label makes a failed item, its message
// beginning with `where`.
BatchItem PairItem(int index, std::string reference, std::string probe, std::string_view label,
                   const BatchInputOptions& options, const std::string& where);

// The longest line a manifest may hold; a longer one refuses the input (a
// row names two paths of at most PATH_MAX bytes each and a label).
inline constexpr std::size_t kMaxManifestLineBytes = std::size_t{1} << 16;

// A manifest read row by row, whatever its size: memory holds one line.
// Relative paths are taken from baseFolder ("" for the current folder).
class ManifestReader {
 public:
  // A manifest file, opened at once (a FIFO or device is refused).
  ManifestReader(const std::string& path, const BatchInputOptions& options);
  // A stream (standard input: "-"), not closed here.
  ManifestReader(std::FILE* stream, std::string name, const BatchInputOptions& options);
  ~ManifestReader();
  ManifestReader(const ManifestReader&) = delete;
  ManifestReader& operator=(const ManifestReader&) = delete;

  // The next row; false at the end.  Throws InputError when the input cannot
  // be read, is not text, or holds a line longer than kMaxManifestLineBytes.
  bool Next(BatchItem& item);
  // Where relative paths are taken from.
  void SetBaseFolder(std::string folder) { baseFolder_ = std::move(folder); }

 private:
  bool ReadLine(std::string& line);
  // The next line: one read again first (see Next), else the stream's.
  bool NextLine(std::string& line, int& number);

  std::FILE* stream_;
  bool ownsStream_;
  std::string name_;
  std::string baseFolder_;
  const char* what_;  // "manifest" or "list"
  BatchInputOptions options_;
  int lineNumber_ = 0;
  int rows_ = 0;
  bool firstRow_ = true;
  std::optional<ManifestHeader> header_;  // when the first row names the columns

  // Lines to read again, with their numbers (see Next).
  std::deque<std::pair<int, std::string>> replay_;
};

// INPUT as batch takes it: "-" (standard input), a folder, or a manifest
// file.  Throws InputError when it cannot be read, is not text, or holds no
// pairs.
std::vector<BatchItem> ReadBatchInput(const std::string& input, const BatchInputOptions& options);

// A manifest file; relative paths are taken from the manifest's folder.
// Throws InputError when the manifest cannot be read or has binary content.
std::vector<BatchItem> ReadManifestFile(const std::string& path,
                                        const BatchInputOptions& options = {});

// The same form read from standard input; relative paths are taken from
// the current folder.
std::vector<BatchItem> ReadManifestStream(std::FILE* stream, const std::string& name,
                                          const BatchInputOptions& options = {});

// Manifest text, for both of the above; a UTF-8 byte-order mark at its
// start is skipped.
std::vector<BatchItem> ParseManifest(const std::string& text, const std::string& name,
                                     const std::string& baseFolder,
                                     const BatchInputOptions& options = {});

// A folder, searched recursively: within each folder the frame files (.raw,
// .bin, .pgm, .png, any case) pair as batch_pairing.h says; folders come in
// natural order.  The folders between the input and the frames give the
// label, species, subject and attributes by the options' layout; by default
// a pair below a folder named live is live, below fake is fake (any case),
// and below fake/SPECIES/ also carries that species.  Linked folders are
// followed; a link back to a folder above it is a failed row naming it, and
// so is every folder that cannot be read.

// A file name a folder's pairing takes: not hidden (no leading '.'), with
// a frame extension (.raw, .bin, .pgm, .png, any case).
bool IsFolderFrameName(const std::string& name);

std::vector<BatchItem> ReadFrameFolder(const std::string& path,
                                       const BatchInputOptions& options = {});

}  // namespace tarnel_app
