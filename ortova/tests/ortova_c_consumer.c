// SPDX-License-Identifier: MIT
/* A C caller of libortova: the header is valid C11, and a frame of constant
 * colours rectifies into constant planes. */
#include <stdio.h>

#include <ortova.h>

// Fills a 4x4 raw frame by mosaic colour alone, takes one handle through set-up, rectification and
// point look-up, then checks the results; the exit status is 0 only if every check holds.
static uint8_t MosaicLevel(int x, int y) {
  if (y % 2 == 0) return x % 2 == 0 ? 100 : 200; /* green, red */
  return x % 2 == 0 ? 50 : 100;                  /* blue, green */
}

int main(void) {
  uint8_t raw[16];
  uint8_t red[4], green[4], blue[4];
  ortova_rectifier* handle = NULL;
  int32_t x = -1, y = -1;
  int i;
  for (i = 0; i < 16; ++i) raw[i] = MosaicLevel(i % 4, i / 4);
  if (ortova_init(&handle) != ORTOVA_OK || handle == NULL) return 1;
  // The short circuit stops at the first refusal; origin, grid and target must all be set before
  // the last two calls.
  if (ortova_quality(handle, ORTOVA_MODE_BILINEAR) != ORTOVA_OK ||
      ortova_size_origin(handle, 4, 4) != ORTOVA_OK ||
      ortova_grid(handle, 1, 1, 3, 1, 1, 3, 3, 3) != ORTOVA_OK ||
      ortova_size_target(handle, 2, 2) != ORTOVA_OK ||
      ortova_image_to_rgb(handle, raw, red, green, blue) != ORTOVA_OK ||
      ortova_get_ori_offset(handle, 2, 2, &x, &y) != ORTOVA_OK) {
    fputs("a call was refused\n", stderr);
    ortova_free(handle);
    return 1;
  }
  // The planes and the point are local storage, so they outlive the handle.
  ortova_free(handle);
  for (i = 0; i < 4; ++i) {
    if (red[i] != 200 || green[i] != 100 || blue[i] != 50) {
      fprintf(stderr, "pixel %d: %d %d %d\n", i, red[i], green[i], blue[i]);
      return 1;
    }
  }
  // Target (2, 2) is the far corner, one past the last pixel, and maps to grid point (3, 3).
  if (x != 3 || y != 3 || ortova_free(NULL) != ORTOVA_OK) {
    fprintf(stderr, "far corner at %d,%d\n", (int)x, (int)y);
    return 1;
  }
  puts("ortova consumer ok");
  return 0;
}
