// SPDX-License-Identifier: MIT
// Reading frames from files, whatever their name, and writing them.  By
// default the content decides: a well-formed PNG or binary PGM is read as
// such, and a file of exactly width x height bytes that is neither is a
// headerless raw frame (even when its first pixels happen to spell "P5 ").
// A format can also be forced.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/cli_values.h"
#include "io/frame.h"

namespace tarnel_app {

enum class InputFormat { automatic, raw, pgm, png };

struct LoadedFrame {
  Frame frame;
  FileFormat format = FileFormat::raw;
};

// Reads path ("-": standard input, see input_file.h) as format; rawSize is
// the size of a headerless frame.  Passes libpng's warnings on as one line
// on standard error.  Throws InputError with a message naming the file.
LoadedFrame LoadFrame(const std::string& path, FrameSize rawSize,
                      InputFormat format = InputFormat::automatic);

// The same for a file's bytes, already read (the frame takes them over);
// path names the file in messages.
LoadedFrame DecodeFrame(PixelBuffer&& bytes, const std::string& path, FrameSize rawSize,
                        InputFormat format = InputFormat::automatic);

// Reads frame after frame as LoadFrame does, reading each file into the
// buffer of the frame before: a batch worker allocates no fresh frame-sized
// block per frame (such blocks would each be a new mapping, faulted in page
// by page, wherever the allocator's mmap threshold is fixed).
class FrameReader {
 public:
  // The frame stays valid until the next Read; throws InputError.
  const LoadedFrame& Read(const std::string& path, FrameSize rawSize,
                          InputFormat format = InputFormat::automatic);

 private:
  LoadedFrame loaded_;
};

// Encodes a frame in a file format.
std::string EncodeFrame(const Frame& frame, FileFormat format);

// Writes a frame through an OutputFile ("-", links, devices: atomic_file.h).
// Throws OutputError.
void SaveFrame(const std::string& path, const Frame& frame, FileFormat format);

// "raw", "pgm" or "png"; throws UsageError otherwise.
FileFormat ParseFileFormat(std::string_view optionName, std::string_view text);
// "auto", "raw", "pgm" or "png"; throws UsageError otherwise.
InputFormat ParseInputFormat(std::string_view optionName, std::string_view text);

// The format an output's user asked for: its extension's (.raw, .pgm, .png,
// any case) when it has one, else --to's (toText, may be empty), else none
// (the caller's default).  An extension and a --to that disagree are a
// UsageError naming outputOption.
std::optional<FileFormat> RequestedOutputFormat(const std::string& outputPath,
                                                const std::string& outputOption,
                                                std::string_view toText);

// The files of a set written under one prefix (split's planes, synth's
// pair): "-o h.png" names the prefix h and the format png, so the files are
// h-red.png and so on, with the extension as the user typed it; a prefix
// without such an extension takes format's.
struct PrefixedNames {
  std::string prefix;
  std::string extension;
  std::string Name(const std::string& part) const { return prefix + "-" + part + extension; }
};
PrefixedNames PrefixedNamesOf(const std::string& prefixOption, FileFormat format);

}  // namespace tarnel_app
