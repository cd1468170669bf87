// SPDX-License-Identifier: MIT
/* The copy floor of `tarnel batch` with one job: for each pair of a
 * manifest, read both files and make the library calls the tool makes for
 * a pair, and nothing else (no parsing beyond the manifest, no records, no
 * output but one line at the end).  The reading is the plainest there is:
 * open, fstat, read into a buffer kept from pair to pair, close.
 *
 *   pair_floor MANIFEST      (lines "reference,probe[,label]", paths as written)
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pair_calls.h"

typedef struct {
  uint8_t* bytes;
  size_t capacity;
} Buffer;

/* The whole file into the frame's buffer. */
static int ReadFrame(const char* path, FrameBytes* frame) {
  Buffer* buffer = frame->state;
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
  frame->bytes = buffer->bytes;
  return ok;
}

static void KeepBuffer(FrameBytes* frame) { (void)frame; }

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: pair_floor MANIFEST\n", stderr);
    return 2;
  }
  Buffer referenceBuffer = {NULL, 0};
  Buffer probeBuffer = {NULL, 0};
  FrameBytes reference = {NULL, &referenceBuffer};
  FrameBytes probe = {NULL, &probeBuffer};
  const int status = RunPairs("pair_floor", argv[1], ReadFrame, KeepBuffer, &reference, &probe);
  free(referenceBuffer.bytes);
  free(probeBuffer.bytes);
  return status;
}
