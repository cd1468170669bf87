/* SPDX-License-Identifier: MIT */
/*
 * tarnel.h - image algorithms for an optical fingerprint sensor.
 *
 * Frames are 8-bit, row-major, rows back to back: imageWidth is both the
 * pixels per row and the row step in bytes; pixel (x, y) is at byte
 * y * imageWidth + x.  Raw sensor frames are 1600 x 1200 in 2 x 2 mosaic
 * cells: green at (even row, even column), red at (even row, odd column),
 * blue at (odd row, even column), green at (odd row, odd column).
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
 *    height passes and describes an empty region.
 *  - Arithmetic is IEEE single precision, every step rounded to single;
 *    conversions to integers truncate toward zero.  Zero denominators give
 *    the IEEE infinity or NaN, which is returned or stored as it is.
 *  - Sums and products that could leave the int32 range for inputs beyond the
 *    sensor's sizes are formed in wider integers; results within the sensor's
 *    ranges are unaffected.
 *  - Nothing is allocated except by AntiFake_Init; no global state, no
 *    threads, no messages.  Stateless functions may run concurrently on
 *    distinct outputs; a context is used by one call at a time.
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

#define TARNEL_VERSION_MAJOR 1
#define TARNEL_VERSION_MINOR 0
#define TARNEL_VERSION_PATCH 0
#define TARNEL_VERSION_STRING "1.0.0"

/* ---- Published constants ------------------------------------------------- *
 * The library computes with these very macros, so a caller that uses them
 * agrees with it by construction.  All are integer or float constant
 * expressions (the brace lists are initialisers), usable in C89 and C++98. */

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
#define TARNEL_SCAN_LINE_OFFSETS                                                   \
  { {-140, 0}, {115, 110}, {60, -75}, {60, 95}, {-295, -75}, {235, 180}, {60, -140}, \
    {60, 180} }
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
 * TARNEL_WINDOW_SCORE_MAX.  Window k (a constant index) of a targetWidth x
 * targetHeight rectified image covers columns TARNEL_WINDOW_X(k, targetWidth)
 * ... + TARNEL_WINDOW_WIDTH(k) - 1 and rows TARNEL_WINDOW_Y(k, targetHeight)
 * ... + TARNEL_WINDOW_HEIGHT(k) - 1: the left and right windows (40 x 20)
 * are centred on the first and third truncated quarter of the width and on
 * the truncated half of the height, the upper and lower ones (20 x 40) on the
 * truncated half of the width and the first and third quarter of the height.
 * The macros evaluate their arguments more than once. */
#define TARNEL_WINDOW_COUNT 4
#define TARNEL_WINDOW_LEFT 0
#define TARNEL_WINDOW_RIGHT 1
#define TARNEL_WINDOW_UPPER 2
#define TARNEL_WINDOW_LOWER 3
#define TARNEL_WINDOW_SAMPLES 800
#define TARNEL_WINDOW_SCORE_MAX 127
#define TARNEL_WINDOW_WIDTH(k) ((k) < TARNEL_WINDOW_UPPER ? 40 : 20)
#define TARNEL_WINDOW_HEIGHT(k) ((k) < TARNEL_WINDOW_UPPER ? 20 : 40)
#define TARNEL_WINDOW_X(k, targetWidth)                                    \
  (((k) == TARNEL_WINDOW_LEFT    ? (targetWidth) / 4                       \
    : (k) == TARNEL_WINDOW_RIGHT ? 3 * ((targetWidth) / 4)                 \
                                 : (targetWidth) / 2) -                    \
   TARNEL_WINDOW_WIDTH(k) / 2)
#define TARNEL_WINDOW_Y(k, targetHeight)                                   \
  (((k) == TARNEL_WINDOW_UPPER   ? (targetHeight) / 4                      \
    : (k) == TARNEL_WINDOW_LOWER ? 3 * ((targetHeight) / 4)                \
                                 : (targetHeight) / 2) -                   \
   TARNEL_WINDOW_HEIGHT(k) / 2)

/* Histograms hold one count per level; the peak search starts at a level of
 * 0 ... TARNEL_PEAK_START_MAX. */
