/* SPDX-License-Identifier: MIT */
/*
 * ortova.h - image rectification of raw colour-mosaic frames.
 *
 * A handle maps a quadrilateral of a raw sensor frame onto an upright target
 * rectangle: target corners (0,0), (width,0), (0,height), (width,height) map
 * onto the grid points (x0,y0), (x1,y1), (x2,y2), (x3,y3) by a projective
 * mapping (homography).  Through that mapping a handle demosaics the frame
 * into red, green and blue target planes and maps target points back to frame
 * positions.
 *
 * Set-up.  A handle from ortova_init needs the frame size (ortova_size_origin),
 * the grid (ortova_grid) and the target size (ortova_size_target), in any
 * order, before ortova_image_to_rgb or ortova_get_ori_offset; each may be set
 * again at any time.  ortova_quality is optional (mode 0 by default).  Once
 * all three are set, and again whenever one of them or the mode changes, the
 * handle works out where and with what weights every target pixel reads the
 * frame, and keeps that table, so that ortova_image_to_rgb only reads and
 * blends samples and allocates nothing.  A frame or target size set again to
 * the value it has changes nothing and costs nothing (unless the table still
 * lacks memory, see Results).  The table takes about 120 bytes per
 * target pixel in mode 0 and 12 in mode 1; targets of more than 32,768
 * pixels keep none and are mapped afresh on every call.
 *
 * Pixel convention.  Pixel (c, r) of the frame or of the target has its centre
 * at the point (c, r): c the column, r the row, rows growing downward.  Target
 * pixel (u, v) is read at the frame point to which the target point (u, v)
 * maps.  The target corner (width, height) is thus one pixel past the last
 * target pixel, and an upright grid (x0,y0), (x0+width,y0), (x0,y0+height),
 * (x0+width,y0+height) copies frame pixel (x0+u, y0+v) into target pixel
 * (u, v) exactly.
 *
 * Frame.  width x height bytes, row step width, in 2 x 2 mosaic cells whose
 * top-left pixel is at an even column and row: green at even row and even
 * column, red at even row and odd column, blue at odd row and even column,
 * green at odd row and odd column.  Only the frame is read: a frame point
 * outside it is read as the nearest point of the frame (column clamped to
 * 0 .. width-1, row to 0 .. height-1).
 *
 * Results.  Every function returns ORTOVA_OK (0) on success and one of the
 * non-zero ORTOVA_ERROR_* values when it refuses its arguments; a refused call
 * writes nothing and leaves the handle as it was.  The handle is tested
 * first, then pointer arguments, then the other arguments and the set-up.
 * One result is not a refusal: ORTOVA_ERROR_MEMORY from ortova_quality,
 * ortova_size_origin, ortova_grid or ortova_size_target means that the
 * setting was accepted and holds, but there was no memory for the handle's
 * table.  The handle stays usable: ortova_image_to_rgb then works out the
 * mapping on every call, giving the same bytes more slowly, until a later
 * accepted setting (the same one again will do) finds the memory.
 *
 * Threads.  A handle is used by one call at a time; distinct handles are
 * independent.  The library keeps no global state; it allocates the handle
 * in ortova_init and its table in the four set-up functions, and releases
 * both in ortova_free.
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

/* No function throws: noexcept from C++11, throw() before it, nothing
 * in C. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#  define ORTOVA_NOEXCEPT noexcept
#elif defined(__cplusplus)
#  define ORTOVA_NOEXCEPT throw()
#else
#  define ORTOVA_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the library this header declares; the build takes the
 * library's version, file name and SONAME (libortova.so.MAJOR) from here. */
#define ORTOVA_VERSION_MAJOR 1
#define ORTOVA_VERSION_MINOR 0
#define ORTOVA_VERSION_PATCH 0

/* Results. */
#define ORTOVA_OK 0
#define ORTOVA_ERROR_HANDLE 1   /* the handle is null */
#define ORTOVA_ERROR_ARGUMENT 2 /* a null pointer, or a size, mode, grid or point refused */
#define ORTOVA_ERROR_STATE 3    /* the handle lacks frame size, grid or target size */
#define ORTOVA_ERROR_MEMORY 4   /* no memory for a new handle, or for a handle's table */

/* Interpolation modes of ortova_quality. */
#define ORTOVA_MODE_BILINEAR 0 /* bilinear in each colour's own samples (default) */
#define ORTOVA_MODE_NEAREST 1  /* nearest sample of each colour */

