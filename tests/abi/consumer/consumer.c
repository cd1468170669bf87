// SPDX-License-Identifier: MIT
/* A consumer of the installed libraries: statistics from libtarnel, and
 * window scores through a rectification handle of libortova. */
#include <stdio.h>
#include <stdlib.h>

#include <ortova.h>
#include <tarnel.h>

int main(void) {
  const uint8_t image[4] = {10, 20, 30, 40};
  int32_t histogram[256];
  ComputeHistogram(image, 2, 2, 0, 0, 2, 2, histogram);
  float average = 0.0f;
  ComputeAverageFromHistogram(histogram, &average);
  if (average != 25.0f) {
    fprintf(stderr, "unexpected average %f\n", (double)average);
    return 1;
  }

  /* A flat 300 x 300 frame: every window has no spread. */
  enum { kSide = 300 };
  uint8_t* frame = malloc(kSide * kSide);
  if (frame == NULL) return 1;
  for (int i = 0; i < kSide * kSide; ++i) frame[i] = 77;
  ortova_rectifier* handle = NULL;
  ortova_init(&handle);
  ortova_quality(handle, 0);
  ortova_size_origin(handle, kSide, kSide);
  ortova_grid(handle, 25, 25, 275, 25, 25, 275, 275, 275);
  ortova_size_target(handle, 250, 250);
  int32_t scores[4] = {-1, -1, -1, -1};
  const int32_t total = ComputeMainFIQEx(handle, frame, kSide, kSide, 250, 250, scores);
  ortova_free(handle);
  free(frame);
  if (handle == NULL || total != 0 || scores[0] != 0 || scores[3] != 0) {
    fprintf(stderr, "unexpected window scores %d: %d %d %d %d\n", total, scores[0], scores[1],
            scores[2], scores[3]);
    return 1;
  }
  puts("consumer ok");
  return 0;
}