#define TARNEL_HISTOGRAM_LEVELS 256
#define TARNEL_PEAK_START_MAX 254

/* No function throws: noexcept from C++11, the empty exception
 * specification before it, nothing in C. */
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

/* The anti-fake context.  Published so that callers can inspect the
 * measurements; only AntiFake_Init, AntiFake_SetImage and AntiFake_GetStatus
 * write it.  Regions are always upper, middle, lower (index 0, 1, 2). */
typedef struct AntiFakeContext {
  int32_t signature;            /* TARNEL_CONTEXT_SIGNATURE */
  TarnelPoint scanLineStart[8]; /* main FIQ scan-line starts */
  TarnelRegionLayout regionLayout[3];
  float rotationAngle;    /* degrees, 10.0 */
  int32_t peakStartLevel; /* 80 */
  TarnelRegionRect regionRect[3];
  struct ortova_rectifier* rectifiers[3];
  float refRedMean[3];       /* reference pass */
  float refBlueMean[3];      /* reference pass */
  float redSubtractDivisor;  /* 6.0 */
  int32_t refBluePeak[3];    /* reference pass; -1 when none */
  int32_t refBlueHighLevel;  /* reference pass, middle region */
  int32_t refRedHighLevel;   /* reference pass, middle region */
  int32_t redHighLevel;      /* comparison pass, lower region */
  float blueContrast[3];     /* comparison pass */
  float redDropRatio[3];     /* comparison pass */
  float blueMeanRatio[3];    /* comparison pass */
  uint8_t* refBluePlanes[3]; /* TARNEL_PLANE_BYTES each */
  uint8_t* workPlanes[3];    /* red, green, blue; TARNEL_PLANE_BYTES each */
  ThresholdSet thresholds;
  TarnelPoint centreLineStart[2]; /* upper, lower centre line */
} AntiFakeContext;

/* ---- Anti-fake context --------------------------------------------------- */

/* Creates a context for a finger centre.  Each coordinate outside 300 ... 1200
 * is replaced by its default (674 for x, 468 for y).  Sets up three
 * rectification handles, one per region, and six plane buffers, which are
 * cleared.  Returns null when the record, a handle or a buffer cannot be
 * acquired, after releasing everything that was acquired. */
TARNEL_API AntiFakeContext* AntiFake_Init(int32_t centreX, int32_t centreY) TARNEL_NOEXCEPT;

/* Releases a context and everything it holds.  Null, or a record without the
 * signature, is ignored.  The pointer is invalid afterwards. */
TARNEL_API void AntiFake_Free(AntiFakeContext* context) TARNEL_NOEXCEPT;

/* Measures a raw 1600 x 1200 frame in the three regions: a reference pass when
 * referenceFrame is non-zero, a comparison pass against the last reference
 * otherwise.  Each pass writes only its own fields; a zero denominator in a
 * ratio stores the IEEE infinity or NaN.  A comparison before any reference
 * weighs by the cleared planes: its contrasts are 0.  The blue peak search
 * tests the record's peakStartLevel as GetPeakFromHistogramWithFilter does: a
 * level outside 0 ... 254 leaves refBluePeak unchanged.  Returns 1, or 0
 * (context untouched) for a null or invalid context, a null image, or a size
 * other than 1600 x 1200. */
TARNEL_API int32_t AntiFake_SetImage(AntiFakeContext* context, const uint8_t* image,
                                     int32_t imageWidth, int32_t imageHeight,
                                     int32_t referenceFrame) TARNEL_NOEXCEPT;

/* Writes the verdict code of the last comparison pass under threshold set 0, 1
 * or 2, which it copies into the context.  Bits 0-2 and 5-31 are always set;
 * bit 4 (0x10): lower-region test passed; bit 3 (0x08): middle-region test
 * passed.  The tests fail only on a quotient beyond a bound, so a NaN
 * quotient (no comparison yet) passes.  Returns 1; 0 for a null or invalid context (nothing
 * written), for a set other than 0, 1, 2 (*status = 0, thresholds unchanged), or for a null status
 * (a valid set is still copied into the context). */
TARNEL_API int32_t AntiFake_GetStatus(AntiFakeContext* context, int32_t* status,
                                      int32_t thresholdSet) TARNEL_NOEXCEPT;

