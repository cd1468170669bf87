// SPDX-License-Identifier: MIT
// PNG through libpng: 8-bit greyscale frames in and out (pictures have
// their own encoder, picture/picture_png.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "io/frame.h"

namespace tarnel_app {

inline constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Decodes an 8-bit greyscale PNG held in memory.  Throws InputError (naming
// path) for other bit depths or colour types and for damaged data.
Frame DecodeGreyPng(std::span<const uint8_t> bytes, const std::string& path);

// Encodes 8-bit greyscale to PNG bytes; throws OutputError.
std::string EncodeGreyPng(const Frame& frame);

}  // namespace tarnel_app
