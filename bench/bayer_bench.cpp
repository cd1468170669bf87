// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bayer/bayer.h"
#include "core/cpu_features.h"
#include "tarnel.h"

namespace {

// Measures smoothing and splitting of a raw frame at three levels: the public functions, the Plain
// versions in the bayer namespace and, where x86 kernels are built, single SSE2 or AVX2 kernels
// picked by the benchmark argument. Each case builds the same pseudo-random frame before its loop,
// so that only the calls are timed. All of them report bytes of raw input per second, so rates
// compare directly between the versions and between smoothing and splitting.
constexpr int32_t kWidth = 1600;
constexpr int32_t kHeight = 1200;

std::vector<uint8_t> RawFrame() {
  std::vector<uint8_t> f(static_cast<size_t>(kWidth) * kHeight);
  std::mt19937 rng(1);
  // The low eight bits span the full range 0 to 255, and the fixed seed gives each case identical
  // input.
  for (uint8_t& p : f) p = static_cast<uint8_t>(rng() & 0xFF);
  return f;
}

// The frame is smoothed again on every iteration; the work per call does not
// depend on the pixel values.
void BM_SmoothGreenOnly(benchmark::State& state) {
  std::vector<uint8_t> f = RawFrame();
  for (auto _ : state) {
    BayerSmoothWithGreenOnly(f.data(), kWidth, kHeight);
    // Makes the compiler assume that memory is read here, so the bytes written to the frame count
    // as used and stay in the timed loop.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_SmoothGreenOnly);

void BM_SmoothGreenOnlyPlain(benchmark::State& state) {
  std::vector<uint8_t> f = RawFrame();
  for (auto _ : state) {
    tarnel::bayer::SmoothGreenOnlyPlain(f.data(), kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_SmoothGreenOnlyPlain);

void BM_SmoothBlueOnly(benchmark::State& state) {
  std::vector<uint8_t> f = RawFrame();
  for (auto _ : state) {
    BayerSmoothWithBlueOnly(f.data(), kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_SmoothBlueOnly);

void BM_SmoothBlueOnlyPlain(benchmark::State& state) {
  std::vector<uint8_t> f = RawFrame();
  for (auto _ : state) {
    tarnel::bayer::SmoothBlueOnlyPlain(f.data(), kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_SmoothBlueOnlyPlain);

void BM_SplitFullFrame(benchmark::State& state) {
  const std::vector<uint8_t> f = RawFrame();
  // One sample per 2 x 2 cell: 800 * 600 = 480,000 bytes a plane, and the four planes together
  // hold the frame's 1,920,000 bytes.
  const size_t n = static_cast<size_t>(kWidth / 2) * (kHeight / 2);
  std::vector<uint8_t> red(n), greenRed(n), greenBlue(n), blue(n);
  for (auto _ : state) {
    SplitBayerData(f.data(), kWidth, kHeight, 0, 0, kWidth, kHeight, red.data(), greenRed.data(),
                   greenBlue.data(), blue.data());
    benchmark::ClobberMemory();
  }
  // Counts the raw frame once, 1,920,000 bytes an iteration; the equal amount written to the
  // planes is not added.
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_SplitFullFrame);

void BM_SplitFullFramePlain(benchmark::State& state) {
  const std::vector<uint8_t> f = RawFrame();
  const size_t n = static_cast<size_t>(kWidth / 2) * (kHeight / 2);
  std::vector<uint8_t> red(n), greenRed(n), greenBlue(n), blue(n);
  for (auto _ : state) {
    tarnel::bayer::SplitRegionPlain(f.data(), kWidth, {0, 0, kWidth, kHeight},
                                    {red.data(), greenRed.data(), greenBlue.data(), blue.data()});
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_SplitFullFramePlain);

#if defined(TARNEL_X86_KERNELS)
// Each kernel on the whole frame, argument 1 for SSE2 and 2 for AVX2.
bool SkipWithoutAvx2(benchmark::State& state) {
  // Only argument 2 needs a run-time test. SkipWithError marks the case as failed but does not
  // leave the function, so the callers must return on true before they reach the kernel.
  if (state.range(0) == 2 && !tarnel::core::HasAvx2()) {
    state.SkipWithError("no AVX2");
    return true;
  }
  return false;
}

void BM_SplitKernel(benchmark::State& state) {
  if (SkipWithoutAvx2(state)) return;
  // The kernel is chosen once, outside the loop, so the choice is not timed. Both functions must
  // have the same signature for the conditional to compile, and the AVX2 one may be called only
  // after the check above, since its instructions fault on a processor without them.
  const auto split =
      state.range(0) == 2 ? &tarnel::bayer::SplitRegionAvx2 : &tarnel::bayer::SplitRegionSse2;
  const std::vector<uint8_t> f = RawFrame();
  const size_t n = static_cast<size_t>(kWidth / 2) * (kHeight / 2);
  std::vector<uint8_t> red(n), greenRed(n), greenBlue(n), blue(n);
  for (auto _ : state) {
    split(f.data(), kWidth, {0, 0, kWidth, kHeight},
          {red.data(), greenRed.data(), greenBlue.data(), blue.data()});
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_SplitKernel)->Arg(1)->Arg(2);

void BM_SmoothGreenOnlyKernel(benchmark::State& state) {
  if (SkipWithoutAvx2(state)) return;
  const auto smooth = state.range(0) == 2 ? &tarnel::bayer::SmoothGreenOnlyAvx2
                                          : &tarnel::bayer::SmoothGreenOnlySse2;
  std::vector<uint8_t> f = RawFrame();
  for (auto _ : state) {
    smooth(f.data(), kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_SmoothGreenOnlyKernel)->Arg(1)->Arg(2);

void BM_SmoothBlueOnlyKernel(benchmark::State& state) {
  if (SkipWithoutAvx2(state)) return;
  const auto smooth =
      state.range(0) == 2 ? &tarnel::bayer::SmoothBlueOnlyAvx2 : &tarnel::bayer::SmoothBlueOnlySse2;
  std::vector<uint8_t> f = RawFrame();
  for (auto _ : state) {
    smooth(f.data(), kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_SmoothBlueOnlyKernel)->Arg(1)->Arg(2);
#endif

}  // namespace
