// Placeholder: every call is refused until the rectification is written.
#include "ortova.h"

extern "C" {

ORTOVA_API int32_t ortova_init(ortova_rectifier** handle) noexcept {
  // Clearing the caller's handle before refusing means it holds null, not an indeterminate value,
  // if it is later passed to ortova_free. A null handle pointer skips only the store.
  if (handle != nullptr) *handle = nullptr;
  return 1;
}
ORTOVA_API int32_t ortova_quality(ortova_rectifier*, int32_t) noexcept { return 1; }
ORTOVA_API int32_t ortova_size_origin(ortova_rectifier*, int32_t, int32_t) noexcept { return 1; }
ORTOVA_API int32_t ortova_grid(ortova_rectifier*, int32_t, int32_t, int32_t, int32_t, int32_t,
                               int32_t, int32_t, int32_t) noexcept {
  return 1;
}
ORTOVA_API int32_t ortova_size_target(ortova_rectifier*, int32_t, int32_t) noexcept { return 1; }
// The three output planes are left unwritten, so their contents mean nothing after this result.
ORTOVA_API int32_t ortova_image_to_rgb(ortova_rectifier*, const uint8_t*, uint8_t*, uint8_t*,
                                       uint8_t*) noexcept {
  return 1;
}
ORTOVA_API int32_t ortova_get_ori_offset(ortova_rectifier*, int32_t, int32_t, int32_t*,
                                         int32_t*) noexcept {
  return 1;
}
// Returns 0, unlike the other calls: ortova_init hands out no object, so nothing needs releasing.
ORTOVA_API int32_t ortova_free(ortova_rectifier*) noexcept { return 0; }

}  // extern "C"
