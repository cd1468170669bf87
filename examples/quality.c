// SPDX-License-Identifier: MIT
/* quality: is a frame worth measuring?  Reads one raw 1600 x 1200 frame and
 * prints its main FIQ with its eight scan-line scores, the two centre-line
 * scores and the four window scores of an upright 250 x 250 square around
 * the finger centre, rectified by libortova as the tarnel program does.
 * Exit status: 0 when the main FIQ reaches MINIMUM (default 1), 1 when it
 * does not, 2 for bad usage, 3 when the frame or a library call failed. */
#include <stdio.h>
#include <stdlib.h>

#include "ortova.h"
#include "tarnel.h"

enum { kWidth = TARNEL_FRAME_WIDTH, kHeight = TARNEL_FRAME_HEIGHT, kSquare = 250 };
enum { kGood = 0, kPoor = 1, kUsage = 2, kFailed = 3 };

static uint8_t* read_frame(const char* path) {
  const size_t size = (size_t)kWidth * kHeight;
  uint8_t* frame = malloc(size + 1);
  FILE* file = fopen(path, "rb");
  size_t got = 0;
  if (frame == NULL || file == NULL) {
    perror(path);
  } else {
    got = fread(frame, 1, size + 1, file);
    if (ferror(file)) perror(path);
  }
  if (file != NULL && fclose(file) != 0) got = 0;
  if (got != size) {
    if (frame != NULL && file != NULL) fprintf(stderr, "%s: not a raw frame\n", path);
    free(frame);
    return NULL;
  }
  return frame;
}

/* The window scores of the square around (x, y), moved inside the frame;
 * their sum, or -1 when the handle could not be set up. */
static int32_t window_scores(const uint8_t* frame, int32_t x, int32_t y, int32_t* scores) {
  int32_t left = x - kSquare / 2, top = y - kSquare / 2, total = -1;
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  if (left > kWidth - kSquare) left = kWidth - kSquare;
  if (top > kHeight - kSquare) top = kHeight - kSquare;
  ortova_rectifier* handle = NULL;
  if (ortova_init(&handle) != ORTOVA_OK) return -1;
  /* A setting answered ORTOVA_ERROR_MEMORY holds: the handle works without its table. */
  int32_t set = ortova_size_origin(handle, kWidth, kHeight);
  if (set == ORTOVA_OK || set == ORTOVA_ERROR_MEMORY)
    set = ortova_grid(handle, left, top, left + kSquare, top, left, top + kSquare, left + kSquare,
                      top + kSquare);
  if (set == ORTOVA_OK || set == ORTOVA_ERROR_MEMORY)
    set = ortova_size_target(handle, kSquare, kSquare);
  if (set == ORTOVA_OK || set == ORTOVA_ERROR_MEMORY)
    total = ComputeMainFIQEx(handle, frame, kWidth, kHeight, kSquare, kSquare, scores);
  ortova_free(handle);
  return total;
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: %s FRAME [MINIMUM]\n", argv[0]);
    return kUsage;
  }
  const int32_t minimum = argc == 3 ? (int32_t)atoi(argv[2]) : 1;
  int result = kFailed;
  uint8_t* frame = read_frame(argv[1]);
  AntiFakeContext* context = NULL;
  if (frame == NULL) goto done;
  context = AntiFake_Init(TARNEL_DEFAULT_CENTRE_X, TARNEL_DEFAULT_CENTRE_Y);
  if (context == NULL) {
    fprintf(stderr, "out of memory\n");
    goto done;
  }
  const int32_t fiq = ComputeMainFIQ(context, frame, kWidth, kHeight);
  int32_t upper = 0, middle = 0, lower = 0;
  if (!ComputeFingerCenterFIQ(context, frame, kWidth, kHeight, &upper, &middle, &lower)) {
    fprintf(stderr, "the centre-line scores were refused\n");
    goto done;
  }
  int32_t windows[TARNEL_WINDOW_COUNT] = {0, 0, 0, 0};
  const int32_t total = window_scores(frame, TARNEL_DEFAULT_CENTRE_X, TARNEL_DEFAULT_CENTRE_Y,
                                      windows);
  if (total < 0) {
    fprintf(stderr, "no rectification handle\n");
    goto done;
  }
  printf("main FIQ      %d of %d (at least %d wanted)\n", (int)fiq, TARNEL_MAIN_FIQ_MAX,
         (int)minimum);
  static const int32_t lengths[TARNEL_SCAN_LINE_COUNT] = TARNEL_SCAN_LINE_LENGTHS;
  static const int32_t horizontal[TARNEL_SCAN_LINE_COUNT] = TARNEL_SCAN_LINE_HORIZONTAL;
  printf("  scan lines ");
  for (int k = 0; k < TARNEL_SCAN_LINE_COUNT; ++k) {
    const TarnelPoint start = context->scanLineStart[k];
    printf(" %d", (int)ComputeFingerImageScore(frame, kWidth, kHeight, start.x, start.y, lengths[k],
                                               horizontal[k], TARNEL_SCAN_LINE_CAP));
  }
  printf(" (of %d each)\n", TARNEL_SCAN_LINE_CAP);
  printf("centre lines  upper %d, lower %d of %d\n", (int)upper, (int)lower,
         TARNEL_CENTRE_LINE_CAP);
  printf("windows       left %d, right %d, upper %d, lower %d; total %d of %d\n",
         (int)windows[TARNEL_WINDOW_LEFT], (int)windows[TARNEL_WINDOW_RIGHT],
         (int)windows[TARNEL_WINDOW_UPPER], (int)windows[TARNEL_WINDOW_LOWER], (int)total,
         TARNEL_WINDOW_COUNT * TARNEL_WINDOW_SCORE_MAX);
  result = fiq >= minimum ? kGood : kPoor;

done:
  AntiFake_Free(context);
  free(frame);
  return result;
}
