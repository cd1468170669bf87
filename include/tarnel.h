/* SPDX-License-Identifier: MIT */
/*
 * tarnel.h - image algorithms for an optical fingerprint sensor.
 *
 * Contents
 *   Published constants   frame size, finger centre, regions, verdict bits,
 *                         scan and centre lines, quality windows, histograms
 *   Types                 TarnelPoint, TarnelRegionLayout, TarnelRegionRect,
 *                         ThresholdSet, AntiFakeContext
 *   Anti-fake context     AntiFake_Init, AntiFake_Free, AntiFake_SetImage,
 *                         AntiFake_GetStatus
 *   Geometry              ComputeRotatingCoordinate
 *   Finger image quality  ComputeFingerImageScore, ComputeMainFIQ,
 *                         ComputeFingerCenterFIQ, ComputeMainFIQEx,
 *                         ComputeFingerBrightScore
 *   Image statistics      ComputeHistogram, GetImageInfoFromHistogram,
 *                         GetPeakFromHistogramWithFilter,
 *                         ComputeAverageFromHistogram, ComputeImageContrast,
 *                         ComputeImageContrastEx
 *   Raw-block liveness    ComputeAntiCurve, ComputeAntiData
 *   Raw Bayer utilities   SplitBayerData, BayerSmoothWithGreenOnly,
 *                         BayerSmoothWithBlueOnly
 *
 * Every function's comment has the same five parts:
 *   Computes  what the results mean;
 *   Writes    what the call stores, and where;
 *   Returns   its value (for a void function: nothing);
 *   Refuses   the arguments that end the call before any work, and what is
 *             left untouched then;
 *   Requires  what the caller guarantees and the function cannot test.
 *
 * Frames are 8-bit, row-major, rows back to back: imageWidth is both the
 * pixels per row and the row step in bytes; pixel (x, y) is at byte
 * y * imageWidth + x.  Raw sensor frames are TARNEL_FRAME_WIDTH x
 * TARNEL_FRAME_HEIGHT (1600 x 1200) in 2 x 2 mosaic cells: green at (even
 * row, even column), red at (even row, odd column), blue at (odd row, even
 * column), green at (odd row, odd column).
 *
 * Conventions shared by every function:
 *  - A refused argument ends the call before any work.  Functions without a
 *    result then leave every output untouched; integer results are 0
 *    (ComputeMainFIQEx: -1 for a null handle), ComputeFingerBrightScore gives
 *    0.0f and AntiFake_Init null.
 *  - A region (roiX, roiY, roiWidth, roiHeight) covers columns roiX ...
 *    roiX + roiWidth - 1 of rows roiY ... roiY + roiHeight - 1.  It is refused
 *    when roiX < 0, roiY < 0, roiX + roiWidth > imageWidth or roiY + roiHeight
 *    > imageHeight.  The sums are formed without overflow, so a sum beyond the
 *    int32 range is refused, never wrapped.  A zero or negative width or
 *    height passes and describes an empty region (TARNEL_REGION_FITS).
 *  - Arithmetic is IEEE single precision, every step rounded to single;
 *    conversions to integers truncate toward zero.  Zero denominators give
 *    the IEEE infinity or NaN, which is returned or stored as it is.
 *  - Sums and products that could leave the int32 range for inputs beyond the
 *    sensor's sizes are formed in wider integers; results within the sensor's
 *    ranges are unaffected.
 *  - Nothing is allocated except by AntiFake_Init; no global state, no
 *    threads, no messages.  Stateless functions may run concurrently on
 *    distinct outputs; a context is used by one call at a time.
 *  - The header compiles as C89 and later (with the platform's <stdint.h>) and
 *    as C++98 and later.
 */
#ifndef TARNEL_H
#define TARNEL_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(TARNEL_BUILD)
#    define TARNEL_API __declspec(dllexport)
#  else
#    define TARNEL_API __declspec(dllimport)
#  endif
#else
#  define TARNEL_API __attribute__((visibility("default")))
#endif

/* The version of the library this header declares; the build takes the
 * library's version, file name and SONAME (libtarnel.so.MAJOR) from here. */
#define TARNEL_VERSION_MAJOR 1
#define TARNEL_VERSION_MINOR 0
#define TARNEL_VERSION_PATCH 0
#define TARNEL_VERSION_STRING "1.0.0"

/* ---- Published constants ------------------------------------------------- */

/* The library takes the values it computes with from these macros, and the
 * ..._MAX ones bound its results, so a caller that uses them agrees with it.
 * All are integer or float constant expressions, usable in C89 and C++98;
 * the brace lists are initialisers, as in
 *   static const TarnelPoint offsets[TARNEL_SCAN_LINE_COUNT] =
 *       TARNEL_SCAN_LINE_OFFSETS;
 * (the finger centre AntiFake_Init used is scanLineStart[0] - offsets[0]). */

/* The raw sensor frame, the only size the anti-fake pass takes. */
#define TARNEL_FRAME_WIDTH 1600
#define TARNEL_FRAME_HEIGHT 1200

/* Finger centre of AntiFake_Init: a coordinate outside
 * TARNEL_CENTRE_MIN ... TARNEL_CENTRE_MAX is replaced by its default. */
