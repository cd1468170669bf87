// SPDX-License-Identifier: MIT
/* Generates a finger-like raw frame in memory and prints what libtarnel's
 * statistics make of it: the histogram figures of the frame and of a centre
 * region, its mean level, and the contrast of a region against itself and
 * against a darker copy. */
#include <stdio.h>
#include <stdlib.h>

#include "tarnel.h"

enum { kWidth = 1600, kHeight = 1200 };

static uint8_t SampleAt(int x, int y) {
  /* Dark background with an elliptical bright area striped by ridges. */
  const int dx = x - 674, dy = y - 468;
  const long r2 = (long)dx * dx * 4 + (long)dy * dy * 9;
  if (r2 > 400L * 400L * 4) return (uint8_t)(20 + ((x * 7 + y * 13) % 9));
  const int ridge = ((x + 2 * y) / 6) % 2;
  return (uint8_t)(ridge ? 170 + (x % 5) : 110 + (y % 7));
}

static void PrintInfo(const char* what, const int32_t* histogram, int32_t count) {
  int32_t low = 0, high = 0, peak = 0;
  float mean = 0.0f, deviation = 0.0f, average = 0.0f;
  GetImageInfoFromHistogram(histogram, count, &low, &high, &peak, &mean, &deviation);
  ComputeAverageFromHistogram(histogram, &average);
  printf("%-14s pixels %8d  low %3d  high %3d  peak %3d  mean %8.3f  deviation %7.3f  "
         "average %8.3f\n", what, count, low, high, peak, (double)mean, (double)deviation,
         (double)average);
}

int main(void) {
  uint8_t* frame = malloc((size_t)kWidth * kHeight);
  if (frame == NULL) return 1;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) frame[(size_t)y * kWidth + (size_t)x] = SampleAt(x, y);

  int32_t histogram[256];
  ComputeHistogram(frame, kWidth, kHeight, 0, 0, kWidth, kHeight, histogram);
  PrintInfo("whole frame", histogram, kWidth * kHeight);

  enum { kRoiX = 624, kRoiY = 418, kRoiW = 100, kRoiH = 75 };
  ComputeHistogram(frame, kWidth, kHeight, kRoiX, kRoiY, kRoiW, kRoiH, histogram);
  PrintInfo("centre 100x75", histogram, kRoiW * kRoiH);

  int32_t peak = -2;
  GetPeakFromHistogramWithFilter(histogram, 80, &peak);
  printf("peak at or above level 80: %d\n", peak);

  uint8_t plane[kRoiW * kRoiH], darker[kRoiW * kRoiH];
  for (int y = 0; y < kRoiH; ++y)
    for (int x = 0; x < kRoiW; ++x) {
      plane[y * kRoiW + x] = frame[(size_t)(kRoiY + y) * kWidth + (size_t)(kRoiX + x)];
      darker[y * kRoiW + x] = (uint8_t)(plane[y * kRoiW + x] / 2);
    }
  float self = 0.0f, against = 0.0f, lowered = 0.0f;
  ComputeImageContrast(plane, plane, kRoiW, kRoiH, &self);
  ComputeImageContrast(plane, darker, kRoiW, kRoiH, &against);
  ComputeImageContrastEx(plane, plane, darker, kRoiW, kRoiH, 6.0f, &lowered);
  printf("contrast against itself %.4f, against a half-level copy %.4f, "
         "lowered by copy/6 %.4f\n", (double)self, (double)against, (double)lowered);

  int32_t c[8];
  ComputeRotatingCoordinate(690, 393, 100, 75, 10.0f, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5],
                            &c[6], &c[7]);
  printf("upper region corners: (%d,%d) (%d,%d) (%d,%d) (%d,%d)\n", c[0], c[1], c[2], c[3], c[4],
         c[5], c[6], c[7]);
  free(frame);
  return 0;
}
