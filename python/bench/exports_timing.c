// SPDX-License-Identifier: MIT
// The C side of bench_python.py: times one export called from C on the same
// frame pair, through the shared library, and prints nanoseconds per call
// (the fastest of several rounds).  The buffers come from malloc, as numpy's
// do, so that both sides read memory of the same alignment.
// Usage: exports_timing CASE REFERENCE PROBE ROUNDS CALLS
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "tarnel.h"

// Loads two raw frames, gives both to one AntiFake context, then calls the export picked by name
// in a loop and prints one number. Loading, allocation and context setup all finish before the
// clock starts, so they stay outside the measurement. The file-level buffers hold whole frames of
// 1,920,000 bytes, and the four planes allocated in main hold 480,000 bytes each.
enum { kWidth = 1600, kHeight = 1200, kPixels = kWidth * kHeight };

static uint8_t *reference, *probe, *work;
// Volatile makes every store count as a side effect, so the results of the timed calls are used.
static volatile int32_t sink;

static double Now(void) {
  // The monotonic clock is unaffected by changes to the system time. A double holds whole
  // nanoseconds exactly up to 2^53, about 104 days of clock reading.
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e9 + (double)t.tv_nsec;
}

static void Load(const char* path, uint8_t* frame) {
  FILE* file = fopen(path, "rb");
  // A file shorter than one frame ends the program; bytes beyond the first 1,920,000 are ignored.
  if (file == NULL || fread(frame, 1, kPixels, file) != kPixels) {
    fprintf(stderr, "cannot read %s\n", path);
    exit(1);
  }
  fclose(file);
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: exports_timing CASE REFERENCE PROBE ROUNDS CALLS\n");
    return 2;
  }
  const char* name = argv[1];
  reference = malloc(kPixels);
  probe = malloc(kPixels);
  work = calloc(kPixels, 1);
  uint8_t* planes[4];
  for (int k = 0; k < 4; ++k) planes[k] = malloc(kPixels / 4);
  if (reference == NULL || probe == NULL || work == NULL) return 1;
  Load(argv[2], reference);
  Load(argv[3], probe);
  const long rounds = atol(argv[4]);
  const long calls = atol(argv[5]);
  AntiFakeContext* context = AntiFake_Init(674, 468);
  AntiFake_SetImage(context, reference, kWidth, kHeight, 1);
  AntiFake_SetImage(context, probe, kWidth, kHeight, 0);
  int32_t histogram[256];
  // Filled once up front, because the average case only reads these counts and would otherwise see
  // uninitialised memory.
  ComputeHistogram(probe, kWidth, kHeight, 0, 0, kWidth, kHeight, histogram);
  double best = 1e30;
  for (long round = 0; round < rounds; ++round) {
    const double start = Now();
    for (long k = 0; k < calls; ++k) {
      int32_t code = 0;
      float value = 0.0f, more[6];
      // The name is compared inside the timed loop, so its cost is part of the result: verdict
      // passes one strcmp per call, comparison_pass eleven.
      if (strcmp(name, "verdict") == 0) {
        AntiFake_GetStatus(context, &code, 0);
      } else if (strcmp(name, "main_fiq") == 0) {
        code = ComputeMainFIQ(context, probe, kWidth, kHeight);
      } else if (strcmp(name, "average") == 0) {
        ComputeAverageFromHistogram(histogram, &value);
      } else if (strcmp(name, "line_score") == 0) {
        code = ComputeFingerImageScore(probe, kWidth, kHeight, 534, 468, 135, 1, 50);
      } else if (strcmp(name, "histogram") == 0) {
        ComputeHistogram(probe, kWidth, kHeight, 0, 0, kWidth, kHeight, histogram);
      } else if (strcmp(name, "contrast") == 0) {
        ComputeImageContrast(reference, probe, kWidth, kHeight, &value);
      } else if (strcmp(name, "anti_data") == 0) {
        ComputeAntiData(probe, kWidth, kHeight, 0, 0, kWidth, kHeight, &more[0], &more[1],
                        &more[2], &more[3], &more[4], &more[5]);
      } else if (strcmp(name, "split") == 0) {
        SplitBayerData(probe, kWidth, kHeight, 0, 0, kWidth, kHeight, planes[0], planes[1],
                       planes[2], planes[3]);
      } else if (strcmp(name, "smooth_blue") == 0) {
        BayerSmoothWithBlueOnly(work, kWidth, kHeight);
      } else if (strcmp(name, "reference_pass") == 0) {
        AntiFake_SetImage(context, reference, kWidth, kHeight, 1);
      } else if (strcmp(name, "comparison_pass") == 0) {
        AntiFake_SetImage(context, probe, kWidth, kHeight, 0);
      } else {
        fprintf(stderr, "unknown case %s\n", name);
        return 2;
      }
      sink = code + (int32_t)value;
    }
    // Each round gives a mean per call and the smallest is kept: rounds of 120, 100 and 105 ns
    // print 100.0.
    const double perCall = (Now() - start) / (double)calls;
    if (perCall < best) best = perCall;
  }
  printf("%.1f\n", best);
  AntiFake_Free(context);
  for (int k = 0; k < 4; ++k) free(planes[k]);
  free(reference);
  free(probe);
  free(work);
  return 0;
}
