// SPDX-License-Identifier: MIT
/* The map floor of `tarnel batch` with one job: pair_floor's work with no
 * copy at all.  Each file is mapped read-only (open, fstat, mmap, close),
 * the library reads the page cache's pages in place, and the mapping is
 * unmapped once the pair is measured.  No guard against a file shrinking
 * meanwhile: the floor's files stay as they are.
 *
 *   map_floor MANIFEST      (lines "reference,probe[,label]", paths as written)
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pair_calls.h"

enum { kFrameBytes = kWidth * kHeight };

static int MapFrame(const char* path, FrameBytes* frame) {
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  struct stat status;
  void* start = MAP_FAILED;
  if (fstat(file, &status) == 0 && status.st_size == (off_t)kFrameBytes) {
    start = mmap(NULL, kFrameBytes, PROT_READ, MAP_PRIVATE, file, 0);
  }
  close(file);
  if (start == MAP_FAILED) return 0;
  frame->bytes = start;
  frame->state = start;
  return 1;
}

static void Unmap(FrameBytes* frame) {
  munmap(frame->state, kFrameBytes);
  frame->bytes = NULL;
  frame->state = NULL;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: map_floor MANIFEST\n", stderr);
    return 2;
  }
  FrameBytes reference = {NULL, NULL};
  FrameBytes probe = {NULL, NULL};
  return RunPairs("map_floor", argv[1], MapFrame, Unmap, &reference, &probe);
}