#define TARNEL_DEFAULT_CENTRE_X 674
#define TARNEL_DEFAULT_CENTRE_Y 468
#define TARNEL_CENTRE_MIN 300
#define TARNEL_CENTRE_MAX 1200

/* Measurement regions, the index of every per-region array of the context. */
#define TARNEL_REGION_COUNT 3
#define TARNEL_REGION_UPPER 0
#define TARNEL_REGION_MIDDLE 1
#define TARNEL_REGION_LOWER 2

/* Values AntiFake_Init writes into the context (rotationAngle in degrees,
 * peakStartLevel, redSubtractDivisor). */
#define TARNEL_ROTATION_ANGLE 10.0f
#define TARNEL_PEAK_START_LEVEL 80
#define TARNEL_RED_SUBTRACT_DIVISOR 6.0f

/* Threshold sets 0 ... TARNEL_THRESHOLD_SET_COUNT - 1 of AntiFake_GetStatus. */
#define TARNEL_THRESHOLD_SET_COUNT 3

/* Verdict code bits of AntiFake_GetStatus.  The fixed bits (0-2 and 5-31) are
 * always set; a code is TARNEL_VERDICT_ACCEPTED, 0xFFFFFFFF read as int32_t,
 * when both tests passed. */
#define TARNEL_VERDICT_FIXED_BITS 0xFFFFFFE7u
#define TARNEL_VERDICT_LOWER_PASSED 0x10
#define TARNEL_VERDICT_MIDDLE_PASSED 0x08
#define TARNEL_VERDICT_ACCEPTED (-1)

/* The main scan lines of ComputeMainFIQ, in the order of scanLineStart: each
 * line's start as an offset from the finger centre (TarnelPoint
 * initialisers), its length, whether it is horizontal (1) or vertical (0),
 * and the cap of each line's score.  TARNEL_MAIN_FIQ_MAX is the highest sum. */
#define TARNEL_SCAN_LINE_COUNT 8
#define TARNEL_SCAN_LINE_OFFSETS                                         \
  { {-140, 0}, {115, 110}, {60, -75}, {60, 95}, {-295, -75}, {235, 180}, \
    {60, -140}, {60, 180} }
#define TARNEL_SCAN_LINE_LENGTHS { 135, 115, 85, 85, 155, 110, 70, 70 }
#define TARNEL_SCAN_LINE_HORIZONTAL { 1, 1, 0, 0, 1, 1, 0, 0 }
#define TARNEL_SCAN_LINE_CAP 50
#define TARNEL_MAIN_FIQ_MAX (TARNEL_SCAN_LINE_COUNT * TARNEL_SCAN_LINE_CAP)

/* The upper and lower centre lines of ComputeFingerCenterFIQ, in the order of
 * centreLineStart: offsets from the finger centre, one length, all
 * horizontal, one cap. */
#define TARNEL_CENTRE_LINE_COUNT 2
#define TARNEL_CENTRE_LINE_OFFSETS { {-90, -25}, {-90, 130} }
#define TARNEL_CENTRE_LINE_LENGTH 300
#define TARNEL_CENTRE_LINE_CAP 100

/* The four quality windows of ComputeMainFIQEx, in the order of
 * windowScores, each of TARNEL_WINDOW_SAMPLES pixels and scoring 0 ...
 * TARNEL_WINDOW_SCORE_MAX.  In a targetWidth x targetHeight rectified image
 * window k starts at column TARNEL_WINDOW_X(k, targetWidth) and row
 * TARNEL_WINDOW_Y(k, targetHeight) and spans TARNEL_WINDOW_WIDTH(k) columns
 * and TARNEL_WINDOW_HEIGHT(k) rows.  The left and right windows (40 x 20) are
 * centred on the columns targetWidth / 4 and 3 * (targetWidth / 4) and the
 * row targetHeight / 2, the upper and lower ones (20 x 40) on the column
 * targetWidth / 2 and the rows targetHeight / 4 and 3 * (targetHeight / 4)
 * (integer division).  The macros evaluate their arguments more than once. */
#define TARNEL_WINDOW_COUNT 4
#define TARNEL_WINDOW_LEFT 0
#define TARNEL_WINDOW_RIGHT 1
#define TARNEL_WINDOW_UPPER 2
#define TARNEL_WINDOW_LOWER 3
#define TARNEL_WINDOW_SAMPLES 800
#define TARNEL_WINDOW_SCORE_MAX 127
#define TARNEL_WINDOW_WIDTH(k) ((k) < TARNEL_WINDOW_UPPER ? 40 : 20)
#define TARNEL_WINDOW_HEIGHT(k) ((k) < TARNEL_WINDOW_UPPER ? 20 : 40)
#define TARNEL_WINDOW_X(k, targetWidth)                    \
  (((k) == TARNEL_WINDOW_LEFT    ? (targetWidth) / 4       \
    : (k) == TARNEL_WINDOW_RIGHT ? 3 * ((targetWidth) / 4) \
                                 : (targetWidth) / 2) -    \
   TARNEL_WINDOW_WIDTH(k) / 2)
