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
#include "io/mapped_file.h"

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

enum class FrameAccess { mapped, read };

// Reads frame after frame as LoadFrame does, reading each file into the
// buffer of the frame before: a batch worker allocates no fresh frame-sized
// block per frame (such blocks would each be a new mapping, faulted in page
// by page, wherever the allocator's mmap threshold is fixed).  With
// FrameAccess::mapped, a regular file that holds a raw frame of at least
// kMapFrameBytes (input_file.h) is mapped instead, its pixels never copied;
// pipes, standard input, devices, files whose size is not a raw frame's
// (PNG, PGM, files whose stated size is not their content's) and small
// frames are read.  Read, the reading of its pixels, Vanished and Release
// happen on one thread; Release before the reader moves to another.
class FrameReader {
 public:
  // The frame stays valid until the next Read or Release; throws InputError.
  FrameView Read(const std::string& path, FrameSize rawSize,
                 InputFormat format = InputFormat::automatic,
                 FrameAccess access = FrameAccess::mapped);
  FileFormat Format() const { return format_; }
  // The frame was mapped and its file shrank since: its pixels read zero
  // from some point on, and the file is to be read again (bus_guard.h).
  bool Vanished() const;
  // Done with a mapped frame (mapped_file.h); Vanished stays as it was
  // until the next Read.
  void Release();

 private:
  LoadedFrame loaded_;
  MappedFile mapped_;
  bool mappedNow_ = false;
  FileFormat format_ = FileFormat::raw;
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
