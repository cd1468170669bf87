// SPDX-License-Identifier: MIT
// The exported functions and the handle they share.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

#include "ortova.h"
#include "ortova_demosaic.h"
#include "ortova_mapping.h"
#include "ortova_table.h"
#include "ortova_testing.h"

struct ortova_rectifier {
  ortova::Interpolation mode = ortova::Interpolation::kBilinear;
  int32_t originWidth = 0;  // 0 until set
  int32_t originHeight = 0;
  int32_t targetWidth = 0;  // 0 until set
  int32_t targetHeight = 0;
  bool hasGrid = false;
  ortova::ProjectiveMap square{};  // the unit square onto the grid
  ortova::ProjectiveMap map{};     // the target onto the grid, once both are set
  ortova::MappingTable table;      // the mapping per target pixel, once set up
  ortova::Allocation allocation = ortova::Allocation::kHeap;
  bool tableLacksMemory = false;  // the last setting found no memory for the table
};

namespace {

// Testing the widths is enough, as each height is stored together with its width once both have
// passed their checks.
bool Ready(const ortova_rectifier& r) {
  return r.originWidth > 0 && r.targetWidth > 0 && r.hasGrid;
}

ortova::Frame FrameOf(const ortova_rectifier& r, const uint8_t* pixels) {
  return ortova::Frame{pixels, r.originWidth, r.originHeight};
}

// After every accepted setting: the mapping and, once the handle is set up,
// its table.  Without memory for the table the setting still holds and
// rectifying works out the mapping per call.
int32_t Update(ortova_rectifier& r) {
  if (r.hasGrid && r.targetWidth > 0) {
    r.map = ortova::ScaleToTarget(r.square, r.targetWidth, r.targetHeight);
  }
  r.table.Clear();
  if (!Ready(r)) return ORTOVA_OK;
  const ortova::MappingTable::Outcome outcome =
      r.table.Build(FrameOf(r, nullptr), r.map, r.targetWidth, r.targetHeight, r.mode, r.allocation);
  r.tableLacksMemory = outcome == ortova::MappingTable::Outcome::kNoMemory;
  return r.tableLacksMemory ? ORTOVA_ERROR_MEMORY : ORTOVA_OK;
}

// A size set again unchanged keeps the mapping and table as they are (they
// would come out the same), unless the table still lacks its memory.
bool Unchanged(const ortova_rectifier& r, int32_t width, int32_t height, int32_t setWidth,
               int32_t setHeight) {
  return width == setWidth && height == setHeight && !r.tableLacksMemory;
}

// Planes and frames are addressed with ptrdiff_t: the byte count must fit.
bool Addressable(int32_t width, int32_t height) {
  // Callers check the sign first, as a negative side would become a huge unsigned one. Two
  // positive int32 sides multiply to less than 2^62, so the product cannot wrap. With a 32-bit
  // ptrdiff_t, 65536 x 32768 = 2^31 is refused.
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  return bytes <= static_cast<uint64_t>(PTRDIFF_MAX);
}

}  // namespace

namespace ortova::testing {

// Only records the choice: Update hands it to the next Build, which consults it when it has to
// allocate.
void RefuseTableMemory(ortova_rectifier* handle, bool refuse) noexcept {
  handle->allocation = refuse ? Allocation::kRefused : Allocation::kHeap;
}

bool HasTable(const ortova_rectifier* handle) noexcept { return handle->table.Built(); }

}  // namespace ortova::testing