#define TARNEL_WINDOW_Y(k, targetHeight)                    \
  (((k) == TARNEL_WINDOW_UPPER   ? (targetHeight) / 4       \
    : (k) == TARNEL_WINDOW_LOWER ? 3 * ((targetHeight) / 4) \
                                 : (targetHeight) / 2) -    \
   TARNEL_WINDOW_HEIGHT(k) / 2)

/* Histograms hold one count per level; the peak search starts at a level of
 * 0 ... TARNEL_PEAK_START_MAX. */
#define TARNEL_HISTOGRAM_LEVELS 256
#define TARNEL_PEAK_START_MAX 254

/* The rules by which the functions take or refuse their arguments, as the
 * library itself tests them, for a caller that checks before calling.  The
 * macros evaluate their arguments more than once.
 *
 * TARNEL_EVEN(v): v rounded toward zero to an even value (3 -> 2, -3 -> -2),
 * the rounding of the raw-block regions (ComputeAntiCurve, ComputeAntiData,
 * SplitBayerData's planes) and of ComputeFingerImageScore's line to whole
 * 2 x 2 mosaic cells.
 *
 * TARNEL_REGION_FITS(x, y, width, height, imageWidth, imageHeight): whether a
 * region lies inside the frame: x >= 0, y >= 0, x + width <= imageWidth and
 * y + height <= imageHeight, the sums formed in 64 bits.  A zero or negative
 * width or height passes: the region is empty.  ComputeAntiCurve and
 * ComputeAntiData test the region rounded by TARNEL_EVEN, the other
 * functions the region as passed.
 *
 * TARNEL_LINE_FITS(x, y, length, horizontal, imageWidth, imageHeight):
 * whether a line lies inside the frame: its start inside the frame and its
 * end (start + length along its direction) at most the frame's edge.
 * ComputeFingerImageScore tests the start and length rounded by TARNEL_EVEN
 * and scores a line outside the frame 0.
 *
 * TARNEL_THRESHOLD_SET_VALID(set): whether AntiFake_GetStatus takes the set.
 *
 * TARNEL_CENTRE_KEPT(coordinate): whether AntiFake_Init keeps a finger centre
 * coordinate; it replaces one outside TARNEL_CENTRE_MIN ...
 * TARNEL_CENTRE_MAX by the default's. */
#define TARNEL_EVEN(v) (((v) / 2) * 2)
#ifdef __cplusplus
#  define TARNEL_INT64(v) (static_cast<int64_t>(v))
#else
#  define TARNEL_INT64(v) ((int64_t)(v))
#endif
#define TARNEL_REGION_FITS(x, y, width, height, imageWidth, imageHeight) \
  ((x) >= 0 && (y) >= 0 && TARNEL_INT64(x) + (width) <= (imageWidth) && \
   TARNEL_INT64(y) + (height) <= (imageHeight))
#define TARNEL_LINE_FITS(x, y, length, horizontal, imageWidth, imageHeight)                 \
  ((horizontal) ? (x) >= 0 && (y) >= 0 && TARNEL_INT64(x) + (length) <= (imageWidth) &&     \
                      (y) < (imageHeight)                                                  \
                : (y) >= 0 && TARNEL_INT64(y) + (length) <= (imageHeight) && (x) >= 0 &&    \
                      (x) < (imageWidth))
#define TARNEL_THRESHOLD_SET_VALID(set) ((set) >= 0 && (set) < TARNEL_THRESHOLD_SET_COUNT)
#define TARNEL_CENTRE_KEPT(coordinate) \
  ((coordinate) >= TARNEL_CENTRE_MIN && (coordinate) <= TARNEL_CENTRE_MAX)

/* No function throws: noexcept from C++11, throw() before it, nothing
 * in C. */
#if defined(__cplusplus) && __cplusplus >= 201103L
#  define TARNEL_NOEXCEPT noexcept
#elif defined(__cplusplus)
#  define TARNEL_NOEXCEPT throw()
#else
#  define TARNEL_NOEXCEPT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Types --------------------------------------------------------------- */

/* Rectification handle of the ortova component (see ortova.h). */
struct ortova_rectifier;

/* A frame position: x the column, y the row. */
typedef struct TarnelPoint {
  int32_t x;
  int32_t y;
} TarnelPoint;

/* Size of a measurement region and offset of its pivot from the finger centre. */
typedef struct TarnelRegionLayout {
  int32_t width;
  int32_t height;
  int32_t offsetX;
  int32_t offsetY;
} TarnelRegionLayout;

/* A placed measurement region: pivot corner and size. */
typedef struct TarnelRegionRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
} TarnelRegionRect;

/* The verdict values in use.  Only lowerRatioMax, middleRatioMin and
 * middleRatioMax take part in the verdict. */
typedef struct ThresholdSet {
  float lowerRatioMax;
  float middleRatioMin;
  float reserveLimitA;
  float middleRatioMax;
  float reserveLimitB;
  float reserveLimitC;
  int32_t setIndex;
} ThresholdSet;

#define TARNEL_CONTEXT_SIGNATURE 0x12121212
#define TARNEL_PLANE_BYTES 160000

