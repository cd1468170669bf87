// SPDX-License-Identifier: MIT
// Raw-block statistics with fuzzed frames, blocks and null outputs.  Each
// export either refuses its arguments and writes nothing, or writes all of
// its outputs: every output starts as a pattern no result has (a signalling
// NaN) so that a partial write shows.
#include <cstring>

#include "fuzz_input.h"
#include "tarnel.h"

using tarnel::fuzz::Buffer;

namespace {

constexpr uint32_t kUnwritten = 0x7FA5A5A5u;

float Unwritten() {
  float f;
  std::memcpy(&f, &kUnwritten, sizeof f);
  return f;
}

bool IsUnwritten(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits == kUnwritten;
}

// True when all n values are unwritten, false when none is; stops the run
// when only some are.
bool NoneWritten(const float* values, size_t n) {
  size_t unwritten = 0;
  for (size_t i = 0; i < n; ++i) unwritten += IsUnwritten(values[i]) ? 1 : 0;
  TARNEL_FUZZ_CHECK(unwritten == 0 || unwritten == n);
  return n > 0 && unwritten == n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tarnel::fuzz::Input in(data, size);
  int32_t width, height;
  in.TakeFrameSize(128, &width, &height);
  const int32_t roiX = in.TakeWide(-4, 132), roiY = in.TakeWide(-4, 132);
  const int32_t roiW = in.TakeWide(-4, 132);
  // The curves need roiHeight / 2 values whether or not the block is taken.
  const int32_t wideH = in.TakeWide(-4, 132);
  const int32_t roiH = wideH / 2 > 1024 ? tarnel::fuzz::FoldSide(wideH, 132) : wideH;
  const Buffer<uint8_t> image = in.Pixels(tarnel::fuzz::FrameBytes(width, height));
  const uint8_t* imageArg = in.MaybeNull(image.data());

  // Curves exactly as long as the contract asks: roiHeight / 2 values.
  const size_t pairs = roiH / 2 > 0 ? static_cast<size_t>(roiH / 2) : 0;
  Buffer<float> deviation(pairs), blueRed(pairs);
  for (size_t i = 0; i < pairs; ++i) deviation[i] = blueRed[i] = Unwritten();
  float* deviationArg = in.MaybeNull(deviation.data());
  float* blueRedArg = in.MaybeNull(blueRed.data());
  ComputeAntiCurve(imageArg, width, height, roiX, roiY, roiW, roiH, deviationArg, blueRedArg);
  const bool curveRefused = NoneWritten(deviation.data(), pairs);
  TARNEL_FUZZ_CHECK(NoneWritten(blueRed.data(), pairs) == curveRefused);
  if (imageArg == nullptr || deviationArg == nullptr || blueRedArg == nullptr) {
    TARNEL_FUZZ_CHECK(pairs == 0 || curveRefused);
  }
  tarnel::fuzz::UseAll(deviation.data(), pairs);
  tarnel::fuzz::UseAll(blueRed.data(), pairs);

  // Six outputs of one float each, apart, so that a write past one of them
  // does not land in the next.
  Buffer<float> out[6] = {Buffer<float>(1), Buffer<float>(1), Buffer<float>(1),
                          Buffer<float>(1), Buffer<float>(1), Buffer<float>(1)};
  float* outArg[6];
  bool anyNull = imageArg == nullptr;
  for (int i = 0; i < 6; ++i) {
    out[i][0] = Unwritten();
    outArg[i] = in.MaybeNull(out[i].data());
    anyNull = anyNull || outArg[i] == nullptr;
  }
  ComputeAntiData(imageArg, width, height, roiX, roiY, roiW, roiH, outArg[0], outArg[1], outArg[2],
                  outArg[3], outArg[4], outArg[5]);
  float values[6];
  for (int i = 0; i < 6; ++i) values[i] = out[i][0];
  const bool dataRefused = NoneWritten(values, 6);
  if (anyNull) TARNEL_FUZZ_CHECK(dataRefused);
  tarnel::fuzz::Use(values);
  return 0;
}