/* ---- Geometry ------------------------------------------------------------ */

/* Corners of a rectangle turned by angle degrees (clockwise on the image) about
 * its pivot (originX, originY): pivot, end of the width edge, end of the
 * height edge, far corner.  Single precision, offsets truncated toward zero.
 * All eight pointers must be valid.  An offset that is NaN (non-finite angle)
 * counts as 0, one beyond the int32 range as the nearest int32, and a corner
 * beyond the int32 range saturates to it. */
TARNEL_API void ComputeRotatingCoordinate(int32_t originX, int32_t originY, int32_t rectWidth,
                                          int32_t rectHeight, float angle, int32_t* x0, int32_t* y0,
                                          int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2,
                                          int32_t* x3, int32_t* y3) TARNEL_NOEXCEPT;

/* ---- Finger image quality ------------------------------------------------ */

/* Standard deviation (divisor n - 1, about the truncated mean) of every second
 * pixel along a line, truncated and capped at maxScore.  Start and length are
 * first rounded toward zero to even values (7 -> 6, -1 -> 0).  horizontal != 0:
 * along the row from the rounded start (x, y) over the rounded length L, the
 * last sample at x + L - 2; otherwise down the column to row y + L - 2.
 * Returns 0 for a null image or a line that does not lie inside the frame: a
 * negative start, an end past imageWidth (horizontal) or imageHeight
 * (vertical), and also a horizontal line whose row is not one of
 * 0 ... imageHeight - 1 or a vertical line whose column is not one of
 * 0 ... imageWidth - 1.  A line that passes these tests with fewer than two
 * samples (rounded length 2 or less) has no spread and gives min(0, maxScore).
 * The sums are held in 64 bits, so lines of any length score without
 * overflow. */
TARNEL_API int32_t ComputeFingerImageScore(const uint8_t* image, int32_t imageWidth,
                                           int32_t imageHeight, int32_t startX, int32_t startY,
                                           int32_t length, int32_t horizontal,
                                           int32_t maxScore) TARNEL_NOEXCEPT;

/* Sum (0 ... 400) of the eight main scan-line scores of a frame, each capped
 * at 50, from the context's scanLineStart: lengths 135, 115, 85, 85, 155, 110,
 * 70, 70; lines 1, 2, 5, 6 horizontal, 3, 4, 7, 8 vertical.  A line outside
 * the frame (see ComputeFingerImageScore) adds 0, the others still count.
 * 0 for a null or invalid context; a null image scores every line 0. */
TARNEL_API int32_t ComputeMainFIQ(const AntiFakeContext* context, const uint8_t* image,
                                  int32_t imageWidth, int32_t imageHeight) TARNEL_NOEXCEPT;

/* Scores the upper and lower centre lines (from the context's
 * centreLineStart, 300 pixels, horizontal, capped at 100) into *upperScore and
 * *lowerScore and sets *middleScore to 0; a line outside the frame scores 0.
 * Returns 1; 0 with nothing written for a null or invalid context, a null
 * image or a null output. */
TARNEL_API int32_t ComputeFingerCenterFIQ(const AntiFakeContext* context, const uint8_t* image,
                                          int32_t imageWidth, int32_t imageHeight,
                                          int32_t* upperScore, int32_t* middleScore,
                                          int32_t* lowerScore) TARNEL_NOEXCEPT;

/* Scores four 800-pixel windows of a targetWidth x targetHeight rectified
 * image, qW = targetWidth / 4, hW = targetWidth / 2, qH, hH likewise: left
 * (columns qW - 20 ... qW + 19, rows hH - 10 ... hH + 9), right (3 qW - 20 ...
 * 3 qW + 19, same rows), upper (hW - 10 ... hW + 9, rows qH - 20 ... qH + 19),
 * lower (same columns, rows 3 qH - 20 ... 3 qH + 19).  Each pixel, row by row,
 * is read from the frame at the position ortova_get_ori_offset gives for it:
 * 3,200 calls in that order.  The position starts at (0, 0) in each call of
 * this function, and a lookup that writes nothing repeats the previous one.
 * A position outside the frame reads the nearest frame pixel (each coordinate
 * clamped to 0 ... imageWidth - 1 and 0 ... imageHeight - 1).  Each window
 * scores its standard deviation (divisor 799, about the truncated mean),
 * truncated: 0 ... 127.  Writes the left, right, upper and lower scores to
 * windowScores[0..3] and returns their sum.  Returns -1 for a null handle, and
 * 0 for a null image or an imageWidth or imageHeight of 0 or less, in both
 * cases without calling the component and without writing; returns 0 for a
 * null windowScores after sampling. */
