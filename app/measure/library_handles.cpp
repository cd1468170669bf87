// SPDX-License-Identifier: MIT
#include "measure/library_handles.h"

#include <algorithm>

#include "common/errors.h"

namespace tarnel_app {

// Creates the library objects behind owning pointers and works out the finger centre they use. A
// null context becomes an exception, so callers get a usable pointer or none. The centre can be
// read back from an existing context or predicted from a request, and the window area is then
// placed around the centre it is given.
ContextPtr CreateContext(Point centre) {
  ContextPtr context(AntiFake_Init(centre.x, centre.y));
  if (!context) {
    throw LibraryError("the library could not create an anti-fake context (AntiFake_Init failed)");
  }
  return context;
}

// Subtracting the first line's offset undoes the placement: a start of 90 with an offset of -30
// gives a centre coordinate of 120.
Point EffectiveCentre(const AntiFakeContext& context) {
  // Each scan line starts at its published offset from the centre.
  constexpr TarnelPoint kOffsets[TARNEL_SCAN_LINE_COUNT] = TARNEL_SCAN_LINE_OFFSETS;
  return Point{context.scanLineStart[0].x - kOffsets[0].x,
               context.scanLineStart[0].y - kOffsets[0].y};
}

Point CentreInUse(Point requested) {
  const auto inRange = [](int32_t coordinate) {
    return coordinate >= TARNEL_CENTRE_MIN && coordinate <= TARNEL_CENTRE_MAX;
  };
  // The coordinates are judged separately, so a bad x takes its default while a good y is kept.
  return Point{inRange(requested.x) ? requested.x : kDefaultCentre.x,
               inRange(requested.y) ? requested.y : kDefaultCentre.y};
}

WindowArea CreateWindowArea(Point centre, int32_t frameWidth, int32_t frameHeight) {
  WindowArea area;
  // The early return also keeps the upper bounds of the clamps below from going negative.
  if (frameWidth < kWindowAreaSide || frameHeight < kWindowAreaSide) return area;
  const int32_t half = kWindowAreaSide / 2;
  // In a frame 640 wide, a centre x of 100 gives -25 and is moved to 0, while 600 gives 475 and is
  // moved to 390.
  const int32_t left = std::clamp(centre.x - half, 0, frameWidth - kWindowAreaSide);
  const int32_t top = std::clamp(centre.y - half, 0, frameHeight - kWindowAreaSide);
  area.frameRegion = Region{left, top, kWindowAreaSide, kWindowAreaSide};

  int32_t corners[8] = {};
  ComputeRotatingCoordinate(left, top, kWindowAreaSide, kWindowAreaSide, 0.0f, &corners[0],
                            &corners[1], &corners[2], &corners[3], &corners[4], &corners[5],
                            &corners[6], &corners[7]);
  ortova_rectifier* handle = nullptr;
  if (ortova_init(&handle) != 0 || handle == nullptr) {
    ortova_free(handle);
    throw LibraryError("libortova could not create a rectification handle (ortova_init failed)");
  }
  // Owned before the set-up calls, so the throw below frees the handle.
  area.rectifier.reset(handle);
  const bool refused = ortova_quality(handle, 0) != 0 ||
                       ortova_size_origin(handle, frameWidth, frameHeight) != 0 ||
                       ortova_grid(handle, corners[0], corners[1], corners[2], corners[3],
                                   corners[4], corners[5], corners[6], corners[7]) != 0 ||
                       ortova_size_target(handle, kWindowAreaSide, kWindowAreaSide) != 0;
  if (refused) throw LibraryError("libortova refused the set-up of the quality window area");
  return area;
}

}  // namespace tarnel_app
