// SPDX-License-Identifier: MIT
/* The anti-fake flow of a capture device, with every result checked. */
#include <stdio.h>
#include <stdlib.h>
#include <tarnel.h>

// Compares a probe frame with a reference frame and prints a live or fake verdict, followed by the
// probe's quality scores. Both frames are loaded whole, then passed through one context, reference
// first, before the verdict is asked for. The exit status carries the outcome: 0 live, 1 fake, 2
// bad usage, 3 when a frame or a library call failed.
enum { kWidth = TARNEL_FRAME_WIDTH, kHeight = TARNEL_FRAME_HEIGHT };
enum { kLive = 0, kFake = 1, kUsage = 2, kFailed = 3 };

static uint8_t* read_frame(const char* path) {
  const size_t size = (size_t)kWidth * kHeight;
  // The spare byte exposes oversized files: a longer file gives got == size + 1, a shorter one
  // less than size, and both fail the equality test below.
  uint8_t* frame = malloc(size + 1);
  FILE* file = fopen(path, "rb");
  size_t got = 0;
  if (frame == NULL || file == NULL) {
    perror(path);
  } else {
    got = fread(frame, 1, size + 1, file);
    if (ferror(file)) perror(path);
  }
  // A failed close discards the data by forcing the size mismatch that frees the buffer.
  if (file != NULL && fclose(file) != 0) got = 0;
  if (got != size) {
    if (frame != NULL && file != NULL) fprintf(stderr, "%s: not a raw frame\n", path);
    free(frame);
    return NULL;
  }
  return frame;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s REFERENCE PROBE\n", argv[0]);
    return kUsage;
  }
  // Stays kFailed until the last step, so every early jump to done exits with 3.
  int result = kFailed;
  uint8_t* reference = read_frame(argv[1]);
  uint8_t* probe = read_frame(argv[2]);
  AntiFakeContext* context = NULL;
  if (reference == NULL || probe == NULL) goto done;

  context = AntiFake_Init(TARNEL_DEFAULT_CENTRE_X, TARNEL_DEFAULT_CENTRE_Y);
  if (context == NULL) {
    fprintf(stderr, "out of memory\n");
    goto done;
  }
  if (!AntiFake_SetImage(context, reference, kWidth, kHeight, 1)) {
    fprintf(stderr, "the reference pass was refused\n");
    goto done;
  }
  if (!AntiFake_SetImage(context, probe, kWidth, kHeight, 0)) {
    fprintf(stderr, "the comparison pass was refused\n");
    goto done;
  }
  int32_t verdict = 0;
  if (!AntiFake_GetStatus(context, &verdict, 0)) {
    fprintf(stderr, "no verdict\n");
    goto done;
  }
  // Points into the context, so it must be read before AntiFake_Free.
  const float* contrast = context->blueContrast;
  printf("verdict     0x%08X (%s)\n", (unsigned)verdict,
         verdict == TARNEL_VERDICT_ACCEPTED ? "live" : "fake");
  printf("lower test  %s, ratio %g\n", (verdict & TARNEL_VERDICT_LOWER_PASSED) ? "passed" : "failed",
         (double)(contrast[TARNEL_REGION_LOWER] / contrast[TARNEL_REGION_UPPER]));
  printf("middle test %s, ratio %g\n", (verdict & TARNEL_VERDICT_MIDDLE_PASSED) ? "passed" : "failed",
         (double)(contrast[TARNEL_REGION_MIDDLE] / contrast[TARNEL_REGION_UPPER]));

  int32_t upper = 0, middle = 0, lower = 0;
  if (!ComputeFingerCenterFIQ(context, probe, kWidth, kHeight, &upper, &middle, &lower)) {
    fprintf(stderr, "the centre-line scores were refused\n");
    goto done;
  }
  printf("main FIQ    %d of %d; centre lines %d and %d of %d\n",
         (int)ComputeMainFIQ(context, probe, kWidth, kHeight), TARNEL_MAIN_FIQ_MAX, (int)upper,
         (int)lower, TARNEL_CENTRE_LINE_CAP);
  // Set only after the centre-line scores succeed; if they are refused, the exit status is 3
  // although a verdict was already printed.
  result = verdict == TARNEL_VERDICT_ACCEPTED ? kLive : kFake;

done:
  AntiFake_Free(context); /* accepts null */
  free(reference);
  free(probe);
  return result;
}
