// SPDX-License-Identifier: MIT
// An 8-bit frame in memory: rows back to back, row step = width.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/cli_values.h"  // kMaxFrameSide
#include "io/pixel_buffer.h"

namespace tarnel_app {

enum class FileFormat { raw, pgm, png };

struct Frame {
  int32_t width = 0;
  int32_t height = 0;
  PixelBuffer pixels;
};

// An RGB picture, three bytes per pixel.
struct ColourPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};

Frame MakeFrame(int32_t width, int32_t height);

const char* FileFormatName(FileFormat format);
const char* FileFormatExtension(FileFormat format);

// The format a file name's extension names: .raw, .pgm or .png in any case;
// none for another extension or none at all.
std::optional<FileFormat> FileFormatOfExtension(const std::string& path);

}  // namespace tarnel_app
