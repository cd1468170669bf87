// SPDX-License-Identifier: MIT
// Reading frames from files, whatever their name: PNG and binary PGM are
// recognised by their first bytes, anything else must be a headerless raw
// frame of exactly width x height bytes.  Writing frames in any of the three.
#pragma once

#include <string>

#include "cli_values.h"
#include "frame.h"

namespace tarnel_tool {

struct LoadedFrame {
  Frame frame;
  FileFormat format = FileFormat::raw;
};

// Throws InputError with a message naming path and the problem.
LoadedFrame LoadFrame(const std::string& path, FrameSize rawSize);

// Encodes a frame in a file format.
std::string EncodeFrame(const Frame& frame, FileFormat format);

// Writes a frame atomically.  Throws InputError.
void SaveFrame(const std::string& path, const Frame& frame, FileFormat format);

// "raw", "pgm" or "png"; throws UsageError otherwise.
FileFormat ParseFileFormat(std::string_view optionName, std::string_view text);

}  // namespace tarnel_tool
