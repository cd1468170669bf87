// SPDX-License-Identifier: MIT
// The pairs of a batch: from a CSV manifest (reference,probe[,label] rows,
// label live or fake), from a list in the same form on standard input, or
// from a folder of frames.
#pragma once

#include <string>
#include <vector>

namespace tarnel_tool {

enum class PairLabel { none, live, fake };

const char* PairLabelName(PairLabel label);  // "", "live", "fake"

struct BatchItem {
  int index = 0;  // 1-based, in input order
  std::string reference;
  std::string probe;
  PairLabel label = PairLabel::none;
  std::string inputError;  // set when the manifest row itself is unusable
};

// A manifest file; relative paths are taken from the manifest's folder.
// Throws InputError when the manifest cannot be read.
std::vector<BatchItem> ReadManifestFile(const std::string& path);

// The same form read from standard input; relative paths are taken from
// the current folder.
std::vector<BatchItem> ReadManifestStream(std::FILE* stream, const std::string& name);

// Manifest text, for both of the above.
std::vector<BatchItem> ParseManifest(const std::string& text, const std::string& name,
                                     const std::string& baseFolder);

// A folder, searched recursively: in each folder the frame files (.raw, .bin,
// .pgm, .png, any case) are sorted by name and paired two by two, first the
// reference, then the probe.  A pair whose path below the folder has a
// folder named live or fake carries that label.
std::vector<BatchItem> ReadFrameFolder(const std::string& path);

}  // namespace tarnel_tool
