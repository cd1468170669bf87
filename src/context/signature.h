// SPDX-License-Identifier: MIT
// The test every export that takes a context makes before reading anything
// else: a null pointer, then a record without the signature, is refused.
#pragma once

#include "tarnel.h"

namespace tarnel::context {

inline constexpr int32_t kSignature = TARNEL_CONTEXT_SIGNATURE;

inline bool IsLiveContext(const AntiFakeContext* context) noexcept {
  return context != nullptr && context->signature == kSignature;
}

}  // namespace tarnel::context
