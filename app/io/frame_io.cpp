// SPDX-License-Identifier: MIT
#include "io/frame_io.h"

#include <cstring>
#include <filesystem>
#include <span>
#include <utility>
#include <vector>

#include "common/errors.h"
#include "io/atomic_file.h"
#include "io/input_file.h"
#include "io/pgm_io.h"
#include "io/png_io.h"

namespace tarnel_app {
namespace {

// Turns file bytes into grey frames and frames back into file bytes. LoadFrame and FrameReader
// read a file and hand its bytes to DecodeFrame, which either holds them to the one format asked
// for or lets LoadAutomatic judge by signature and size. Raw bytes are moved into the frame, while
// PGM and PNG content is decoded from a view of them. The functions at the end settle formats and
// file names from command-line text.
bool StartsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> prefix) {
  // The size is tested first so that memcmp never reads past short content.
  return bytes.size() >= prefix.size() &&
         std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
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
  // LoadAutomatic asks only after HasPgmSignature has said no. Requiring whitespace as the third
  // byte makes it less likely that stray pixel values pass for Netpbm.
  if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
      IsPnmWhitespace(bytes[2])) {
    return "Netpbm other than binary greyscale (P5)";
  }
  return nullptr;
}

std::string SizeText(FrameSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Widened before multiplying: 70000 x 70000 is 4,900,000,000, more than 32 bits hold.
uint64_t RawBytes(FrameSize size) { return uint64_t(size.width) * uint64_t(size.height); }

// The file's bytes (exactly width x height of them) become the frame's pixels.
Frame RawFrame(PixelBuffer&& bytes, FrameSize rawSize) {
  Frame frame;
  frame.width = rawSize.width;
  frame.height = rawSize.height;
  // No size check here: each caller has already compared the byte count with RawBytes.
  frame.pixels = std::move(bytes);
  return frame;
}

// The message for content that is no frame of a known kind.
[[noreturn]] void RefuseRaw(std::span<const uint8_t> content, FrameSize rawSize,
                            const std::string& name, const char* notEither) {
  const uint64_t expected = RawBytes(rawSize);
  if (content.empty()) throw InputError(FileMessage(name, "empty file"));
  const std::string sizes = std::to_string(content.size()) + " bytes, a raw " + SizeText(rawSize) +
                            " frame has " + std::to_string(expected) + notEither;
  // Callers come here only when the size is wrong, so what is not too short is too long: for
  // 640x480, 307,199 bytes are truncated and 307,201 oversized.
  throw InputError(FileMessage(
      name,
      (content.size() < expected ? "truncated raw frame: " : "oversized raw frame: ") + sizes));
}

LoadedFrame LoadAutomatic(PixelBuffer&& bytes, FrameSize rawSize, const std::string& name) {
  // Only a view: it must not be used once bytes has been moved into a frame.
  const std::span<const uint8_t> content(bytes);
  const bool exactRawSize = content.size() == RawBytes(rawSize);
  const bool looksPng = StartsWith(content, kPngSignature);
  if (looksPng || HasPgmSignature(content)) {
    // A raw frame may begin with the same bytes: its exact size decides.
    try {
      if (looksPng) return {DecodeGreyPng(content, name), FileFormat::png};
      return {DecodePgm(content, name), FileFormat::pgm};
    } catch (const InputError&) {
      // At any other size the decoder's own error is the useful one, so a damaged PNG is reported
      // as such. At the exact raw size the error is dropped and the untouched bytes become pixels.
      if (!exactRawSize) throw;
    }
    return {RawFrame(std::move(bytes), rawSize), FileFormat::raw};
  }
  if (exactRawSize) return {RawFrame(std::move(bytes), rawSize), FileFormat::raw};
  // Asked after the size test, so a JPEG whose length happens to equal width x height loads as a
  // raw frame.
  if (const char* other = KnownOtherFormat(content)) {
    throw InputError(FileMessage(name, std::string("unsupported format (") + other +
                                           "); frames are raw, binary PGM or 8-bit greyscale PNG"));
  }
  RefuseRaw(content, rawSize, name, " (not PNG or PGM either; see --size)");
}

}  // namespace