/* The anti-fake context.  AntiFake_Init fills it, AntiFake_SetImage and
 * AntiFake_GetStatus store their results in it, and callers may read every
 * field.  A caller may also write it between calls; each field says what an
 * edit does.  "Used": the next call that reads the field takes the new value
 * as it is, and any value is safe (a line outside the frame scores 0, a NaN
 * or infinity gives the IEEE result).  "Ignored": the field records what
 * AntiFake_Init set up, or is replaced before it is read, so an edit changes
 * no result.  "Not read": a result that no function reads; the next pass of
 * its kind replaces it.  No edit of these fields, whatever its value, makes a
 * function read or write outside the context's planes and handles.  The
 * pointers are the context's own: a slot set to null makes the context
 * invalid for AntiFake_SetImage (it returns 0, context untouched) until the
 * slot is restored, and AntiFake_Free releases what the slots hold then
 * (restore them first); any other pointer value, or a handle that is
 * released, is undefined.  A handle's frame and target sizes changed through
 * ortova.h are set back by the next AntiFake_SetImage, which always reads a
 * 1600 x 1200 frame and fills the region's size of each plane; its grid or
 * mode changed through ortova.h changes that pass's results.  Regions are
 * always upper, middle, lower (index 0, 1, 2). */
typedef struct AntiFakeContext {
  /* TARNEL_CONTEXT_SIGNATURE; any other value makes every function refuse
   * the context until it is restored (AntiFake_Free then releases nothing). */
  int32_t signature;
  TarnelPoint scanLineStart[8]; /* main FIQ scan-line starts; used */
  TarnelRegionLayout regionLayout[3]; /* ignored after AntiFake_Init */
  float rotationAngle;    /* degrees, 10.0; ignored after AntiFake_Init */
  int32_t peakStartLevel; /* 80; used: outside 0 ... 254 refBluePeak is kept */
  /* Where AntiFake_Init placed the regions; ignored: the passes measure the
   * regions the handles were set up with, of the sizes placed here. */
  TarnelRegionRect regionRect[3];
  struct ortova_rectifier* rectifiers[3]; /* the context's own; null refuses */
  float refRedMean[3];       /* reference pass; used by the comparison */
  float refBlueMean[3];      /* reference pass; used by the comparison */
  float redSubtractDivisor;  /* 6.0; used by the comparison's mean ratio */
  int32_t refBluePeak[3];    /* reference pass; -1 when none; not read */
  int32_t refBlueHighLevel;  /* reference pass, middle region; not read */
  int32_t refRedHighLevel;   /* reference pass, middle region; not read */
  int32_t redHighLevel;      /* comparison pass, lower region; not read */
  float blueContrast[3];     /* comparison pass; used by AntiFake_GetStatus */
  float redDropRatio[3];     /* comparison pass; not read */
  float blueMeanRatio[3];    /* comparison pass; not read */
  /* TARNEL_PLANE_BYTES each, the context's own; null refuses.  Their bytes
   * are used by the comparison, any values. */
  uint8_t* refBluePlanes[3];
  /* Red, green, blue; TARNEL_PLANE_BYTES each, the context's own; null
   * refuses.  Their bytes are ignored: each pass writes before it reads. */
  uint8_t* workPlanes[3];
  ThresholdSet thresholds; /* ignored: AntiFake_GetStatus sets it, then reads */
  TarnelPoint centreLineStart[2]; /* upper, lower centre line; used */
} AntiFakeContext;

/* ---- Anti-fake context --------------------------------------------------- */

/* AntiFake_Init - a context for a finger centre.
 *   Computes  the centre in use: each coordinate outside TARNEL_CENTRE_MIN ...
 *             TARNEL_CENTRE_MAX (300 ... 1200) is replaced by its default
 *             (TARNEL_DEFAULT_CENTRE_X, TARNEL_DEFAULT_CENTRE_Y: 674, 468).
 *             The line starts are the centre plus TARNEL_SCAN_LINE_OFFSETS and
 *             TARNEL_CENTRE_LINE_OFFSETS; the three regions are placed around
 *             it.
 *   Writes    a new record; three rectification handles, one per region, set up
 *             for its turned rectangle; six plane buffers of
 *             TARNEL_PLANE_BYTES, which are cleared.
 *   Returns   the context; null when the record, a handle or a buffer cannot be
 *             acquired, after releasing everything that was acquired.
 *   Refuses   nothing: every centre is taken.
 *   Requires  that the context is released with AntiFake_Free. */
TARNEL_API AntiFakeContext* AntiFake_Init(int32_t centreX, int32_t centreY) TARNEL_NOEXCEPT;

/* AntiFake_Free - releases a context and everything it holds.
 *   Computes  nothing.
 *   Writes    nothing: the record, its handles and its planes are released.
 *   Returns   nothing.
 *   Refuses   (ignores) null, or a record without the signature.
 *   Requires  a context from AntiFake_Init, not released before and used by no
 *             other call; the pointer is invalid afterwards. */
TARNEL_API void AntiFake_Free(AntiFakeContext* context) TARNEL_NOEXCEPT;

