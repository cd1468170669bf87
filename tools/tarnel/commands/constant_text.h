// SPDX-License-Identifier: MIT
// The library's published constants spelt as text, so that the help and the
// man page quote the values tarnel.h defines instead of copies of them.
#pragma once

#include <tarnel.h>

#define TARNEL_TOOL_TEXT_OF(value) #value
#define TARNEL_TOOL_TEXT(value) TARNEL_TOOL_TEXT_OF(value)

// "1600x1200", the frame size every raw frame has unless --size says otherwise.
#define TARNEL_TOOL_FRAME_SIZE_TEXT \
  TARNEL_TOOL_TEXT(TARNEL_FRAME_WIDTH) "x" TARNEL_TOOL_TEXT(TARNEL_FRAME_HEIGHT)
