// SPDX-License-Identifier: MIT
#include "frame.h"

namespace tarnel_tool {

// Makes zero-filled frames and maps each file format to its name and extension.
Frame MakeFrame(int32_t width, int32_t height) {
  Frame frame;
  frame.width = width;
  frame.height = height;
  // Each side is widened before multiplying, as 65535 x 65535 overflows int32. Neither side may be
  // negative.
  frame.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  return frame;
}

const char* FileFormatName(FileFormat format) {
  switch (format) {
    case FileFormat::raw:
      return "raw";
    case FileFormat::pgm:
      return "pgm";
    case FileFormat::png:
      return "png";
  }
  // A value that no case handles is named raw, matching the fallback extension below.
  return "raw";
}

const char* FileFormatExtension(FileFormat format) {
  switch (format) {
    case FileFormat::raw:
      return ".raw";
    case FileFormat::pgm:
      return ".pgm";
    case FileFormat::png:
      return ".png";
  }
  return ".raw";
}

}  // namespace tarnel_tool
