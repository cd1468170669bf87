// SPDX-License-Identifier: MIT
/* A C11 caller of libtarnel: the header must compile as C, and the exports
 * must link and answer as documented. */
#include <stdio.h>
#include <string.h>

#include "tarnel.h"

#define CHECK(cond)                                                   \
  do {                                                                \
    if (!(cond)) {                                                    \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      return 1;                                                       \
    }                                                                 \
  } while (0)

int main(void) {
  uint8_t image[4 * 3];
  for (int i = 0; i < 12; ++i) image[i] = (uint8_t)(i * 20);
  int32_t histogram[256];
  ComputeHistogram(image, 4, 3, 0, 0, 4, 3, histogram);
  CHECK(histogram[0] == 1 && histogram[220] == 1 && histogram[1] == 0);

  float average = 0.0f;
  ComputeAverageFromHistogram(histogram, &average);
  CHECK(average == 110.0f);

  int32_t x0, y0, x1, y1, x2, y2, x3, y3;
  ComputeRotatingCoordinate(690, 393, 100, 75, 10.0f, &x0, &y0, &x1, &y1, &x2, &y2, &x3, &y3);
  CHECK(x1 == 788 && y1 == 410 && x2 == 677 && y2 == 466 && x3 == 775 && y3 == 484);

  float contrast = -1.0f;
  ComputeImageContrast(image, image, 0, 3, &contrast); /* refused: untouched */
  CHECK(contrast == -1.0f);
  ComputeImageContrast(image, image, 4, 3, &contrast);
  CHECK(contrast >= 0.0f);

  /* The published records keep their C layout. */
  CHECK(sizeof(ThresholdSet) == 7 * 4);
  CHECK(TARNEL_CONTEXT_SIGNATURE == 0x12121212);
  CHECK(strcmp(TARNEL_VERSION_STRING, "1.0.0") == 0);
  puts("c consumer ok");
  return 0;
}
