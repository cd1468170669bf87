/* SPDX-License-Identifier: MIT */
/* Compiled as C89 ... C11 and, as both_headers.cpp, as C++98 ... C++20: both
 * public headers, and every published constant used as its documentation
 * says it can be (constant expressions, initialisers, an array size). */
#include "tarnel.h"
#include "ortova.h"

/* A negative array size stops the compilation when a condition is false. */
typedef char tarnel_fiq_max_is_the_sum[TARNEL_MAIN_FIQ_MAX == 400 ? 1 : -1];
/* The argument rules are constant expressions for constant arguments. */
typedef char tarnel_rules_are_constant
    [TARNEL_EVEN(-3) == -2 && TARNEL_REGION_FITS(0, 0, 0, 0, 1, 1) &&
             !TARNEL_REGION_FITS(1, 0, 1, 1, 1, 1) && TARNEL_LINE_FITS(0, 0, 2, 1, 2, 1) &&
             !TARNEL_LINE_FITS(0, 0, 2, 0, 2, 1) && TARNEL_THRESHOLD_SET_VALID(2) &&
             !TARNEL_THRESHOLD_SET_VALID(-1) && TARNEL_CENTRE_KEPT(TARNEL_CENTRE_MAX) &&
             !TARNEL_CENTRE_KEPT(TARNEL_CENTRE_MIN - 1)
         ? 1
         : -1];
/* An array size at file scope must be an integer constant expression in C, so the width and height
   macros have to fold at compile time for a constant window index. */
typedef char tarnel_window_holds_its_samples
    [TARNEL_WINDOW_WIDTH(TARNEL_WINDOW_LOWER) * TARNEL_WINDOW_HEIGHT(TARNEL_WINDOW_LOWER) ==
             TARNEL_WINDOW_SAMPLES
         ? 1
         : -1];

/* Initialisers of static arrays must be constant in C. A list longer than its count macro is
   rejected, while a shorter one compiles and leaves zeros at the end. */
static const TarnelPoint scanLineOffsets[TARNEL_SCAN_LINE_COUNT] = TARNEL_SCAN_LINE_OFFSETS;
static const int32_t scanLineLengths[TARNEL_SCAN_LINE_COUNT] = TARNEL_SCAN_LINE_LENGTHS;
static const int32_t scanLineHorizontal[TARNEL_SCAN_LINE_COUNT] = TARNEL_SCAN_LINE_HORIZONTAL;
static const TarnelPoint centreLineOffsets[TARNEL_CENTRE_LINE_COUNT] = TARNEL_CENTRE_LINE_OFFSETS;

int main(void) {
  int32_t histogram[TARNEL_HISTOGRAM_LEVELS];
  int32_t windowScores[TARNEL_WINDOW_COUNT];
  float angle = TARNEL_ROTATION_ANGLE + TARNEL_RED_SUBTRACT_DIVISOR;
  int32_t code = TARNEL_VERDICT_ACCEPTED;
  /* The total means nothing in itself: each name only has to work as an integer operand, and the
     last statement tests no more than a sign. */
  int32_t sum = TARNEL_FRAME_WIDTH + TARNEL_FRAME_HEIGHT + TARNEL_DEFAULT_CENTRE_X +
                TARNEL_DEFAULT_CENTRE_Y + TARNEL_CENTRE_MIN + TARNEL_CENTRE_MAX +
                TARNEL_REGION_COUNT + TARNEL_REGION_UPPER + TARNEL_REGION_MIDDLE +
                TARNEL_REGION_LOWER + TARNEL_PEAK_START_LEVEL + TARNEL_PEAK_START_MAX +
                TARNEL_THRESHOLD_SET_COUNT + TARNEL_SCAN_LINE_CAP + TARNEL_CENTRE_LINE_LENGTH +
                TARNEL_CENTRE_LINE_CAP + TARNEL_WINDOW_SCORE_MAX + TARNEL_CONTEXT_SIGNATURE +
                TARNEL_PLANE_BYTES + TARNEL_VERSION_MAJOR + TARNEL_VERSION_MINOR +
                TARNEL_VERSION_PATCH + ORTOVA_VERSION_MAJOR + ORTOVA_VERSION_MINOR +
                ORTOVA_VERSION_PATCH + ORTOVA_OK + ORTOVA_ERROR_HANDLE + ORTOVA_ERROR_ARGUMENT +
                ORTOVA_ERROR_STATE + ORTOVA_ERROR_MEMORY + ORTOVA_MODE_BILINEAR +
                ORTOVA_MODE_NEAREST;
  /* C89 takes declarations only at the start of a block and none inside a for, so the loop counter
     stands here. */
  int k;
  const char* version = TARNEL_VERSION_STRING;
  /* Initialising typed pointers checks the declared parameter and return types. Neither function
     is called, so there is no handle or context to release. */
  int32_t (*init)(ortova_rectifier**) = ortova_init;
  AntiFakeContext* (*create)(int32_t, int32_t) = AntiFake_Init;
  unsigned int fixed = TARNEL_VERDICT_FIXED_BITS;
  /* An accepted verdict has to carry both pass bits; either one missing ends the run with 1. */
  if ((code & TARNEL_VERDICT_LOWER_PASSED) == 0 || (code & TARNEL_VERDICT_MIDDLE_PASSED) == 0) {
    return 1;
  }
  /* Here the index varies at run time, so the macros must also work outside constant expressions. */
  for (k = 0; k < TARNEL_WINDOW_COUNT; ++k) {
    windowScores[k] = TARNEL_WINDOW_X(k, 250) + TARNEL_WINDOW_Y(k, 250);
  }
  for (k = 0; k < TARNEL_SCAN_LINE_COUNT; ++k) {
    sum += scanLineOffsets[k].x + scanLineLengths[k] + scanLineHorizontal[k];
  }
  /* Only element 0 of the histogram is ever set; the others stay uninitialised and must not be
     read. */
  histogram[0] = centreLineOffsets[0].y + windowScores[0];
  /* Exit status 0 means success. Plain 0 serves as the null pointer because nullptr does not exist
     in the older C and C++ standards. */
  return (sum + histogram[0] > 0 && angle > 0.0f && version[0] != 0 && init != 0 &&
          create != 0 && fixed != 0u)
             ? 0
             : 1;
}