/* AntiFake_SetImage - one pass of the anti-fake measurement.
 *   Computes  the measurements of a raw TARNEL_FRAME_WIDTH x
 *             TARNEL_FRAME_HEIGHT frame in the three regions: a reference pass
 *             when referenceFrame is non-zero, a comparison pass against the
 *             last reference otherwise.  A comparison before any reference
 *             weighs by the cleared planes: its contrasts are 0.  The blue peak
 *             search tests the record's peakStartLevel as
 *             GetPeakFromHistogramWithFilter does.
 *   Writes    only its own pass's fields (the record names them) and the
 *             context's planes; a zero denominator in a ratio stores the IEEE
 *             infinity or NaN.  A peakStartLevel outside 0 ...
 *             TARNEL_PEAK_START_MAX leaves refBluePeak unchanged.  Each
 *             handle's frame and target sizes are set to those AntiFake_Init
 *             gave it before it rectifies (see AntiFakeContext).
 *   Returns   1; 0 when refused.
 *   Refuses   (context untouched) a null or invalid context (see
 *             AntiFakeContext), a null image, or a size other than 1600 x 1200.
 *   Requires  image holds imageWidth x imageHeight bytes; no other call uses
 *             the context meanwhile. */
TARNEL_API int32_t AntiFake_SetImage(AntiFakeContext* context, const uint8_t* image,
                                     int32_t imageWidth, int32_t imageHeight,
                                     int32_t referenceFrame) TARNEL_NOEXCEPT;

/* AntiFake_GetStatus - the verdict of the last comparison pass.
 *   Computes  the verdict code under threshold set 0, 1 or 2
 *             (TARNEL_THRESHOLD_SET_COUNT sets).  The bits of
 *             TARNEL_VERDICT_FIXED_BITS (0-2 and 5-31) are always set;
 *             TARNEL_VERDICT_LOWER_PASSED (bit 4, 0x10) when the lower region's
 *             blue contrast over the upper's is not above the set's
 *             lowerRatioMax; TARNEL_VERDICT_MIDDLE_PASSED (bit 3, 0x08) when
 *             the middle's over the upper's is neither below middleRatioMin nor
 *             above middleRatioMax.  The tests fail only on a quotient beyond a
 *             bound, so a NaN quotient (no comparison yet) passes.  Both
 *             passed: TARNEL_VERDICT_ACCEPTED (0xFFFFFFFF as int32_t, -1).
 *   Writes    *status, and the chosen set into context->thresholds.
 *   Returns   1; 0 when refused.
 *   Refuses   a null or invalid context (nothing written); a set other than 0,
 *             1, 2 (*status = 0, thresholds unchanged); a null status (a valid
 *             set is still copied into the context).
 *   Requires  no other call uses the context meanwhile. */
TARNEL_API int32_t AntiFake_GetStatus(AntiFakeContext* context, int32_t* status,
                                      int32_t thresholdSet) TARNEL_NOEXCEPT;

/* ---- Geometry ------------------------------------------------------------ */

/* ComputeRotatingCoordinate - corners of a turned rectangle.
 *   Computes  the corners of a rectWidth x rectHeight rectangle turned by angle
 *             degrees (clockwise on the image) about its pivot (originX,
 *             originY): pivot, end of the width edge, end of the height edge,
 *             far corner.  Single precision, offsets truncated toward zero.  An
 *             offset that is NaN (non-finite angle) counts as 0, one beyond the
 *             int32 range as the nearest int32, and a corner beyond the int32
 *             range saturates to it.
 *   Writes    the corners to (*x0, *y0), (*x1, *y1), (*x2, *y2), (*x3, *y3).
 *   Returns   nothing.
 *   Refuses   nothing: no tests.
 *   Requires  all eight pointers valid. */
TARNEL_API void ComputeRotatingCoordinate(int32_t originX, int32_t originY, int32_t rectWidth,
                                          int32_t rectHeight, float angle, int32_t* x0, int32_t* y0,
                                          int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2,
                                          int32_t* x3, int32_t* y3) TARNEL_NOEXCEPT;

/* ---- Finger image quality ------------------------------------------------ */

/* ComputeFingerImageScore - the spread of the pixels along a line.
 *   Computes  the standard deviation (divisor n - 1, about the truncated mean)
 *             of every second pixel along a line, truncated and capped at
 *             maxScore.  Start and length are first rounded toward zero to even
 *             values (7 -> 6, -1 -> 0). horizontal != 0: along the row from the
 *             rounded start (x, y) over the rounded length L, the last sample
 *             at x + L - 2; otherwise down the column to row y + L - 2.  A line
 *             that passes the tests with fewer than two samples (rounded length
 *             2 or less) has no spread and gives min(0, maxScore).  The sums
 *             are held in 64 bits, so lines of any length score without
 *             overflow.
 *   Writes    nothing.
 *   Returns   the score; 0 when refused.
 *   Refuses   a null image or a line that does not lie inside the frame: a
 *             negative start, an end past imageWidth (horizontal) or
 *             imageHeight (vertical), and also a horizontal line whose row is
 *             not one of 0 ... imageHeight - 1 or a vertical line whose column
 *             is not one of 0 ... imageWidth - 1.
 *   Requires  image holds imageWidth x imageHeight bytes. */
TARNEL_API int32_t ComputeFingerImageScore(const uint8_t* image, int32_t imageWidth,
                                           int32_t imageHeight, int32_t startX, int32_t startY,
                                           int32_t length, int32_t horizontal,
                                           int32_t maxScore) TARNEL_NOEXCEPT;