/* Opaque rectification handle. */
typedef struct ortova_rectifier ortova_rectifier;

/* Creates a handle with nothing set up and mode 0, and stores it in *handle.
 * When memory runs out, stores null and returns ORTOVA_ERROR_MEMORY; a null
 * `handle` is refused. */
ORTOVA_API int32_t ortova_init(ortova_rectifier** handle) ORTOVA_NOEXCEPT;

/* Selects how ortova_image_to_rgb interpolates each colour.
 * ORTOVA_MODE_BILINEAR (0, the default): red and blue each lie on a
 *   rectangular lattice of spacing 2 and are interpolated bilinearly between
 *   the four surrounding samples of their colour.  Green lies where column +
 *   row is even, a square lattice turned by 45 degrees; it is interpolated
 *   bilinearly along that lattice's own axes (x+y)/2 and (x-y)/2, that is,
 *   between the four green samples of the diamond holding the point.  At a
 *   green pixel this gives the pixel itself, at a red or blue pixel the mean
 *   of its four green neighbours.  Each plane thus reproduces its own samples
 *   exactly, and a linear ramp of any direction away from the frame border.
 *   Near the border a lattice sample that falls outside the frame is read at
 *   the nearest column (row) inside that holds its colour in the same row
 *   (column): for red and blue the nearest sample of the colour, for green
 *   the sample two columns (rows) inward, its mirror image across the border.
 * ORTOVA_MODE_NEAREST (1): each colour takes its sample nearest to the point
 *   (ties towards larger coordinates), keeping raw sample values.
 * Any other mode is refused. */
ORTOVA_API int32_t ortova_quality(ortova_rectifier* handle, int32_t mode) ORTOVA_NOEXCEPT;

/* Size of the source frame in pixels.  Both must be at least 2, so that every
 * colour has a sample; smaller sizes are refused. */
ORTOVA_API int32_t ortova_size_origin(ortova_rectifier* handle, int32_t width,
                                      int32_t height) ORTOVA_NOEXCEPT;

/* Source quadrilateral in frame pixels: pivot (x0,y0), end of the width edge
 * (x1,y1), end of the height edge (x2,y2), far corner (x3,y3); it may reach
 * past the frame.  Going round it in the order 0, 1, 3, 2 it must be strictly
 * convex (either orientation, so mirrored targets are fine): collinear
 * points, crossed or dented quadrilaterals have no projective mapping from a
 * rectangle and are refused. */
ORTOVA_API int32_t ortova_grid(ortova_rectifier* handle, int32_t x0, int32_t y0, int32_t x1,
                               int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                               int32_t y3) ORTOVA_NOEXCEPT;

/* Size of the target rectangle in pixels; both must be at least 1. */
ORTOVA_API int32_t ortova_size_target(ortova_rectifier* handle, int32_t width,
                                      int32_t height) ORTOVA_NOEXCEPT;

/* Demosaics the raw frame (frame size of the handle, row step = frame width)
 * through the mapping into the three target planes, each of width x height
 * bytes with row step width, one level per pixel rounded to nearest.  The
 * caller provides a frame of frame width x height bytes and planes of target
 * width x height bytes; none of the pointers may be null, and the handle must
 * be set up.  Only the frame's bytes are read, and nothing is allocated.
 * Deterministic: a handle and frame always give the same bytes, with or
 * without a table and whichever code path the processor allows (the AVX2
 * kernels match the plain code exactly). */
ORTOVA_API int32_t ortova_image_to_rgb(ortova_rectifier* handle, const uint8_t* raw, uint8_t* red,
                                       uint8_t* green, uint8_t* blue) ORTOVA_NOEXCEPT;

/* Writes the frame column and row of the pixel nearest to the frame point to
 * which target point (targetX, targetY) maps (halves round up).  Any target
 * point is taken, inside the target or not; a frame point outside the frame
 * gives the nearest pixel on its border, so the result always lies inside the
 * frame.  A target point on or beyond the mapping's horizon (where the
 * projective mapping diverges; never inside the target) is refused.  The
 * target corners give the grid points exactly (where they lie in the frame). */
ORTOVA_API int32_t ortova_get_ori_offset(ortova_rectifier* handle, int32_t targetX, int32_t targetY,
                                         int32_t* sourceX, int32_t* sourceY) ORTOVA_NOEXCEPT;

/* Releases a handle; accepts null. */
ORTOVA_API int32_t ortova_free(ortova_rectifier* handle) ORTOVA_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* ORTOVA_H */
