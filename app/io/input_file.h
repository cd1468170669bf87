// SPDX-License-Identifier: MIT
// Reading a frame file's bytes without hanging or swelling: a path is
// opened without blocking and must be a regular file, read straight into a
// buffer of its size; "-" is standard input, read once, its size checked
// before the buffer grows.
#pragma once

#include <cstdint>
#include <string>

#include "io/pixel_buffer.h"

namespace tarnel_app {

// No frame file comes near this; larger inputs are refused before reading.
inline constexpr uint64_t kMaxFrameFileBytes = uint64_t{1} << 28;

// "standard input" for "-", the path otherwise: the name messages give.
std::string InputDisplayName(const std::string& path);

// Opens a regular file to read, at once (a FIFO or device is refused, never
// waited on); the caller closes the descriptor.  Throws InputError.
int OpenRegularFile(const std::string& path);

// Throws InputError naming the file.  Standard input can be read once per
// program; a second "-" is refused.
PixelBuffer ReadFrameFile(const std::string& path);
// The same into bytes, whose storage is reused when it is large enough (a
// worker reading frame after frame allocates nothing new).
void ReadFrameFileInto(const std::string& path, PixelBuffer& bytes);

}  // namespace tarnel_app
