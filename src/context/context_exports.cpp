// SPDX-License-Identifier: MIT
#include "context/context.h"
#include "context/signature.h"
#include "tarnel.h"

extern "C" {

TARNEL_API AntiFakeContext* AntiFake_Init(int32_t centreX, int32_t centreY) noexcept {
  tarnel::context::HeapAllocator heap;
  return tarnel::context::CreateContext(centreX, centreY, heap);
}

TARNEL_API void AntiFake_Free(AntiFakeContext* context) noexcept {
  if (!tarnel::context::IsLiveContext(context)) return;
  // The allocator holds no state, so this new one can release blocks that another instance
  // obtained in AntiFake_Init: both use the C heap.
  tarnel::context::HeapAllocator heap;
  tarnel::context::DestroyContext(context, heap);
}

}  // extern "C"
