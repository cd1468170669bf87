// SPDX-License-Identifier: MIT
/* A second build of libortova.so.1 that the loader can put in place of ours.
 * It delivers fixed planes (red 11, green 22, blue 33), so a caller can tell
 * which component libtarnel ended up calling. */
#include <stdlib.h>
#include <string.h>

#include "ortova.h"

// Holds only the target size. Zero means no size has been set, and ortova_image_to_rgb refuses to
// work until ortova_size_target has succeeded.
struct ortova_rectifier {
  int32_t width;
  int32_t height;
};

int32_t ortova_init(ortova_rectifier** handle) {
  if (handle == NULL) return 1;
  *handle = calloc(1, sizeof(ortova_rectifier));
  // The comparison doubles as the status: 0 for success, 1 when the allocation failed and *handle
  // is null.
  return *handle == NULL;
}

int32_t ortova_quality(ortova_rectifier* handle, int32_t mode) {
  (void)mode;
  return handle == NULL;
}

int32_t ortova_size_origin(ortova_rectifier* handle, int32_t width, int32_t height) {
  (void)width;
  (void)height;
  return handle == NULL;
}

// The corners are ignored because the planes delivered do not depend on the source geometry.
int32_t ortova_grid(ortova_rectifier* handle, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
  (void)x0, (void)y0, (void)x1, (void)y1, (void)x2, (void)y2, (void)x3, (void)y3;
  return handle == NULL;
}

int32_t ortova_size_target(ortova_rectifier* handle, int32_t width, int32_t height) {
  // A refused size leaves the earlier one in place. Width and height are stored together and both
  // positive, so checking the width alone later is enough.
  if (handle == NULL || width <= 0 || height <= 0) return 1;
  handle->width = width;
  handle->height = height;
  return 0;
}

int32_t ortova_image_to_rgb(ortova_rectifier* handle, const uint8_t* raw, uint8_t* red,
                            uint8_t* green, uint8_t* blue) {
  // raw must be present, but its pixels are never read.
  if (handle == NULL || raw == NULL || handle->width <= 0) return 1;
  const size_t n = (size_t)handle->width * (size_t)handle->height;
  memset(red, 11, n);
  memset(green, 22, n);
  memset(blue, 33, n);
  return 0;
}

// Maps each target point to itself, whatever grid was set.
int32_t ortova_get_ori_offset(ortova_rectifier* handle, int32_t targetX, int32_t targetY,
                              int32_t* sourceX, int32_t* sourceY) {
  if (handle == NULL || sourceX == NULL || sourceY == NULL) return 1;
  *sourceX = targetX;
  *sourceY = targetY;
  return 0;
}

int32_t ortova_free(ortova_rectifier* handle) {
  // free accepts null, so releasing a null handle also returns 0.
  free(handle);
  return 0;
}
