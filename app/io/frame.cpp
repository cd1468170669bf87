// SPDX-License-Identifier: MIT
#include "io/frame.h"

#include <cctype>
#include <filesystem>

namespace tarnel_app {

// Makes zero-filled frames and maps file formats to names and extensions; the way back from an
// extension compares with FileFormatExtension, so both directions agree.
Frame MakeFrame(int32_t width, int32_t height) {
  Frame frame;
  frame.width = width;
  frame.height = height;
  // Both sides are widened before multiplying, since 65536 x 65536 would overflow int32_t.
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

std::optional<FileFormat> FileFormatOfExtension(const std::string& path) {
  // A file called just ".raw" has no extension by the library's rules, so it yields no format.
  std::string extension = std::filesystem::path(path).extension().string();
  // tolower is undefined for negative values other than EOF, hence the unsigned cast.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const FileFormat format : {FileFormat::raw, FileFormat::pgm, FileFormat::png}) {
    if (extension == FileFormatExtension(format)) return format;
  }
  return std::nullopt;
}

}  // namespace tarnel_app
