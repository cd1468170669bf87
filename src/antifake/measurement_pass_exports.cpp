// SPDX-License-Identifier: MIT
#include "antifake/measurement_pass.h"
#include "context/context.h"
#include "context/signature.h"
#include "tarnel.h"

// Runs one measurement pass over a frame, returning 1 when done and 0, with nothing measured, when
// a check fails; a reference pass must come first, since a comparison reads its stored planes and
// means.
extern "C" TARNEL_API int32_t AntiFake_SetImage(AntiFakeContext* context, const uint8_t* image,
                                                int32_t imageWidth, int32_t imageHeight,
                                                int32_t referenceFrame) noexcept {
  if (!tarnel::context::IsLiveContext(context)) return 0;
  // Reads the context's own fields, so it follows the null and signature test.
  if (!tarnel::context::HoldsHandlesAndPlanes(*context)) return 0;
  if (image == nullptr) return 0;
  if (imageWidth != tarnel::context::kFrameWidth || imageHeight != tarnel::context::kFrameHeight) {
    return 0;
  }
  // Any nonzero value, negative included, selects the reference pass.
  tarnel::antifake::MeasureFrame(*context, image, referenceFrame != 0);
  return 1;
}
