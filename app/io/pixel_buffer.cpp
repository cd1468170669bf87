// SPDX-License-Identifier: MIT
#include "io/pixel_buffer.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace tarnel_app {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a block takes less than half a huge page: ordinary memory.
constexpr std::size_t kHugeFrom = std::size_t{1} << 20;

std::size_t HugeBytes(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* AllocatePixels(std::size_t bytes) {
  if (bytes < kHugeFrom) return ::operator new(bytes);
  if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
  const std::size_t size = HugeBytes(bytes);
  void* block = std::aligned_alloc(kHugePage, size);
  if (block == nullptr) throw std::bad_alloc();
  // Advice only: a system without transparent huge pages refuses it, and
  // the block is ordinary memory.
  (void)madvise(block, size, MADV_HUGEPAGE);
  return block;
}

void ReleasePixels(void* block, std::size_t bytes) noexcept {
  if (bytes < kHugeFrom) {
    ::operator delete(block);
  } else {
    std::free(block);
  }
}

}  // namespace tarnel_app