TARNEL_API int32_t ComputeMainFIQEx(struct ortova_rectifier* rectifier, const uint8_t* image,
                                    int32_t imageWidth, int32_t imageHeight, int32_t targetWidth,
                                    int32_t targetHeight, int32_t* windowScores) TARNEL_NOEXCEPT;

/* Mean of ratioImage / image (single precision, summed row by row) over the
 * region's pixels of image that lie above level T, the lowest level at which
 * the running count of the region's histogram reaches roiWidth x roiHeight x
 * percent / 100 (truncated; 0 when it never does).  The target is formed
 * without overflow for any percent.  NaN when no pixel lies above T (always
 * for percent 100, and for an empty region); 0.0f for a null image or
 * ratioImage or a refused region (plain region form). */
TARNEL_API float ComputeFingerBrightScore(const uint8_t* image, const uint8_t* ratioImage,
                                          int32_t imageWidth, int32_t imageHeight, int32_t roiX,
                                          int32_t roiY, int32_t roiWidth, int32_t roiHeight,
                                          int32_t percent) TARNEL_NOEXCEPT;

/* ---- Image statistics ---------------------------------------------------- */

/* Counts the region's pixels into histogram[256].  Refused (histogram
 * untouched) for a null pointer or a region outside the frame; an empty
 * region clears the histogram. */
TARNEL_API void ComputeHistogram(const uint8_t* image, int32_t imageWidth, int32_t imageHeight,
                                 int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight,
                                 int32_t* histogram) TARNEL_NOEXCEPT;

/* Peak level (lowest level of the highest count), lowest and highest level
 * whose count exceeds peak/128, mean (single-precision sum of level x count
 * over pixelCount; 0 when pixelCount <= 0) and standard deviation about the
 * truncated mean (divisor pixelCount - 1; 0 when pixelCount <= 1).  No
 * tests: all six pointers must be valid.  For counts beyond the sensor's
 * sizes the terms are formed in 64 bits (a term beyond that range as a
 * single-precision product) and a truncated mean beyond the int32 range
 * saturates to it. */
TARNEL_API void GetImageInfoFromHistogram(const int32_t* histogram, int32_t pixelCount,
                                          int32_t* lowLevel, int32_t* highLevel, int32_t* peakLevel,
                                          float* meanLevel, float* deviation) TARNEL_NOEXCEPT;

/* Level of the highest count above startLevel when it exceeds the count at
 * startLevel; otherwise startLevel when its count exceeds 1/64 of the global
 * peak count, else -1.  Refused (output untouched) for null pointers or a
 * startLevel outside 0 ... 254. */
TARNEL_API void GetPeakFromHistogramWithFilter(const int32_t* histogram, int32_t startLevel,
                                               int32_t* peakLevel) TARNEL_NOEXCEPT;

/* Mean level from exact integer sums: sum(level x count) / sum(count); NaN for
 * an empty histogram.  Refused (output untouched) for null pointers. */
TARNEL_API void ComputeAverageFromHistogram(const int32_t* histogram,
                                            float* average) TARNEL_NOEXCEPT;

/* Mean of weightImage[i] x image[i] / 256 over imageWidth x imageHeight
 * samples (the sum is shifted right by 8 once); 0.0f when the count is 0 or
 * less.  No tests: pointers and planes must be valid. */
TARNEL_API void ComputeImageContrast(const uint8_t* weightImage, const uint8_t* image,
                                     int32_t imageWidth, int32_t imageHeight,
                                     float* contrast) TARNEL_NOEXCEPT;

