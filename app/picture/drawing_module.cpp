// SPDX-License-Identifier: MIT
// The drawing module's entry point: the drawing behind functions that
// throw nothing, for the program that loads it.
#include <new>
#include <typeinfo>

#include "picture/drawing.h"

namespace tarnel_app {
namespace {

bool DrawPng(const Frame& frame, const PictureContent& content, std::string& png,
             std::string& error) noexcept {
  try {
    png = DrawPicturePng(frame, content);
    return true;
  } catch (const std::exception& failure) {
    // Without memory even for the message, the program words it.
    try {
      error = dynamic_cast<const std::bad_alloc*>(&failure) != nullptr
                  ? "out of memory drawing the picture"
                  : failure.what();
    } catch (const std::bad_alloc&) {
      error.clear();
    }
  }
  return false;
}

void Release() noexcept { ReleaseDrawingLibraries(); }

constexpr DrawingModule kModule = {TARNEL_TOOL_VERSION, sizeof(Frame), sizeof(PictureContent),
                                   DrawPng, Release};

}  // namespace
}  // namespace tarnel_app

extern "C" __attribute__((visibility("default"))) const tarnel_app::DrawingModule*
tarnel_drawing_module() {
  return &tarnel_app::kModule;
}