/* ComputeMainFIQ - the main finger image quality of a frame.
 *   Computes  the sum (0 ... TARNEL_MAIN_FIQ_MAX, 400) of the eight main
 *             scan-line scores (ComputeFingerImageScore, each capped at
 *             TARNEL_SCAN_LINE_CAP, 50) from the context's scanLineStart:
 *             lengths TARNEL_SCAN_LINE_LENGTHS (135, 115, 85, 85, 155, 110, 70,
 *             70); lines 1, 2, 5, 6 horizontal, 3, 4, 7, 8 vertical
 *             (TARNEL_SCAN_LINE_HORIZONTAL).  A line outside the frame (see
 *             ComputeFingerImageScore) adds 0, the others still count; a null
 *             image scores every line 0.
 *   Writes    nothing.
 *   Returns   the sum; 0 when refused.
 *   Refuses   a null or invalid context.
 *   Requires  image holds imageWidth x imageHeight bytes. */
TARNEL_API int32_t ComputeMainFIQ(const AntiFakeContext* context, const uint8_t* image,
                                  int32_t imageWidth, int32_t imageHeight) TARNEL_NOEXCEPT;

/* ComputeFingerCenterFIQ - the quality of the two centre lines.
 *   Computes  the scores of the upper and lower centre lines from the context's
 *             centreLineStart: TARNEL_CENTRE_LINE_LENGTH (300) pixels,
 *             horizontal, capped at TARNEL_CENTRE_LINE_CAP (100); a line
 *             outside the frame scores 0.
 *   Writes    *upperScore and *lowerScore, and 0 to *middleScore.
 *   Returns   1; 0 when refused.
 *   Refuses   (nothing written) a null or invalid context, a null image or a
 *             null output.
 *   Requires  image holds imageWidth x imageHeight bytes. */
TARNEL_API int32_t ComputeFingerCenterFIQ(const AntiFakeContext* context, const uint8_t* image,
                                          int32_t imageWidth, int32_t imageHeight,
                                          int32_t* upperScore, int32_t* middleScore,
                                          int32_t* lowerScore) TARNEL_NOEXCEPT;

/* ComputeMainFIQEx - the quality of four windows of a rectified image.
 *   Computes  the scores of four TARNEL_WINDOW_SAMPLES-pixel (800) windows of a
 *             targetWidth x targetHeight rectified image, placed as
 *             TARNEL_WINDOW_X, _Y, _WIDTH and _HEIGHT give; with qW =
 *             targetWidth / 4, hW = targetWidth / 2, qH, hH likewise: left
 *             (columns qW - 20 ... qW + 19, rows hH - 10 ... hH + 9), right
 *             (3 qW - 20 ... 3 qW + 19, same rows), upper (hW - 10 ... hW + 9,
 *             rows qH - 20 ... qH + 19), lower (same columns, rows 3 qH -
 *             20 ... 3 qH + 19).  Each pixel, row by row, is read from the
 *             frame at the position ortova_get_ori_offset gives for it: 3,200
 *             calls in that order.  The position starts at (0, 0) in each call
 *             of this function, and a lookup that writes nothing repeats the
 *             previous one.  A position outside the frame reads the nearest
 *             frame pixel (each coordinate clamped to 0 ... imageWidth - 1 and
 *             0 ... imageHeight - 1).  Each window scores its standard
 *             deviation (divisor 799, about the truncated mean), truncated:
 *             0 ... TARNEL_WINDOW_SCORE_MAX (127).
 *   Writes    the left, right, upper and lower scores to windowScores[0..3]
 *             (indices TARNEL_WINDOW_LEFT ... TARNEL_WINDOW_LOWER).
 *   Returns   their sum; 0 for a null windowScores, after sampling; -1 or 0
 *             when refused.
 *   Refuses   without calling the component and without writing: a null handle
 *             (-1); a null image or an imageWidth or imageHeight of 0 or less
 *             (0).
 *   Requires  image holds imageWidth x imageHeight bytes; the handle is set up
 *             (see ortova.h) and used by no other call meanwhile; a non-null
 *             windowScores has room for TARNEL_WINDOW_COUNT values. */
TARNEL_API int32_t ComputeMainFIQEx(struct ortova_rectifier* rectifier, const uint8_t* image,
                                    int32_t imageWidth, int32_t imageHeight, int32_t targetWidth,
                                    int32_t targetHeight, int32_t* windowScores) TARNEL_NOEXCEPT;

/* ComputeFingerBrightScore - a frame ratio over a region's bright pixels.
 *   Computes  the mean of ratioImage / image (single precision, summed row by
 *             row) over the region's pixels of image that lie above level T,
 *             the lowest level at which the running count of the region's
 *             histogram reaches roiWidth x roiHeight x percent / 100
 *             (truncated; 0 when it never does).  The target is formed without
 *             overflow for any percent.
 *   Writes    nothing.
 *   Returns   the mean; NaN when no pixel lies above T (always for percent 100,
 *             and for an empty region); 0.0f when refused.
 *   Refuses   a null image or ratioImage, or a refused region (plain region
 *             form).
 *   Requires  image and ratioImage each hold imageWidth x imageHeight bytes. */
