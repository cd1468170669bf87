// Rotated corners with any origin, size and angle, NaN and infinities included.
#include "fuzz_input.h"
#include "tarnel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarnel::fuzz::Input in(data, size);
  const int32_t originX = in.Take<int32_t>(), originY = in.Take<int32_t>();
  const int32_t width = in.Take<int32_t>(), height = in.Take<int32_t>();
  const float angle = in.Take<float>();
  int32_t c[8];
  ComputeRotatingCoordinate(originX, originY, width, height, angle, &c[0], &c[1], &c[2], &c[3],
                            &c[4], &c[5], &c[6], &c[7]);
  // The pivot is the first corner whatever the angle.
  TARNEL_FUZZ_CHECK(c[0] == originX && c[1] == originY);
  tarnel::fuzz::Use(c);
  return 0;
}
