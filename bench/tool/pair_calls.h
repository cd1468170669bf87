// SPDX-License-Identifier: MIT
/* What the floors of `tarnel batch` share: the library calls the tool makes
 * for a pair, and the loop over a manifest's pairs.  Each floor brings its
 * way of getting a frame's bytes (pair_floor.c reads them into a buffer,
 * map_floor.c maps the file).  Prints "pairs N accepted A fiq F levels L"
 * so that a benchmark can check it measured what the tool measured. */
#ifndef TARNEL_BENCH_PAIR_CALLS_H
#define TARNEL_BENCH_PAIR_CALLS_H

#include <ortova.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tarnel.h>

enum { kWidth = 1600, kHeight = 1200, kCentreX = 674, kCentreY = 468, kArea = 250 };

static const int32_t kLineLengths[8] = {135, 115, 85, 85, 155, 110, 70, 70};
static const int32_t kLineHorizontal[8] = {1, 1, 0, 0, 1, 1, 0, 0};

static int32_t FrameHighLevel(const uint8_t* frame) {
  int32_t histogram[256];
  ComputeHistogram(frame, kWidth, kHeight, 0, 0, kWidth, kHeight, histogram);
  int32_t low = 0, high = 0, peak = 0;
  float mean = 0.0f, deviation = 0.0f;
  GetImageInfoFromHistogram(histogram, kWidth * kHeight, &low, &high, &peak, &mean, &deviation);
  return high;
}

/* The quality scores as the tool takes them: the main FIQ, each scan line
 * scored and tested, the centre lines, the four windows. */
static int32_t Quality(AntiFakeContext* context, ortova_rectifier* area, const uint8_t* probe) {
  int32_t sum = ComputeMainFIQ(context, probe, kWidth, kHeight);
  for (int k = 0; k < 8; ++k) {
    const TarnelPoint start = context->scanLineStart[k];
    sum += ComputeFingerImageScore(probe, kWidth, kHeight, start.x, start.y, kLineLengths[k],
                                   kLineHorizontal[k], 50);
    sum += ComputeFingerImageScore(probe, kWidth, kHeight, start.x, start.y, kLineLengths[k],
                                   kLineHorizontal[k], -1);
  }
  int32_t upper = 0, middle = 0, lower = 0;
  ComputeFingerCenterFIQ(context, probe, kWidth, kHeight, &upper, &middle, &lower);
  for (int k = 0; k < 2; ++k) {
    const TarnelPoint start = context->centreLineStart[k];
    sum += ComputeFingerImageScore(probe, kWidth, kHeight, start.x, start.y, 300, 1, -1);
  }
  int32_t windows[4];
  sum += ComputeMainFIQEx(area, probe, kWidth, kHeight, kArea, kArea, windows);
  return sum + upper + lower;
}

static ortova_rectifier* WindowArea(void) {
  const int32_t left = kCentreX - kArea / 2;
  const int32_t top = kCentreY - kArea / 2;
  int32_t c[8];
  ComputeRotatingCoordinate(left, top, kArea, kArea, 0.0f, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5],
                            &c[6], &c[7]);
  ortova_rectifier* handle = NULL;
  if (ortova_init(&handle) != 0 || ortova_quality(handle, 0) != 0 ||
      ortova_size_origin(handle, kWidth, kHeight) != 0 ||
      ortova_grid(handle, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]) != 0 ||
      ortova_size_target(handle, kArea, kArea) != 0) {
    ortova_free(handle);
    return NULL;
  }
  return handle;
}

/* One frame of a pair: its bytes, and what releasing them needs. */
typedef struct {
  const uint8_t* bytes;
  void* state;
} FrameBytes;

/* Gets the whole file's bytes into frame (state is the caller's, kept from
 * pair to pair); 0 unless it holds exactly one raw frame. */
typedef int (*GetFrame)(const char* path, FrameBytes* frame);
/* Gives back what GetFrame took, once the pair is measured. */
typedef void (*PutFrame)(FrameBytes* frame);

static int RunPairs(const char* name, const char* manifestPath, GetFrame get, PutFrame put,
                    FrameBytes* reference, FrameBytes* probe) {
  FILE* manifest = fopen(manifestPath, "r");
  AntiFakeContext* context = AntiFake_Init(kCentreX, kCentreY);
  ortova_rectifier* area = WindowArea();
  if (manifest == NULL || context == NULL || area == NULL) {
    fprintf(stderr, "%s: cannot open the manifest or set up the library\n", name);
    return 1;
  }
  long pairs = 0, accepted = 0, fiq = 0, levels = 0;
  char line[8192];
  while (fgets(line, sizeof line, manifest) != NULL) {
    line[strcspn(line, "\r\n")] = '\0';
    char* comma = strchr(line, ',');
    if (line[0] == '#' || comma == NULL) continue;
    *comma = '\0';
    char* label = strchr(comma + 1, ',');
    if (label != NULL) *label = '\0';
    if (!get(line, reference) || !get(comma + 1, probe)) {
      fprintf(stderr, "%s: cannot read the pair %s\n", name, line);
      return 1;
    }
    AntiFake_SetImage(context, reference->bytes, kWidth, kHeight, 1);
    AntiFake_SetImage(context, probe->bytes, kWidth, kHeight, 0);
    int32_t code = 0;
    for (int set = 0; set < 3; ++set) AntiFake_GetStatus(context, &code, set);
    AntiFake_GetStatus(context, &code, 0);
    accepted += code == -1;
    fiq += Quality(context, area, probe->bytes);
    levels += FrameHighLevel(reference->bytes) + FrameHighLevel(probe->bytes);
    AntiFake_SetImage(context, probe->bytes, kWidth, kHeight, 1); /* the probe's region means */
    put(reference);
    put(probe);
    ++pairs;
  }
  printf("pairs %ld accepted %ld fiq %ld levels %ld\n", pairs, accepted, fiq, levels);
  ortova_free(area);
  AntiFake_Free(context);
  fclose(manifest);
  return 0;
}

#endif
