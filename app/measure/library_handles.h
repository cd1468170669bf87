// SPDX-License-Identifier: MIT
// Owners of the library objects the tool creates: an anti-fake context and
// the rectification handle that places the four quality windows.  Each
// worker thread holds its own; none is shared between threads.
#pragma once

#include <memory>

#include "common/cli_values.h"
#include "ortova.h"
#include "tarnel.h"

namespace tarnel_app {

struct ContextDeleter {
  void operator()(AntiFakeContext* context) const { AntiFake_Free(context); }
};
using ContextPtr = std::unique_ptr<AntiFakeContext, ContextDeleter>;

struct RectifierDeleter {
  void operator()(ortova_rectifier* rectifier) const { ortova_free(rectifier); }
};
using RectifierPtr = std::unique_ptr<ortova_rectifier, RectifierDeleter>;

// Throws LibraryError when the library cannot create the context.
ContextPtr CreateContext(Point centre);

// The finger centre a context works with, read from its scan lines.
Point EffectiveCentre(const AntiFakeContext& context);

// The finger centre AntiFake_Init will work with for a requested one, by the
// rule tarnel.h states: each coordinate outside TARNEL_CENTRE_MIN ...
// TARNEL_CENTRE_MAX is replaced by its default.  No context is made.
Point CentreInUse(Point requested);

// The rectified area scored by the four quality windows: an upright square
// of kWindowAreaSide pixels centred on the finger centre, moved inside the
// frame when the centre lies near an edge, rectified at full scale.
inline constexpr int32_t kWindowAreaSide = 250;

struct WindowArea {
  Region frameRegion;  // where the square lies in the frame
  RectifierPtr rectifier;
};

// Sets up the handle for a frame size; frameRegion.width is 0 (and the
// rectifier null) when the frame is smaller than the square.  Throws
// LibraryError when libortova refuses the set-up.
WindowArea CreateWindowArea(Point centre, int32_t frameWidth, int32_t frameHeight);

}  // namespace tarnel_app
