// SPDX-License-Identifier: MIT
// Contrast between equally sized 8-bit planes, walked as flat arrays.  Used
// by the two exports and by the anti-fake comparison pass.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cpu_features.h"

namespace tarnel::stats {

// Mean of weight[i] x image[i] / 256 over width x height samples: the sum is
// shifted right by 8 once, then divided by the width and then the height.
// 0.0f when the sample count is 0 or less.
float PlaneContrast(const uint8_t* weight, const uint8_t* image, int32_t width,
                    int32_t height) noexcept;

// As PlaneContrast with image[i] lowered by trunc(subtract[i] / divisor).
float PlaneContrastLowered(const uint8_t* weight, const uint8_t* image, const uint8_t* subtract,
                           int32_t width, int32_t height, float divisor) noexcept;

// Sum of a[i] x b[i], the reference loop.
uint64_t ProductSumPlain(const uint8_t* a, const uint8_t* b, size_t n) noexcept;

// Sum of weight[i] x (image[i] - q) over the samples where that difference is
// positive, q = trunc(subtract[i] / divisor).  The plain loop divides per
// sample; the table kernel divides once per level and gives the same sum.
uint64_t LoweredProductSumPlain(const uint8_t* weight, const uint8_t* image,
                                const uint8_t* subtract, size_t n, float divisor) noexcept;
uint64_t LoweredProductSumTable(const uint8_t* weight, const uint8_t* image,
                                const uint8_t* subtract, size_t n, float divisor) noexcept;

#if defined(TARNEL_X86_KERNELS)
// The same sums 16 (SSE2) or 32 (AVX2) samples at a time; the AVX2 kernels
// only after core::HasAvx2() said yes.  LoweredProductSumAvx2 divides once
// per level into a byte table and hands a divisor that gives a quotient of -1
// or less to LoweredProductSumTable.  It forms the quotients by a 16-bit
// multiplication when one reproduces the table, and otherwise looks them up
// in it.
uint64_t ProductSumSse2(const uint8_t* a, const uint8_t* b, size_t n) noexcept;
uint64_t ProductSumAvx2(const uint8_t* a, const uint8_t* b, size_t n) noexcept;
uint64_t LoweredProductSumAvx2(const uint8_t* weight, const uint8_t* image, const uint8_t* subtract,
                               size_t n, float divisor) noexcept;

// 64 samples at a time, only after core::HasAvx512() said yes: the products
// by VNNI dot products, the last samples by masked loads, and the quotients
// looked up in the byte table by byte permutes (any divisor whose table
// fits in bytes; others go to LoweredProductSumTable).
uint64_t ProductSumAvx512(const uint8_t* a, const uint8_t* b, size_t n) noexcept;
uint64_t LoweredProductSumAvx512(const uint8_t* weight, const uint8_t* image,
                                 const uint8_t* subtract, size_t n, float divisor) noexcept;
#endif

#if defined(TARNEL_ARM_KERNELS)
// The same sums 16 samples a step, only after core::HasNeon() said yes.
// LoweredProductSumNeon divides once per level into a byte table, looks the
// quotients up in it, and hands a divisor that gives a quotient of -1 or
// less to LoweredProductSumTable.
uint64_t ProductSumNeon(const uint8_t* a, const uint8_t* b, size_t n) noexcept;
uint64_t LoweredProductSumNeon(const uint8_t* weight, const uint8_t* image, const uint8_t* subtract,
                               size_t n, float divisor) noexcept;
#endif

}  // namespace tarnel::stats
