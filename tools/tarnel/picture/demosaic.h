// SPDX-License-Identifier: MIT
// A colour view of a raw frame for pictures: bilinear interpolation of the
// sensor mosaic (green at even row/even column and odd row/odd column, red
// at even row/odd column, blue at odd row/even column), then one gain for
// all three colours so that a dim finger is visible.  For looking only; no
// measurement uses it.
#pragma once

#include "io/frame.h"

namespace tarnel_tool {

ColourPicture DemosaicForViewing(const Frame& frame);

}  // namespace tarnel_tool
