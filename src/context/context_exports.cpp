#include "context/context.h"
#include "context/signature.h"
#include "tarnel.h"

extern "C" {

TARNEL_API AntiFakeContext* AntiFake_Init(int32_t centreX, int32_t centreY) noexcept {
  return tarnel::context::CreateContext(centreX, centreY, tarnel::context::HeapAllocator());
}

TARNEL_API void AntiFake_Free(AntiFakeContext* context) noexcept {
  if (!tarnel::context::IsLiveContext(context)) return;
  tarnel::context::DestroyContext(context, tarnel::context::HeapAllocator());
}

}  // extern "C"
