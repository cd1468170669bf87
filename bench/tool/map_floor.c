// SPDX-License-Identifier: MIT
/* The map floor of `tarnel batch` with one job: pair_floor's work with no
 * copy at all, the measure of what reading frames through a mapping would
 * gain (the tool reads them: on the machines measured, the copy is the
 * cheaper).  Each file is mapped read-only (open, fstat, mmap, close) and
 * the library reads the page cache's pages in place.  Each frame of a pair
 * has address space of its own, kept from pair to pair and starting on a
 * 2 MiB boundary: the next file is mapped over the last one (no munmap),
 * aligned as the page cache's folios are.  No guard against a file
 * shrinking meanwhile: the floor's files stay as they are.
 *
 *   map_floor MANIFEST      (lines "reference,probe[,label]", paths as written)
 */
#include <fcntl.h>
#include <stdint.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pair_calls.h"

enum { kFrameBytes = kWidth * kHeight };
#define kAlignment ((uintptr_t)2 << 20)

static int MapFrame(const char* path, FrameBytes* frame) {
  if (frame->state == NULL) {
    void* reserved =
        mmap(NULL, 4u << 20, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) return 0;
    frame->state = (void*)(((uintptr_t)reserved + kAlignment - 1) & ~(kAlignment - 1));
  }
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  struct stat status;
  void* start = MAP_FAILED;
  if (fstat(file, &status) == 0 && status.st_size == (off_t)kFrameBytes) {
    start = mmap(frame->state, kFrameBytes, PROT_READ, MAP_PRIVATE | MAP_FIXED, file, 0);
  }
  close(file);
  if (start == MAP_FAILED) return 0;
  frame->bytes = start;
  return 1;
}

static void KeepMapping(FrameBytes* frame) { (void)frame; }

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: map_floor MANIFEST\n", stderr);
    return 2;
  }
  FrameBytes reference = {NULL, NULL};
  FrameBytes probe = {NULL, NULL};
  return RunPairs("map_floor", argv[1], MapFrame, KeepMapping, &reference, &probe);
}