/* As ComputeImageContrast with image[i] lowered by
 * trunc(subtractImage[i] / subtractDivisor), differences of 0 or less
 * counting 0.  A quotient that is NaN, infinite or outside the int32 range
 * adds nothing (so a divisor of 0 gives 0.0f).  A negative divisor raises
 * image[i] by the magnitude of its quotient; the sum is held in 64 bits. */
TARNEL_API void ComputeImageContrastEx(const uint8_t* weightImage, const uint8_t* image,
                                       const uint8_t* subtractImage, int32_t imageWidth,
                                       int32_t imageHeight, float subtractDivisor,
                                       float* contrast) TARNEL_NOEXCEPT;

/* ---- Raw-block liveness statistics --------------------------------------- */

/* Per row pair of a raw block: deviationCurve[k] is the standard deviation of
 * the pair's pixels about their truncated integer mean (variance with divisor
 * 2w - 1, truncated before the root) and blueRedCurve[k] the blue sum over
 * the red sum, with no guard: no red gives +inf, or NaN with no blue either.
 * The region is rounded toward zero to even values first and then tested, so
 * roiX = -1 is the block at column 0.  Both arrays need room for
 * roiHeight / 2 values; exactly that many are written (none for a height of
 * 1 or less).  A negative rounded width reads nothing and gives 0 and NaN.
 * Refused (nothing written) for null pointers, a block outside the frame, or
 * a rounded width of 0 with at least one row pair. */
TARNEL_API void ComputeAntiCurve(const uint8_t* image, int32_t imageWidth, int32_t imageHeight,
                                 int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight,
                                 float* deviationCurve, float* blueRedCurve) TARNEL_NOEXCEPT;

/* Six statistics of a raw block (region rounded toward zero to even values,
 * then tested): mean and standard deviation of all pixels (divisor
 * w * h - 1, about the truncated mean), mean red and mean blue, mean green /
 * mean red and mean blue / mean red (both 0.005f when the red sum is 0).  A
 * rounded width or height of 0 gives NaN means, 0.005f ratios and a
 * deviation of -0.0f; a negative one has no pixels and every sum 0.
 * Refused (nothing written) for null pointers or a block outside the frame. */
TARNEL_API void ComputeAntiData(const uint8_t* image, int32_t imageWidth, int32_t imageHeight,
                                int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight,
                                float* blockMean, float* blockDeviation, float* redMean,
                                float* blueMean, float* greenRedRatio,
                                float* blueRedRatio) TARNEL_NOEXCEPT;

/* ---- Raw Bayer utilities ------------------------------------------------- */

/* Copies the region's mosaic cells into four planes of (w/2) x (h/2) bytes,
 * w and h the region size rounded down to even.  The region is tested as
 * passed, then rounded: roiX = -1 is refused, an odd roiX moves the region
 * one column left.  A width or height of 0 or 1 writes nothing.  Refused
 * (nothing written) for null pointers, a region outside the frame, or a
 * negative width or height. */
TARNEL_API void SplitBayerData(const uint8_t* image, int32_t imageWidth, int32_t imageHeight,
                               int32_t roiX, int32_t roiY, int32_t roiWidth, int32_t roiHeight,
                               uint8_t* redPlane, uint8_t* greenRedRowPlane,
                               uint8_t* greenBlueRowPlane, uint8_t* bluePlane) TARNEL_NOEXCEPT;

/* Replaces, in place, every red and blue pixel whose four neighbours lie in
 * the whole 2 x 2 cells of the frame by the truncated mean of those (green)
 * neighbours, read as they were on entry.  With an odd width or height the
 * incomplete last column or row stays as it is.  No change for a null frame
 * or a height or width of 3 or less. */
TARNEL_API void BayerSmoothWithGreenOnly(uint8_t* image, int32_t imageWidth,
                                         int32_t imageHeight) TARNEL_NOEXCEPT;

/* Fills, in place, each whole 2 x 2 cell with its blue pixel.  An incomplete
 * last row or column is left unchanged; no change for a null frame or a size
 * of 0 or less. */
TARNEL_API void BayerSmoothWithBlueOnly(uint8_t* image, int32_t imageWidth,
                                        int32_t imageHeight) TARNEL_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* TARNEL_H */
