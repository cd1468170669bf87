// SPDX-License-Identifier: MIT
/* A different build of libortova.so.1, as a device might ship: it answers
 * every call, and fills the planes with levels 1, 2 and 3 so that a caller
 * can tell which build the loader gave it. */
#include <ortova.h>
#include <stdlib.h>
#include <string.h>

struct ortova_rectifier {
  int32_t width, height;
};

int32_t ortova_init(ortova_rectifier** handle) {
  if (handle == NULL) return ORTOVA_ERROR_ARGUMENT;
  *handle = calloc(1, sizeof **handle);
  return *handle != NULL ? ORTOVA_OK : ORTOVA_ERROR_MEMORY;
}
int32_t ortova_quality(ortova_rectifier* h, int32_t mode) { return h && !mode ? 0 : 1; }
int32_t ortova_size_origin(ortova_rectifier* h, int32_t w, int32_t v) {
  return h && w && v ? 0 : 1;
}
int32_t ortova_grid(ortova_rectifier* h, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                    int32_t f, int32_t g, int32_t i) {
  (void)a, (void)b, (void)c, (void)d, (void)e, (void)f, (void)g, (void)i;
  return h ? 0 : 1;
}
int32_t ortova_size_target(ortova_rectifier* h, int32_t w, int32_t v) {
  if (h == NULL) return 1;
  h->width = w;
  h->height = v;
  return 0;
}
int32_t ortova_image_to_rgb(ortova_rectifier* h, const uint8_t* raw, uint8_t* r, uint8_t* g,
                            uint8_t* b) {
  size_t n;
  if (h == NULL || raw == NULL) return 1;
  n = (size_t)h->width * (size_t)h->height;
  memset(r, 1, n);
  memset(g, 2, n);
  memset(b, 3, n);
  return 0;
}
int32_t ortova_get_ori_offset(ortova_rectifier* h, int32_t x, int32_t y, int32_t* sx, int32_t* sy) {
  if (h == NULL) return 1;
  *sx = x;
  *sy = y;
  return 0;
}
int32_t ortova_free(ortova_rectifier* h) {
  free(h);
  return 0;
}
