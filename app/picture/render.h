// SPDX-License-Identifier: MIT
// The annotated picture of a frame: the colour view with the three
// measurement regions, the ten scan lines and the four quality windows
// drawn on it, each labelled with its value, a legend and a title.
//
// The drawing and font libraries are loaded only when a picture is asked
// for: the drawing is a module (picture/drawing.h) that the first
// EncodePicture or SavePicture loads, by default from a path fixed when the
// program was built, relative to the program's own file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "io/frame.h"
#include "measure/measurements.h"

namespace tarnel_app {

struct PictureRegion {
  RegionCorners corners;
  std::string label;  // e.g. "upper  contrast 47.2"
};

struct PictureContent {
  std::vector<std::string> title;      // lines at the top
  std::optional<bool> accepted;        // colours the first title line by the verdict
  std::vector<PictureRegion> regions;  // upper, middle, lower
  std::optional<QualityScores> quality;
};

// The drawing library's limit on each side of a picture.
inline constexpr int32_t kMaxPictureSide = 32767;

// Why a picture of this size cannot be drawn, or "" when it can.
std::string PictureSizeProblem(int32_t width, int32_t height);

// Releases the drawing and font libraries' caches if they were loaded;
// called once when the program ends, so that leak checkers see only the
// program's own memory.
void ReleaseDrawingCaches();

// Loads the drawing module from this file instead, for a host other than the
// program (the Python extension keeps its own copy beside it).  Takes effect
// when called before the first picture.
void UseDrawingModule(const std::string& path);

// The picture as PNG bytes.  Throws PictureError if the drawing module cannot
// be loaded or drawing fails.
std::string EncodePicture(const Frame& frame, const PictureContent& content);

// Writes it as PNG, atomically.
void SavePicture(const std::string& path, const Frame& frame, const PictureContent& content);

}  // namespace tarnel_app
