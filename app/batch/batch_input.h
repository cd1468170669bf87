// SPDX-License-Identifier: MIT
// The pairs of a batch: from a CSV manifest (reference,probe[,label] rows,
// label live, fake or fake:SPECIES), from a list in the same form on
// standard input, or from a folder of frames.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_pairing.h"

namespace tarnel_app {

enum class PairLabel { none, live, fake };

const char* PairLabelName(PairLabel label);  // "", "live", "fake"

// "live", "fake" or "fake:SPECIES" (words in any case; the species as
// written, trimmed).  False for anything else, "" included.
bool ParsePairLabel(std::string_view text, PairLabel& label, std::string& species);
// The refusal of such a text, after its name and value: "is none of ...".
std::string PairLabelRefusal();

struct BatchItem {
  int index = 0;  // 1-based, in input order
  std::string reference;
  std::string probe;
  PairLabel label = PairLabel::none;
  std::string species;     // presentation attack instrument of a fake pair, or ""
  std::string inputError;  // set when the row or the files do not form a pair
};

struct BatchInputOptions {
  RoleTokens roles;                   // how a folder's files pair
  PairLabel label = PairLabel::none;  // given to pairs without a label of their own
  std::string species;                // with label fake
};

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

  std::FILE* stream_;
  bool ownsStream_;
  std::string name_;
  std::string baseFolder_;
  const char* what_;  // "manifest" or "list"
  BatchInputOptions options_;
  int lineNumber_ = 0;
  int rows_ = 0;
  bool firstRow_ = true;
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
// natural order.  A pair below a folder named live is live, below one named
// fake is fake (any case), and below fake/SPECIES/ also carries that species.
// Linked folders are followed; a link back to a folder above it is a failed
// row naming it, and so is every folder that cannot be read.
std::vector<BatchItem> ReadFrameFolder(const std::string& path,
                                       const BatchInputOptions& options = {});

}  // namespace tarnel_app
