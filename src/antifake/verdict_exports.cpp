// SPDX-License-Identifier: MIT
#include "antifake/threshold_sets.h"
#include "antifake/verdict.h"
#include "context/signature.h"
#include "tarnel.h"

extern "C" TARNEL_API int32_t AntiFake_GetStatus(AntiFakeContext* context, int32_t* status,
                                                 int32_t thresholdSet) noexcept {
  if (!tarnel::context::IsLiveContext(context)) return 0;
  const ThresholdSet* set = tarnel::antifake::FindThresholdSet(thresholdSet);
  // A valid set is kept in the context even when there is nowhere to write
  // the verdict.
  if (set != nullptr) context->thresholds = *set;
  if (set == nullptr || status == nullptr) {
    if (status != nullptr) *status = 0;
    return 0;
  }
  *status = tarnel::antifake::VerdictCode(context->blueContrast, context->thresholds);
  return 1;
}