TARNEL_API float ComputeFingerBrightScore(const uint8_t* image, const uint8_t* ratioImage,
                                          int32_t imageWidth, int32_t imageHeight, int32_t roiX,
                                          int32_t roiY, int32_t roiWidth, int32_t roiHeight,
                                          int32_t percent) TARNEL_NOEXCEPT;

/* ---- Image statistics ---------------------------------------------------- */

/* ComputeHistogram - the grey-level histogram of a region.
 *   Computes  the count of the region's pixels at each level.
 *   Writes    histogram[0 ... TARNEL_HISTOGRAM_LEVELS - 1]; an empty region
 *             clears it.
 *   Returns   nothing.
 *   Refuses   (histogram untouched) a null pointer or a region outside the
 *             frame.
 *   Requires  image holds imageWidth x imageHeight bytes; histogram has room
 *             for TARNEL_HISTOGRAM_LEVELS (256) counts. */
TARNEL_API void ComputeHistogram(const uint8_t* image, int32_t imageWidth, int32_t imageHeight,
                                 int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight,
                                 int32_t* histogram) TARNEL_NOEXCEPT;

/* GetImageInfoFromHistogram - levels, mean and spread of a histogram.
 *   Computes  the peak level (lowest level of the highest count), the lowest
 *             and highest level whose count exceeds peak/128, the mean
 *             (single-precision sum of level x count over pixelCount; 0 when
 *             pixelCount <= 0) and the standard deviation about the truncated
 *             mean (divisor pixelCount - 1; 0 when pixelCount <= 1).  For
 *             counts beyond the sensor's sizes the terms are formed in 64 bits
 *             (a term beyond that range as a single-precision product) and a
 *             truncated mean beyond the int32 range saturates to it.
 *   Writes    *lowLevel, *highLevel, *peakLevel, *meanLevel and *deviation.
 *   Returns   nothing.
 *   Refuses   nothing: no tests.
 *   Requires  all six pointers valid; histogram holds TARNEL_HISTOGRAM_LEVELS
 *             counts. */
TARNEL_API void GetImageInfoFromHistogram(const int32_t* histogram, int32_t pixelCount,
                                          int32_t* lowLevel, int32_t* highLevel, int32_t* peakLevel,
                                          float* meanLevel, float* deviation) TARNEL_NOEXCEPT;

/* GetPeakFromHistogramWithFilter - the peak at or above a start level.
 *   Computes  the level of the highest count above startLevel when it exceeds
 *             the count at startLevel; otherwise startLevel when its count
 *             exceeds 1/64 of the global peak count, else -1.
 *   Writes    *peakLevel.
 *   Returns   nothing.
 *   Refuses   (output untouched) null pointers or a startLevel outside 0 ...
 *             TARNEL_PEAK_START_MAX (254).
 *   Requires  histogram holds TARNEL_HISTOGRAM_LEVELS counts. */
TARNEL_API void GetPeakFromHistogramWithFilter(const int32_t* histogram, int32_t startLevel,
                                               int32_t* peakLevel) TARNEL_NOEXCEPT;

/* ComputeAverageFromHistogram - the mean level of a histogram, exactly.
 *   Computes  the mean level from exact integer sums: sum(level x count) /
 *             sum(count); NaN for an empty histogram.
 *   Writes    *average.
 *   Returns   nothing.
 *   Refuses   (output untouched) null pointers.
 *   Requires  histogram holds TARNEL_HISTOGRAM_LEVELS counts. */
TARNEL_API void ComputeAverageFromHistogram(const int32_t* histogram,
                                            float* average) TARNEL_NOEXCEPT;

/* ComputeImageContrast - the weighted mean of a plane.
 *   Computes  the mean of weightImage[i] x image[i] / 256 over imageWidth x
 *             imageHeight samples (the sum is shifted right by 8 once).
 *   Writes    *contrast.
 *   Returns   nothing.
 *   Refuses   (output untouched) an imageWidth or imageHeight of 0 or less.
 *   Requires  valid pointers; weightImage and image each hold imageWidth x
 *             imageHeight bytes. */
TARNEL_API void ComputeImageContrast(const uint8_t* weightImage, const uint8_t* image,
                                     int32_t imageWidth, int32_t imageHeight,
                                     float* contrast) TARNEL_NOEXCEPT;

/* ComputeImageContrastEx - the weighted mean of a plane lowered by another.
 *   Computes  as ComputeImageContrast with image[i] lowered by
 *             trunc(subtractImage[i] / subtractDivisor), differences of 0 or
 *             less counting 0.  A quotient that is NaN, infinite or outside the
 *             int32 range adds nothing (so a divisor of 0 gives 0.0f).  A
 *             negative divisor raises image[i] by the magnitude of its
 *             quotient; the sum is held in 64 bits.
 *   Writes    *contrast.
 *   Returns   nothing.
 *   Refuses   (output untouched) an imageWidth or imageHeight of 0 or less.
 *   Requires  valid pointers; weightImage, image and subtractImage each hold
 *             imageWidth x imageHeight bytes. */
