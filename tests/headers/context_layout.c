/* SPDX-License-Identifier: MIT */
/* The layout of AntiFakeContext that include/tarnel.h states, checked at
 * compile time for the processor being built for: a build on a data model
 * whose layout differs from the table stops here. */
#include <stddef.h>

#include "tarnel.h"

#define TARNEL_CHECK(name, condition) typedef char name[(condition) ? 1 : -1]

/* offset, size: 64-bit pointers (LP64), then 32-bit ones (ILP32). */
#define TARNEL_FIELD(field, offset64, size64, offset32, size32)                         \
  TARNEL_CHECK(field##_offset, offsetof(AntiFakeContext, field) ==                       \
                                   (sizeof(void*) == 8 ? (offset64) : (offset32)));     \
  TARNEL_CHECK(field##_size, sizeof(((AntiFakeContext*)0)->field) ==                     \
                                 (sizeof(void*) == 8 ? (size64) : (size32)))

TARNEL_CHECK(pointers_of_four_or_eight_bytes, sizeof(void*) == 8 || sizeof(void*) == 4);
TARNEL_FIELD(signature, 0, 4, 0, 4);
TARNEL_FIELD(scanLineStart, 4, 64, 4, 64);
TARNEL_FIELD(regionLayout, 68, 48, 68, 48);
TARNEL_FIELD(rotationAngle, 116, 4, 116, 4);
TARNEL_FIELD(peakStartLevel, 120, 4, 120, 4);
TARNEL_FIELD(regionRect, 124, 48, 124, 48);
TARNEL_FIELD(rectifiers, 176, 24, 172, 12);
TARNEL_FIELD(refRedMean, 200, 12, 184, 12);
TARNEL_FIELD(refBlueMean, 212, 12, 196, 12);
TARNEL_FIELD(redSubtractDivisor, 224, 4, 208, 4);
TARNEL_FIELD(refBluePeak, 228, 12, 212, 12);
TARNEL_FIELD(refBlueHighLevel, 240, 4, 224, 4);
TARNEL_FIELD(refRedHighLevel, 244, 4, 228, 4);
TARNEL_FIELD(redHighLevel, 248, 4, 232, 4);
TARNEL_FIELD(blueContrast, 252, 12, 236, 12);
TARNEL_FIELD(redDropRatio, 264, 12, 248, 12);
TARNEL_FIELD(blueMeanRatio, 276, 12, 260, 12);
TARNEL_FIELD(refBluePlanes, 288, 24, 272, 12);
TARNEL_FIELD(workPlanes, 312, 24, 284, 12);
TARNEL_FIELD(thresholds, 336, 28, 296, 28);
TARNEL_FIELD(centreLineStart, 364, 16, 324, 16);
TARNEL_CHECK(context_size, sizeof(AntiFakeContext) == (sizeof(void*) == 8 ? 384 : 340));
