// SPDX-License-Identifier: MIT
// Reading a frame file's bytes without hanging or swelling: a path is
// opened without blocking and must be a regular file, read straight into a
// buffer of its size; "-" is standard input, read once, its size checked
// before the buffer grows.
#pragma once

#include <cstdint>
#include <string>

#include "io/mapped_file.h"
#include "io/pixel_buffer.h"

namespace tarnel_app {

// No frame file comes near this; larger inputs are refused before reading.
inline constexpr uint64_t kMaxFrameFileBytes = uint64_t{1} << 28;

// "standard input" for "-", the path otherwise: the name messages give.
std::string InputDisplayName(const std::string& path);

// Opens a regular file to read, at once (a FIFO or device is refused, never
// waited on); the caller closes the descriptor.  Throws InputError.
int OpenRegularFile(const std::string& path);

// A raw frame file of this size or more is mapped rather than read (the
// batch's FrameReader): below it, reading into a buffer that stays in the
// cache measured faster than mapping (docs/performance.md).
inline constexpr uint64_t kMapFrameBytes = uint64_t{3} << 19;  // 1.5 MiB

// Throws InputError naming the file.  Standard input can be read once per
// program; a second "-" is refused.
PixelBuffer ReadFrameFile(const std::string& path);
// The same into bytes, whose storage is reused when it is large enough (a
// worker reading frame after frame allocates nothing new).
void ReadFrameFileInto(const std::string& path, PixelBuffer& bytes);
// The same, but a regular file of exactly mapBytes bytes, at least
// kMapFrameBytes, is mapped into mapped instead (true); the checks and
// messages are ReadFrameFileInto's.
bool ReadOrMapFrameFile(const std::string& path, uint64_t mapBytes, PixelBuffer& bytes,
                        MappedFile& mapped);

}  // namespace tarnel_app
