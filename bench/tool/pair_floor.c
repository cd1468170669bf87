// SPDX-License-Identifier: MIT
/* The floor of `tarnel batch` with one job: for each pair of a manifest,
 * read both files and make the library calls the tool makes for a pair,
 * and nothing else (no parsing beyond the manifest, no records, no output
 * but one line at the end).  The reading is the plainest there is: open,
 * fstat, read into a buffer kept from pair to pair, close.
 *
 *   pair_floor MANIFEST      (lines "reference,probe[,label]", paths as written)
 *
 * Prints "pairs N accepted A fiq F" so that a benchmark can check it
 * measured what the tool measured. */
#include <fcntl.h>
#include <ortova.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <tarnel.h>
#include <unistd.h>

enum { kWidth = 1600, kHeight = 1200, kCentreX = 674, kCentreY = 468, kArea = 250 };

static const int32_t kLineLengths[8] = {135, 115, 85, 85, 155, 110, 70, 70};
static const int32_t kLineHorizontal[8] = {1, 1, 0, 0, 1, 1, 0, 0};

typedef struct {
  uint8_t* bytes;
  size_t capacity;
} Buffer;

/* The whole file into buffer; 0 unless it holds exactly one raw frame. */
static int ReadFrame(const char* path, Buffer* buffer) {
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  struct stat status;
  int ok = fstat(file, &status) == 0 && status.st_size == (off_t)kWidth * kHeight;
  if (ok && buffer->capacity < (size_t)status.st_size) {
    free(buffer->bytes);
    buffer->capacity = (size_t)status.st_size;
    buffer->bytes = malloc(buffer->capacity);
    ok = buffer->bytes != NULL;
  }
  size_t filled = 0;
  while (ok && filled < (size_t)status.st_size) {
    const ssize_t count = read(file, buffer->bytes + filled, (size_t)status.st_size - filled);
    if (count <= 0)
      ok = 0;
    else
      filled += (size_t)count;
  }
  close(file);
  return ok;
}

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

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: pair_floor MANIFEST\n", stderr);
    return 2;
  }
  FILE* manifest = fopen(argv[1], "r");
  AntiFakeContext* context = AntiFake_Init(kCentreX, kCentreY);
  ortova_rectifier* area = WindowArea();
  if (manifest == NULL || context == NULL || area == NULL) {
    fputs("pair_floor: cannot open the manifest or set up the library\n", stderr);
    return 1;
  }
  Buffer reference = {NULL, 0};
  Buffer probe = {NULL, 0};
  long pairs = 0, accepted = 0, fiq = 0, levels = 0;
  char line[8192];
  while (fgets(line, sizeof line, manifest) != NULL) {
    line[strcspn(line, "\r\n")] = '\0';
    char* comma = strchr(line, ',');
    if (line[0] == '#' || comma == NULL) continue;
    *comma = '\0';
    char* label = strchr(comma + 1, ',');
    if (label != NULL) *label = '\0';
    if (!ReadFrame(line, &reference) || !ReadFrame(comma + 1, &probe)) {
      fprintf(stderr, "pair_floor: cannot read the pair %s\n", line);
      return 1;
    }
    AntiFake_SetImage(context, reference.bytes, kWidth, kHeight, 1);
    AntiFake_SetImage(context, probe.bytes, kWidth, kHeight, 0);
    int32_t code = 0;
    for (int set = 0; set < 3; ++set) AntiFake_GetStatus(context, &code, set);
    AntiFake_GetStatus(context, &code, 0);
    accepted += code == -1;
    fiq += Quality(context, area, probe.bytes);
    levels += FrameHighLevel(reference.bytes) + FrameHighLevel(probe.bytes);
    AntiFake_SetImage(context, probe.bytes, kWidth, kHeight, 1); /* the probe's region means */
    ++pairs;
  }
  printf("pairs %ld accepted %ld fiq %ld levels %ld\n", pairs, accepted, fiq, levels);
  free(reference.bytes);
  free(probe.bytes);
  ortova_free(area);
  AntiFake_Free(context);
  fclose(manifest);
  return 0;
}
