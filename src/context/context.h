// SPDX-License-Identifier: MIT
// Creating and releasing an anti-fake context.  The exports use the C heap;
// tests use an allocator that can fail any one acquisition, so every failure
// path of the creation can be shown to release what it acquired.  The
// allocator is a template parameter rather than a table of function
// pointers, so the library makes no indirect calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarnel.h"

namespace tarnel::context {

// The raw sensor frame that every context measures.
inline constexpr int32_t kFrameWidth = TARNEL_FRAME_WIDTH;
inline constexpr int32_t kFrameHeight = TARNEL_FRAME_HEIGHT;

// An allocator has void* Allocate(size_t) returning a zero-filled block or
// null, and void Release(void*) for a block it returned.
struct HeapAllocator {
  void* Allocate(size_t bytes) noexcept;  // calloc
  void Release(void* block) noexcept;     // free
};

// Each coordinate outside 300 ... 1200 is replaced by its default.
TarnelPoint ValidatedCentre(int32_t centreX, int32_t centreY) noexcept;

// Steps of the creation that do not allocate.
// Signature, line start points, region layout, constants, provisional
// thresholds; handles and planes left null.
void FillRecord(AntiFakeContext& context, TarnelPoint centre) noexcept;
// Creates all three handles, then tells whether each slot holds one.
bool MakeHandles(AntiFakeContext& context) noexcept;
// Places the regions and sets up their handles.
void SetUpRegions(AntiFakeContext& context, TarnelPoint centre) noexcept;
// Frees all three handle slots, null ones included.
void FreeHandles(AntiFakeContext& context) noexcept;

// Frees the handles, the planes that exist and the record.  The caller has
// checked the signature.
template <typename Allocator>
void DestroyContext(AntiFakeContext* context, Allocator& allocator) noexcept {
  FreeHandles(*context);
  for (uint8_t* p : context->refBluePlanes) {
    if (p != nullptr) allocator.Release(p);
  }
  for (uint8_t* p : context->workPlanes) {
    if (p != nullptr) allocator.Release(p);
  }
  allocator.Release(context);
}

// Allocates the three planes of one set, then tests them.
template <typename Allocator>
bool AllocatePlanes(uint8_t* (&planes)[3], Allocator& allocator) noexcept {
  for (uint8_t*& p : planes) p = static_cast<uint8_t*>(allocator.Allocate(TARNEL_PLANE_BYTES));
  return planes[0] != nullptr && planes[1] != nullptr && planes[2] != nullptr;
}

// A context for the finger centre, its handles set up and its six planes
// allocated and cleared; null when any acquisition fails, with everything
// acquired released again.
template <typename Allocator>
AntiFakeContext* CreateContext(int32_t centreX, int32_t centreY, Allocator& allocator) noexcept {
  auto* context = static_cast<AntiFakeContext*>(allocator.Allocate(sizeof(AntiFakeContext)));
  if (context == nullptr) return nullptr;
  const TarnelPoint centre = ValidatedCentre(centreX, centreY);
  FillRecord(*context, centre);
  if (!MakeHandles(*context) || !AllocatePlanes(context->refBluePlanes, allocator) ||
      !AllocatePlanes(context->workPlanes, allocator)) {
    DestroyContext(context, allocator);
    return nullptr;
  }
  SetUpRegions(*context, centre);
  return context;
}

}  // namespace tarnel::context
