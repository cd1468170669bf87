// SPDX-License-Identifier: MIT
// The storage of a frame's pixels.  A block of a megabyte or more, as every
// sensor frame is, lies on whole 2 MB pages that the system is asked to back
// with transparent huge pages: reading a 1600 x 1200 frame into a fresh
// block then takes one page fault instead of some 470, and releasing it one
// page.  Where the system has no huge pages the block works as any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnel_app {

// Throws std::bad_alloc.
void* AllocatePixels(std::size_t bytes);
// bytes as given to AllocatePixels.
void ReleasePixels(void* block, std::size_t bytes) noexcept;

template <typename T>
struct PixelAllocator {
  using value_type = T;

  PixelAllocator() = default;
  template <typename U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return static_cast<T*>(AllocatePixels(n * sizeof(T))); }
  void deallocate(T* block, std::size_t n) noexcept { ReleasePixels(block, n * sizeof(T)); }

  template <typename U>
  bool operator==(const PixelAllocator<U>&) const noexcept {
    return true;
  }
};

using PixelBuffer = std::vector<uint8_t, PixelAllocator<uint8_t>>;

}  // namespace tarnel_app
