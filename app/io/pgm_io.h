// SPDX-License-Identifier: MIT
// Binary greyscale PGM (P5) with maximum value 255, in and out.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "io/frame.h"

namespace tarnel_app {

// The whitespace bytes of Netpbm headers.
bool IsPnmWhitespace(uint8_t c);

// "P5" and a whitespace byte: the start of a binary PGM.
bool HasPgmSignature(std::span<const uint8_t> bytes);

// Throws InputError naming the file (name) and the header field at fault.
Frame DecodePgm(std::span<const uint8_t> bytes, const std::string& name);

std::string EncodePgm(const Frame& frame);

}  // namespace tarnel_app
