// SPDX-License-Identifier: MIT
// Rotated corners with any origin, size and angle, NaN and infinities included.
#include "fuzz_input.h"
#include "tarnel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarnel::fuzz::Input in(data, size);
  const int32_t originX = in.Take<int32_t>(), originY = in.Take<int32_t>();
  const int32_t width = in.Take<int32_t>(), height = in.Take<int32_t>();
  const float angle = in.Take<float>();
  // Eight outputs apart, so that a write past one does not land in the next.
  using Cell = tarnel::fuzz::Buffer<int32_t>;
  Cell c[8] = {Cell(1), Cell(1), Cell(1), Cell(1), Cell(1), Cell(1), Cell(1), Cell(1)};
  ComputeRotatingCoordinate(originX, originY, width, height, angle, c[0].data(), c[1].data(),
                            c[2].data(), c[3].data(), c[4].data(), c[5].data(), c[6].data(),
                            c[7].data());
  // The pivot is the first corner whatever the angle.
  TARNEL_FUZZ_CHECK(c[0][0] == originX && c[1][0] == originY);
  for (const Cell& corner : c) tarnel::fuzz::Use(corner[0]);
  return 0;
}
