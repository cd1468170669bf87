// SPDX-License-Identifier: MIT
// The drawing itself (cairo, fontconfig, the PNG encoder), inside the
// drawing module: the program reaches it through render.h, which loads the
// module the first time a picture is asked for.
#pragma once

#include <cstddef>
#include <string>

#include "picture/render.h"

namespace tarnel_app {

// The picture as PNG bytes; throws PictureError if drawing fails.  The size
// is checked by the caller (PictureSizeProblem).
std::string DrawPicturePng(const Frame& frame, const PictureContent& content);

// Releases the drawing and font libraries' caches.
void ReleaseDrawingLibraries();

// What the module hands the program: one entry point by C name, returning
// these functions, which throw nothing (failures come back as messages).
struct DrawingModule {
  // The program and the module pass C++ objects to each other, so they must
  // come from one build: the program compares these with its own.
  const char* version;      // TARNEL_TOOL_VERSION
  std::size_t frameSize;    // sizeof(Frame)
  std::size_t contentSize;  // sizeof(PictureContent)
  // True with png filled, or false with error filled.
  bool (*drawPng)(const Frame& frame, const PictureContent& content, std::string& png,
                  std::string& error) noexcept;
  void (*release)() noexcept;
};

// The module's entry point, extern "C": const DrawingModule* (void).
inline constexpr const char* kDrawingModuleEntry = "tarnel_drawing_module";

}  // namespace tarnel_app
