// Drives the anti-fake context in fuzzed orders: creation at any centre,
// reference and comparison passes, verdicts under any set, the fixed-line
// scores, and release.
#include <vector>

#include "fuzz_input.h"
#include "tarnel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarnel::fuzz::Input in(data, size);
  AntiFakeContext* context = AntiFake_Init(in.Take<int32_t>(), in.Take<int32_t>());
  if (context == nullptr) return 0;
  constexpr int32_t kW = 1600, kH = 1200;
  std::vector<uint8_t> frame = in.Pixels(static_cast<size_t>(kW) * kH);

  for (int step = 0; step < 8; ++step) {
    switch (in.Take<uint8_t>() % 6) {
      case 0:
        tarnel::fuzz::Use(AntiFake_SetImage(context, frame.data(), kW, kH, 1));
        break;
      case 1:
        tarnel::fuzz::Use(AntiFake_SetImage(context, frame.data(), kW, kH, 0));
        break;
      case 2: {
        int32_t status = 0;
        tarnel::fuzz::Use(AntiFake_GetStatus(context, in.Take<uint8_t>() & 1 ? nullptr : &status,
                                             in.TakeInRange(-1, 3)));
        tarnel::fuzz::Use(status);
        break;
      }
      case 3: {
        // The fixed lines against a frame of any size, cut from the same bytes.
        const int32_t w = in.TakeInRange(0, kW), h = in.TakeInRange(0, kH);
        const std::vector<uint8_t> part(frame.begin(),
                                        frame.begin() + static_cast<ptrdiff_t>(w) * h);
        tarnel::fuzz::Use(ComputeMainFIQ(context, part.data(), w, h));
        int32_t upper = 0, middle = 0, lower = 0;
        tarnel::fuzz::Use(
            ComputeFingerCenterFIQ(context, part.data(), w, h, &upper, &middle, &lower));
        tarnel::fuzz::Use(upper + middle + lower);
        break;
      }
      case 4:
        // A changed frame for the next pass.
        for (size_t i = in.Take<uint16_t>(); i < frame.size(); i += 997) frame[i] ^= 0x5A;
        break;
      default:
        tarnel::fuzz::Use(context->blueContrast);
        tarnel::fuzz::Use(context->refBlueMean);
        break;
    }
  }
  AntiFake_Free(context);
  return 0;
}