LoadedFrame DecodeFrame(PixelBuffer&& bytes, const std::string& path, FrameSize rawSize,
                        InputFormat format) {
  const std::span<const uint8_t> content(bytes);
  const std::string name = InputDisplayName(path);
  switch (format) {
    case InputFormat::automatic:
      // Leaves the switch for LoadAutomatic below; the other cases return or throw.
      break;
    case InputFormat::raw:
      if (content.size() != RawBytes(rawSize)) RefuseRaw(content, rawSize, name, " (see --size)");
      return {RawFrame(std::move(bytes), rawSize), FileFormat::raw};
    case InputFormat::pgm:
      // A format asked for by name never falls back to raw, even when the byte count would fit.
      if (!HasPgmSignature(content)) {
        throw InputError(FileMessage(name, "not a binary PGM: it does not start with P5"));
      }
      return {DecodePgm(content, name), FileFormat::pgm};
    case InputFormat::png:
      if (!StartsWith(content, kPngSignature)) {
        throw InputError(FileMessage(name, "not a PNG: it does not start with the PNG signature"));
      }
      return {DecodeGreyPng(content, name), FileFormat::png};
  }
  return LoadAutomatic(std::move(bytes), rawSize, name);
}

LoadedFrame LoadFrame(const std::string& path, FrameSize rawSize, InputFormat format) {
  return DecodeFrame(ReadFrameFile(path), path, rawSize, format);
}

// The reference points at loaded_, whose pixels the next call takes away, so a caller must be done
// with one frame before reading another.
const LoadedFrame& FrameReader::Read(const std::string& path, FrameSize rawSize,
                                     InputFormat format) {
  // The last frame's pixels are the buffer the next file is read into.
  PixelBuffer bytes = std::move(loaded_.frame.pixels);
  // Cleared before reading, so that a read or decode that throws does not leave the old width and
  // height beside pixels already moved out.
  loaded_ = {};
  ReadFrameFileInto(path, bytes);
  loaded_ = DecodeFrame(std::move(bytes), path, rawSize, format);
  return loaded_;
}

std::string EncodeFrame(const Frame& frame, FileFormat format) {
  switch (format) {
    case FileFormat::png:
      return EncodeGreyPng(frame);
    case FileFormat::pgm:
      return EncodePgm(frame);
    case FileFormat::raw:
      break;
  }
  // Raw output is the bare pixels with no header, so whoever reads it back must supply the size.
  return std::string(reinterpret_cast<const char*>(frame.pixels.data()), frame.pixels.size());
}

void SaveFrame(const std::string& path, const Frame& frame, FileFormat format) {
  // The frame is encoded in full before the output is opened, so an encoder that throws leaves an
  // existing file as it was.
  WriteFileAtomically(path, EncodeFrame(frame, format));
}

// Matches exactly, so "PNG" is refused here although FileFormatOfExtension accepts .PNG.
FileFormat ParseFileFormat(std::string_view optionName, std::string_view text) {
  if (text == "raw") return FileFormat::raw;
  if (text == "pgm") return FileFormat::pgm;
  if (text == "png") return FileFormat::png;
  throw UsageError(std::string(optionName) + " '" + std::string(text) +
                   "': expected raw, pgm or png");
}

InputFormat ParseInputFormat(std::string_view optionName, std::string_view text) {
  if (text == "auto") return InputFormat::automatic;
  if (text == "raw") return InputFormat::raw;
  if (text == "pgm") return InputFormat::pgm;
  if (text == "png") return InputFormat::png;
  throw UsageError(std::string(optionName) + " '" + std::string(text) +
                   "': expected auto, raw, pgm or png");
}

std::optional<FileFormat> RequestedOutputFormat(const std::string& outputPath,
                                                const std::string& outputOption,
                                                std::string_view toText) {
  const std::optional<FileFormat> byExtension = FileFormatOfExtension(outputPath);
  // Without --to the extension decides, and the result is empty when it names no known format.
  if (toText.empty()) return byExtension;
  const FileFormat byOption = ParseFileFormat("--to", toText);
  // Only a known extension can contradict: --to png with out.pgm is refused, with out.dat it gives
  // png.
  if (byExtension && byOption != *byExtension) {
    throw UsageError("--to " + std::string(toText) + " contradicts " + outputOption + " " +
                     outputPath + ", whose extension says " + FileFormatName(*byExtension));
  }
  return byOption;
}

PrefixedNames PrefixedNamesOf(const std::string& prefixOption, FileFormat format) {
  // A known extension wins over format and keeps its spelling: "out/cam.PGM" splits into "out/cam"
  // and ".PGM".
  if (FileFormatOfExtension(prefixOption)) {
    const std::string extension = std::filesystem::path(prefixOption).extension().string();
    return {prefixOption.substr(0, prefixOption.size() - extension.size()), extension};
  }
  // Other endings stay part of the prefix: "run.v2" with png gives "run.v2" and ".png".
  return {prefixOption, FileFormatExtension(format)};
}

}  // namespace tarnel_app
