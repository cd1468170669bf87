// SPDX-License-Identifier: MIT
#include "frame_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include "atomic_file.h"
#include "errors.h"
#include "png_io.h"

namespace tarnel_tool {
namespace {

// No frame file of the sensor comes near this; larger files are refused
// before they are read.
constexpr uint64_t kMaxFileBytes = uint64_t{1} << 28;

// Owns one open descriptor and closes it on every way out of ReadWholeFile, throws included. It
// cannot be copied, as two owners would close the same descriptor twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FileDescriptor() {
    // A failed open leaves -1 here, which must not be closed.
    if (descriptor_ >= 0) close(descriptor_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

// Reads until the end of the file instead of trusting the reported size, so pipes work as well as
// regular files.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  const FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) throw InputError(FileMessage(path, "cannot open: " + SystemErrorText(errno)));
  struct stat status {};
  if (fstat(file.get(), &status) != 0) {
    throw InputError(FileMessage(path, "cannot read: " + SystemErrorText(errno)));
  }
  if (S_ISDIR(status.st_mode)) throw InputError(FileMessage(path, "is a directory, not a frame"));
  // Only a regular file reports a usable size up front; other kinds are stopped by the limit
  // inside the loop.
  if (S_ISREG(status.st_mode) && static_cast<uint64_t>(status.st_size) > kMaxFileBytes) {
    throw InputError(FileMessage(
        path, "oversized: " + std::to_string(status.st_size) + " bytes, far more than any frame"));
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t count = read(file.get(), buffer, sizeof buffer);
    if (count < 0) {
      // A signal interrupted the call before any data came, so it is simply repeated.
      if (errno == EINTR) continue;
      throw InputError(FileMessage(path, "cannot read: " + SystemErrorText(errno)));
    }
    if (count == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + count);
    // Tested on each turn, so at most one buffer of 65536 bytes is held beyond the limit. It also
    // catches a file that grows while being read.
    if (bytes.size() > kMaxFileBytes) {
      throw InputError(FileMessage(path, "oversized: far more bytes than any frame"));
    }
  }
  return bytes;
}

bool StartsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
  // The length is compared first so that memcmp never reads past a short file.
  return bytes.size() >= prefix.size() &&
         std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

bool IsPnmWhitespace(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads one decimal header field of a PGM, skipping whitespace and comments.
bool ReadPgmNumber(std::span<const uint8_t> bytes, std::size_t& position, uint32_t& value) {
  // Repeats because more whitespace or another comment may follow a comment. The newline that ends
  // a comment is skipped on the next turn.
  for (;;) {
    while (position < bytes.size() && IsPnmWhitespace(bytes[position])) ++position;
    if (position < bytes.size() && bytes[position] == '#') {
      while (position < bytes.size() && bytes[position] != '\n') ++position;
      continue;
    }
    break;
  }
  const std::size_t first = position;
  uint64_t number = 0;
  while (position < bytes.size() && bytes[position] >= '0' && bytes[position] <= '9') {
    number = number * 10 + (bytes[position] - '0');
    // Tested after each digit, so a long run of digits cannot overflow: 16777215 is the largest
    // value accepted.
    if (number > 0xFFFFFFu) return false;
    ++position;
  }
  value = static_cast<uint32_t>(number);
  // Without a single digit the field counts as missing.
  return position > first;
}

Frame DecodePgm(std::span<const uint8_t> bytes, const std::string& path) {
  // LoadFrame has already matched the two bytes "P5" and the whitespace after them.
  std::size_t position = 2;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t maxValue = 0;
  if (!ReadPgmNumber(bytes, position, width) || !ReadPgmNumber(bytes, position, height) ||
      !ReadPgmNumber(bytes, position, maxValue) || position >= bytes.size() ||
      !IsPnmWhitespace(bytes[position])) {
    throw InputError(FileMessage(path, "damaged PGM header"));
  }
  // Skips exactly one byte, because the first pixel may itself have the value of a whitespace
  // character, such as 10.
  ++position;  // the single whitespace byte before the pixels
  if (maxValue != 255) {
    throw InputError(FileMessage(path, "PGM with maximum value " + std::to_string(maxValue) +
                                           "; only 8-bit PGM (maximum 255) frames are read"));
  }
  // These bounds also make the casts to int32 below lossless.
  if (width == 0 || height == 0 || width > 65535 || height > 65535) {
    throw InputError(FileMessage(path, "PGM size " + std::to_string(width) + "x" +
                                           std::to_string(height) + " is out of range"));
  }
  const uint64_t expected = uint64_t{width} * height;
  // Cannot wrap below zero: position was inside the data before it moved on by one.
  const uint64_t present = bytes.size() - position;
  if (present < expected) {
    throw InputError(FileMessage(path, "truncated PGM: " + std::to_string(present) +
                                           " pixel bytes of " + std::to_string(expected)));
  }
  if (present > expected) {
    throw InputError(FileMessage(
        path, "oversized PGM: " + std::to_string(present - expected) + " bytes after the pixels"));
  }
  Frame frame = MakeFrame(static_cast<int32_t>(width), static_cast<int32_t>(height));
  // The two checks above made the remaining bytes equal the frame's pixel count, so the copy stays
  // within both buffers.
  std::memcpy(frame.pixels.data(), bytes.data() + position, frame.pixels.size());
  return frame;
}

// Names a few formats that are recognisable but not read, for the message.
const char* KnownOtherFormat(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  static constexpr uint8_t kGif[] = {'G', 'I', 'F', '8'};
  static constexpr uint8_t kTiffLittle[] = {'I', 'I', 42, 0};
  static constexpr uint8_t kTiffBig[] = {'M', 'M', 0, 42};
  if (StartsWith(bytes, kJpeg)) return "JPEG";
  if (StartsWith(bytes, kGif)) return "GIF";
  if (StartsWith(bytes, kTiffLittle) || StartsWith(bytes, kTiffBig)) return "TIFF";
  // LoadFrame decodes "P5" followed by whitespace before it asks here, so the range may include 5.
  if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
      IsPnmWhitespace(bytes[2])) {
    return "Netpbm other than binary greyscale (P5)";
  }
  return nullptr;
}

std::string SizeText(FrameSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

}  // namespace

// Tries the signatures of PNG and PGM, then the exact raw length. What is left is an error, and
// the later steps only choose its message.
LoadedFrame LoadFrame(const std::string& path, FrameSize rawSize) {
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  const std::span<const uint8_t> content(bytes);
  static constexpr uint8_t kPgmMagic[] = {'P', '5'};
  // Signatures come before the length, so a PNG that happens to be as long as a raw frame is still
  // decoded as PNG.
  if (StartsWith(content, kPngSignature)) return {DecodeGreyPng(content, path), FileFormat::png};
  if (StartsWith(content, kPgmMagic) && content.size() > 2 && IsPnmWhitespace(content[2])) {
    return {DecodePgm(content, path), FileFormat::pgm};
  }
  const uint64_t expected = uint64_t(rawSize.width) * uint64_t(rawSize.height);
  // A raw frame has no header, so its length is the only test, and a wrong rawSize with the same
  // area goes unnoticed: 1200x1600 passes for 1600x1200.
  if (content.size() == expected) {
    Frame frame = MakeFrame(rawSize.width, rawSize.height);
    std::memcpy(frame.pixels.data(), content.data(), frame.pixels.size());
    return {std::move(frame), FileFormat::raw};
  }
  // Asked only after the raw length failed, since the first pixels of a valid raw frame may look
  // like one of these signatures.
  if (const char* other = KnownOtherFormat(content)) {
    throw InputError(FileMessage(path, std::string("unsupported format (") + other +
                                           "); frames are raw, binary PGM or 8-bit greyscale PNG"));
  }
  // Reported separately; otherwise it would be called a truncated raw frame.
  if (content.empty()) throw InputError(FileMessage(path, "empty file"));
  const std::string sizes = std::to_string(content.size()) + " bytes, a raw " + SizeText(rawSize) +
                            " frame has " + std::to_string(expected) +
                            " (not PNG or PGM either; see --size)";
  throw InputError(FileMessage(
      path,
      (content.size() < expected ? "truncated raw frame: " : "oversized raw frame: ") + sizes));
}

// Returns the file's bytes in a string that may hold nulls, so use its size. A 1600x1200 frame as
// PGM has 17 header bytes and 1920017 in all.
std::string EncodeFrame(const Frame& frame, FileFormat format) {
  switch (format) {
    case FileFormat::png:
      return EncodeGreyPng(frame);
    case FileFormat::pgm: {
      std::string out =
          "P5\n" + std::to_string(frame.width) + " " + std::to_string(frame.height) + "\n255\n";
      out.append(reinterpret_cast<const char*>(frame.pixels.data()), frame.pixels.size());
      return out;
    }
    case FileFormat::raw:
      break;
  }
  // Raw is the pixels alone, without their size; reading them back needs the right rawSize.
  return std::string(reinterpret_cast<const char*>(frame.pixels.data()), frame.pixels.size());
}

void SaveFrame(const std::string& path, const Frame& frame, FileFormat format) {
  // The frame is fully encoded before the write begins, so a failure to encode leaves the file at
  // path untouched.
  WriteFileAtomically(path, EncodeFrame(frame, format));
}

// Matches the exact lower-case names; "PNG" or ".png" throws.
FileFormat ParseFileFormat(std::string_view optionName, std::string_view text) {
  if (text == "raw") return FileFormat::raw;
  if (text == "pgm") return FileFormat::pgm;
  if (text == "png") return FileFormat::png;
  throw UsageError(std::string(optionName) + " '" + std::string(text) +
                   "': expected raw, pgm or png");
}

}  // namespace tarnel_tool
