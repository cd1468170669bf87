// SPDX-License-Identifier: MIT
// A colour view of a raw frame for pictures: bilinear interpolation of the
// sensor mosaic (green at even row/even column and odd row/odd column, red
// at even row/odd column, blue at odd row/even column), then one gain for
// all three colours so that a dim finger is visible.  For looking only; no
// measurement uses it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/frame.h"

namespace tarnel_app {

// Each colour of a pixel is the mean of that colour's samples among the
// pixel and its eight neighbours inside the frame, times the gain, clamped
// to 0 ... 255 and truncated.  The plain form, one pixel at a time.
ColourPicture DemosaicForViewing(const Frame& frame);

// The same levels as 0x00RRGGBB words (a drawing surface's layout), row y
// at xrgb + y * stride bytes; inside the frame's border the means come from
// tables of every sum, a few operations a pixel.
void DemosaicForViewingInto(const Frame& frame, uint8_t* xrgb, std::ptrdiff_t stride);

}  // namespace tarnel_app
