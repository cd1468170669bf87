// SPDX-License-Identifier: MIT
// The x86 intrinsics, for the files with AVX-512 kernels.  GCC 12's 512-bit
// intrinsics pass an unset vector as the merge source of their unmasked
// forms, which -W(maybe-)uninitialized takes for a read of it; the warnings
// are silenced for the intrinsics' own lines only.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wuninitialized"
#  pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic pop
#endif
