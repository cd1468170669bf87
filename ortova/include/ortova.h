/*
 * ortova.h - image rectification component used by libtarnel.
 *
 * A handle maps a quadrilateral of a raw sensor frame onto an upright target
 * rectangle: target corners (0,0), (width,0), (0,height), (width,height) map
 * onto the grid points (x0,y0), (x1,y1), (x2,y2), (x3,y3) by a projective
 * mapping.  Through that mapping a handle demosaics the frame into red, green
 * and blue target planes and maps target points back to frame positions.
 *
 * Every function returns 0 on success and a non-zero value when it refuses
 * its arguments; a refused call writes nothing.  A handle is used by one call
 * at a time; distinct handles are independent.
 */
#ifndef ORTOVA_H
#define ORTOVA_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(ORTOVA_BUILD)
#    define ORTOVA_API __declspec(dllexport)
#  else
#    define ORTOVA_API __declspec(dllimport)
#  endif
#else
#  define ORTOVA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#  define ORTOVA_NOEXCEPT noexcept
#else
#  define ORTOVA_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define ORTOVA_VERSION_MAJOR 1
#define ORTOVA_VERSION_MINOR 0
#define ORTOVA_VERSION_PATCH 0

/* Opaque rectification handle. */
typedef struct ortova_rectifier ortova_rectifier;

/* Creates a handle and stores it in *handle (null on failure). */
ORTOVA_API int32_t ortova_init(ortova_rectifier** handle) ORTOVA_NOEXCEPT;

/* Selects the interpolation mode; 0 is the default. */
ORTOVA_API int32_t ortova_quality(ortova_rectifier* handle, int32_t mode) ORTOVA_NOEXCEPT;

/* Size of the source frame in pixels. */
ORTOVA_API int32_t ortova_size_origin(ortova_rectifier* handle, int32_t width, int32_t height) ORTOVA_NOEXCEPT;

/* Source quadrilateral: pivot, end of the width edge, end of the height edge,
 * far corner, in frame pixels. */
ORTOVA_API int32_t ortova_grid(ortova_rectifier* handle,
                               int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                               int32_t x2, int32_t y2, int32_t x3, int32_t y3) ORTOVA_NOEXCEPT;

/* Size of the target rectangle in pixels. */
ORTOVA_API int32_t ortova_size_target(ortova_rectifier* handle, int32_t width, int32_t height) ORTOVA_NOEXCEPT;

/* Demosaics the raw frame (origin size, row step = origin width) through the
 * mapping into three target planes of width x height bytes, row step width. */
ORTOVA_API int32_t ortova_image_to_rgb(ortova_rectifier* handle, const uint8_t* raw,
                                       uint8_t* red, uint8_t* green, uint8_t* blue) ORTOVA_NOEXCEPT;

/* Writes the frame column and row nearest to the mapped target point. */
ORTOVA_API int32_t ortova_get_ori_offset(ortova_rectifier* handle, int32_t targetX, int32_t targetY,
                                         int32_t* sourceX, int32_t* sourceY) ORTOVA_NOEXCEPT;

/* Releases a handle; accepts null. */
ORTOVA_API int32_t ortova_free(ortova_rectifier* handle) ORTOVA_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ORTOVA_H */