TARNEL_API void ComputeImageContrastEx(const uint8_t* weightImage, const uint8_t* image,
                                       const uint8_t* subtractImage, int32_t imageWidth,
                                       int32_t imageHeight, float subtractDivisor,
                                       float* contrast) TARNEL_NOEXCEPT;

/* ---- Raw-block liveness statistics --------------------------------------- */

/* ComputeAntiCurve - per-row-pair curves of a raw block.
 *   Computes  for each row pair k of a raw block, deviationCurve[k], the
 *             standard deviation of the pair's pixels about their truncated
 *             integer mean (variance with divisor 2w - 1, truncated before the
 *             root), and blueRedCurve[k], the blue sum over the red sum, with
 *             no guard: no red gives +inf, or NaN with no blue either.  The
 *             region is rounded toward zero to even values first and then
 *             tested, so roiX = -1 is the block at column 0.  A negative
 *             rounded width reads nothing and gives 0 and NaN.
 *   Writes    exactly roiHeight / 2 values to each array (none for a height of
 *             1 or less).
 *   Returns   nothing.
 *   Refuses   (nothing written) null pointers, a block outside the frame, or a
 *             rounded width of 0 with at least one row pair.
 *   Requires  image holds imageWidth x imageHeight bytes; both arrays have room
 *             for roiHeight / 2 values. */
TARNEL_API void ComputeAntiCurve(const uint8_t* image, int32_t imageWidth, int32_t imageHeight,
                                 int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight,
                                 float* deviationCurve, float* blueRedCurve) TARNEL_NOEXCEPT;

/* ComputeAntiData - six statistics of a raw block.
 *   Computes  over the region rounded toward zero to even values, then tested:
 *             the mean and standard deviation of all pixels (divisor w * h - 1,
 *             about the truncated mean), mean red and mean blue, mean green /
 *             mean red and mean blue / mean red (both 0.005f when the red sum
 *             is 0).  A rounded width or height of 0 gives NaN means, 0.005f
 *             ratios and a deviation of -0.0f; a negative one has no pixels and
 *             every sum 0.
 *   Writes    *blockMean, *blockDeviation, *redMean, *blueMean, *greenRedRatio
 *             and *blueRedRatio.
 *   Returns   nothing.
 *   Refuses   (nothing written) null pointers or a block outside the frame.
 *   Requires  image holds imageWidth x imageHeight bytes. */
TARNEL_API void ComputeAntiData(const uint8_t* image, int32_t imageWidth, int32_t imageHeight,
                                int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight,
                                float* blockMean, float* blockDeviation, float* redMean,
                                float* blueMean, float* greenRedRatio,
                                float* blueRedRatio) TARNEL_NOEXCEPT;

/* ---- Raw Bayer utilities ------------------------------------------------- */

/* SplitBayerData - the four mosaic planes of a region.
 *   Computes  the region's mosaic cells as four planes of (w/2) x (h/2) bytes,
 *             w and h the region size rounded down to even.  The region is
 *             tested as passed, then rounded: roiX = -1 is refused, an odd roiX
 *             moves the region one column left.
 *   Writes    the red plane, the green pixels of the red rows, those of the
 *             blue rows, and the blue plane; a width or height of 0 or 1 writes
 *             nothing.
 *   Returns   nothing.
 *   Refuses   (nothing written) null pointers, a region outside the frame, or a
 *             negative width or height.
 *   Requires  image holds imageWidth x imageHeight bytes; each plane has room
 *             for (w/2) x (h/2) bytes and overlaps neither the image nor
 *             another plane. */
TARNEL_API void SplitBayerData(const uint8_t* image, int32_t imageWidth, int32_t imageHeight,
                               int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight,
                               uint8_t* redPlane, uint8_t* greenRedRowPlane,
                               uint8_t* greenBlueRowPlane, uint8_t* bluePlane) TARNEL_NOEXCEPT;

/* BayerSmoothWithGreenOnly - red and blue replaced by green, in place.
 *   Computes  the frame with every red and blue pixel whose four neighbours lie
 *             in whole 2 x 2 cells replaced by the truncated mean of those
 *             (green) neighbours, read as they were on entry.  With an odd
 *             width or height the incomplete last column or row stays as it is.
 *   Writes    image, in place.
 *   Returns   nothing.
 *   Refuses   (no change) a null frame or a height or width of 3 or less.
 *   Requires  image holds imageWidth x imageHeight bytes. */
TARNEL_API void BayerSmoothWithGreenOnly(uint8_t* image, int32_t imageWidth,
                                         int32_t imageHeight) TARNEL_NOEXCEPT;

/* BayerSmoothWithBlueOnly - each cell filled with its blue pixel.
 *   Computes  the frame with each whole 2 x 2 cell filled with its blue pixel;
 *             an incomplete last row or column is left unchanged.
 *   Writes    image, in place.
 *   Returns   nothing.
 *   Refuses   (no change) a null frame or a size of 0 or less.
 *   Requires  image holds imageWidth x imageHeight bytes. */
TARNEL_API void BayerSmoothWithBlueOnly(uint8_t* image, int32_t imageWidth,
                                        int32_t imageHeight) TARNEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* TARNEL_H */
