// Creating and releasing an anti-fake context.  The exports pass the C
// heap; tests pass an allocator that can fail any one acquisition, so every
// failure path of the creation can be shown to release what it acquired.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarnel.h"

namespace tarnel::context {

// The raw sensor frame that every context measures.
inline constexpr int32_t kFrameWidth = 1600;
inline constexpr int32_t kFrameHeight = 1200;

struct Allocator {
  // Returns a zero-filled block of the given size, or null.
  void* (*allocate)(void* state, size_t bytes) noexcept;
  // Releases a block that allocate returned; never called with null.
  void (*release)(void* state, void* block) noexcept;
  void* state;
};

// calloc and free.
const Allocator& HeapAllocator() noexcept;

// Each coordinate outside 300 ... 1200 is replaced by its default.
TarnelPoint ValidatedCentre(int32_t centreX, int32_t centreY) noexcept;

// A context for the finger centre, its handles set up and its six planes
// allocated and cleared; null when any acquisition fails, with everything
// acquired released again.
AntiFakeContext* CreateContext(int32_t centreX, int32_t centreY,
                               const Allocator& allocator) noexcept;

// Frees the three handle slots (null ones included), the planes that exist
// and the record.  The caller has checked the signature.
void DestroyContext(AntiFakeContext* context, const Allocator& allocator) noexcept;

}  // namespace tarnel::context