extern "C" {

ORTOVA_API int32_t ortova_init(ortova_rectifier** handle) noexcept {
  if (handle == nullptr) return ORTOVA_ERROR_ARGUMENT;
  *handle = new (std::nothrow) ortova_rectifier{};
  return *handle != nullptr ? ORTOVA_OK : ORTOVA_ERROR_MEMORY;
}

ORTOVA_API int32_t ortova_quality(ortova_rectifier* handle, int32_t mode) noexcept {
  if (handle == nullptr) return ORTOVA_ERROR_HANDLE;
  ortova::Interpolation chosen;
  switch (mode) {
    case ORTOVA_MODE_BILINEAR:
      chosen = ortova::Interpolation::kBilinear;
      break;
    case ORTOVA_MODE_NEAREST:
      chosen = ortova::Interpolation::kNearest;
      break;
    default:
      // An unknown mode leaves the handle and its table as they were.
      return ORTOVA_ERROR_ARGUMENT;
  }
  handle->mode = chosen;
  return Update(*handle);
}

ORTOVA_API int32_t ortova_size_origin(ortova_rectifier* handle, int32_t width,
                                      int32_t height) noexcept {
  if (handle == nullptr) return ORTOVA_ERROR_HANDLE;
  if (width < 2 || height < 2 || !Addressable(width, height)) return ORTOVA_ERROR_ARGUMENT;
  if (Unchanged(*handle, width, height, handle->originWidth, handle->originHeight)) {
    return ORTOVA_OK;
  }
  handle->originWidth = width;
  handle->originHeight = height;
  return Update(*handle);
}

ORTOVA_API int32_t ortova_grid(ortova_rectifier* handle, int32_t x0, int32_t y0, int32_t x1,
                               int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                               int32_t y3) noexcept {
  if (handle == nullptr) return ORTOVA_ERROR_HANDLE;
  const ortova::Grid grid{{x0, x1, x2, x3}, {y0, y1, y2, y3}};
  // Built aside, so that a refused grid leaves the earlier one in force.
  ortova::ProjectiveMap square{};
  if (!ortova::MakeSquareMap(grid, &square)) return ORTOVA_ERROR_ARGUMENT;
  handle->square = square;
  handle->hasGrid = true;
  return Update(*handle);
}

ORTOVA_API int32_t ortova_size_target(ortova_rectifier* handle, int32_t width,
                                      int32_t height) noexcept {
  if (handle == nullptr) return ORTOVA_ERROR_HANDLE;
  if (width < 1 || height < 1 || !Addressable(width, height)) return ORTOVA_ERROR_ARGUMENT;
  if (Unchanged(*handle, width, height, handle->targetWidth, handle->targetHeight)) {
    return ORTOVA_OK;
  }
  handle->targetWidth = width;
  handle->targetHeight = height;
  return Update(*handle);
}

ORTOVA_API int32_t ortova_image_to_rgb(ortova_rectifier* handle, const uint8_t* raw,
                                       uint8_t* red, uint8_t* green, uint8_t* blue) noexcept {
  if (handle == nullptr) return ORTOVA_ERROR_HANDLE;
  if (raw == nullptr || red == nullptr || green == nullptr || blue == nullptr) {
    return ORTOVA_ERROR_ARGUMENT;
  }
  if (!Ready(*handle)) return ORTOVA_ERROR_STATE;
  const ortova::Planes planes{red, green, blue};
  // The table takes the mapping too, because groups flagged kFromMapping are worked out from it
  // again.
  if (handle->table.Built()) {
    handle->table.Rectify(FrameOf(*handle, raw), handle->map, planes);
  } else {
    ortova::RectifyToPlanes(FrameOf(*handle, raw), handle->map, handle->targetWidth,
                            handle->targetHeight, handle->mode, planes);
  }
  return ORTOVA_OK;
}

ORTOVA_API int32_t ortova_get_ori_offset(ortova_rectifier* handle, int32_t targetX,
                                         int32_t targetY, int32_t* sourceX,
                                         int32_t* sourceY) noexcept {
  if (handle == nullptr) return ORTOVA_ERROR_HANDLE;
  if (sourceX == nullptr || sourceY == nullptr) return ORTOVA_ERROR_ARGUMENT;
  if (!Ready(*handle)) return ORTOVA_ERROR_STATE;
  // The target point is not checked against the target size: one outside is mapped as well,
  // provided its denominator is positive, and the result is clamped to the frame.
  const double u = static_cast<double>(targetX);
  const ortova::RowTerms row = ortova::RowTermsOf(handle->map, static_cast<double>(targetY));
  const double w = ortova::DenominatorAt(handle->map, row, u);
  // Past the horizon the mapping has no meaningful frame point.
  if (!(w > 0.0)) return ORTOVA_ERROR_ARGUMENT;
  const ortova::Point p =
      ortova::ClampToFrame(FrameOf(*handle, nullptr), ortova::MapAt(handle->map, row, u, w));
  // Clamped to the frame, so the rounded values fit int32.
  *sourceX = static_cast<int32_t>(std::floor(p.x + 0.5));
  *sourceY = static_cast<int32_t>(std::floor(p.y + 0.5));
  return ORTOVA_OK;
}

// Null succeeds here, as delete ignores it.
ORTOVA_API int32_t ortova_free(ortova_rectifier* handle) noexcept {
  delete handle;
  return ORTOVA_OK;
}

}  // extern "C"
