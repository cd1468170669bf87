// SPDX-License-Identifier: MIT
// Finger image quality on sensor-sized inputs.  ComputeMainFIQEx is left out:
// it needs the rectification component, which this benchmark does not link.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/cpu_features.h"
#include "fiq/bright_score.h"
#include "tarnel.h"

namespace {

// Times the finger quality scores on 1600 x 1200 frames of pseudo-random bytes: the main and
// finger-centre scores, the bright score on a small region and on the whole frame, and the ratio
// sum kernel by kernel. Frames are built before the timed loop, so their cost stays out of the
// results. The first two benchmarks use a hand-built context; the others take two frames from
// different seeds, one as image and one as ratio.
constexpr int32_t kW = 1600;
constexpr int32_t kH = 1200;

std::vector<uint8_t> SensorFrame(uint32_t seed) {
  std::vector<uint8_t> frame(static_cast<size_t>(kW) * kH);
  uint32_t s = seed;
  for (uint8_t& p : frame) {
    s = s * 1664525u + 1013904223u;
    // The top byte is used because the low bits of a sequence modulo 2^32 repeat quickly, the
    // lowest one flipping at each step. Seed 1 gives 1015568748 first, so the first pixel is 60.
    p = static_cast<uint8_t>(s >> 24);
  }
  return frame;
}

// The start points AntiFake_Init stores for the default finger centre.
AntiFakeContext DefaultContext() {
  AntiFakeContext ctx{};
  ctx.signature = TARNEL_CONTEXT_SIGNATURE;
  // Written out for the centre (674, 468), so the first point lies 140 columns to its left. They
  // do not follow a change in AntiFake_Init by themselves.
  const TarnelPoint scan[8] = {{534, 468}, {789, 578}, {734, 393}, {734, 563},
                               {379, 393}, {909, 648}, {734, 328}, {734, 648}};
  for (int k = 0; k < 8; ++k) ctx.scanLineStart[k] = scan[k];
  ctx.centreLineStart[0] = {584, 443};
  ctx.centreLineStart[1] = {584, 598};
  return ctx;
}

void BM_ComputeMainFIQ(benchmark::State& state) {
  const std::vector<uint8_t> frame = SensorFrame(1);
  const AntiFakeContext ctx = DefaultContext();
  for (auto _ : state) {
    benchmark::DoNotOptimize(ComputeMainFIQ(&ctx, frame.data(), kW, kH));
  }
}
BENCHMARK(BM_ComputeMainFIQ);

void BM_ComputeFingerCenterFIQ(benchmark::State& state) {
  const std::vector<uint8_t> frame = SensorFrame(2);
  const AntiFakeContext ctx = DefaultContext();
  int32_t upper = 0, middle = 0, lower = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ComputeFingerCenterFIQ(&ctx, frame.data(), kW, kH, &upper, &middle, &lower));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComputeFingerCenterFIQ);

// The 100 x 75 size of the anti-fake measurement regions.
void BM_ComputeFingerBrightScore(benchmark::State& state) {
  const std::vector<uint8_t> image = SensorFrame(3);
  const std::vector<uint8_t> ratio = SensorFrame(4);
  const auto percent = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    // The region covers columns 690 to 789 and rows 393 to 467, inside the frame.
    benchmark::DoNotOptimize(ComputeFingerBrightScore(image.data(), ratio.data(), kW, kH, 690,
                                                      393, 100, 75, percent));
  }
  state.SetItemsProcessed(state.iterations() * 100 * 75);
}
BENCHMARK(BM_ComputeFingerBrightScore)->Arg(30)->Arg(90);

// The whole frame, where the in-order sum of the quotients dominates.
void BM_ComputeFingerBrightScoreFrame(benchmark::State& state) {
  const std::vector<uint8_t> image = SensorFrame(3);
  const std::vector<uint8_t> ratio = SensorFrame(4);
  const auto percent = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ComputeFingerBrightScore(image.data(), ratio.data(), kW, kH, 0, 0, kW, kH, percent));
  }
  // The 64-bit iteration count comes first, so the product is not computed in 32 bits, which 1120
  // frames would overflow.
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_ComputeFingerBrightScoreFrame)->Arg(30)->Arg(90);

// The ratio sum alone over the whole frame above level 77 (about 70 % of the
// pixels), per kernel: 0 plain, 1 SSE2, 2 AVX2.
void BM_RatioSums(benchmark::State& state) {
  tarnel::fiq::RatioSum (*const kernels[])(const uint8_t*, const uint8_t*, int32_t,
                                           const tarnel::core::Region&, int32_t) noexcept = {
      &tarnel::fiq::SumRatiosAbovePlain,
#if defined(TARNEL_X86_KERNELS)
      &tarnel::fiq::SumRatiosAboveSse2, &tarnel::fiq::SumRatiosAboveAvx2
#endif
  };
  const int64_t kernel = state.range(0);
  // Without the x86 kernels the table has one entry, so arguments 1 and 2 must stop here before
  // they index past it.
  if (kernel >= static_cast<int64_t>(std::size(kernels))) {
    state.SkipWithError("no x86 kernels in this build");
    return;
  }
#if defined(TARNEL_X86_KERNELS)
  if (kernel == 2 && !tarnel::core::HasAvx2()) {
    state.SkipWithError("no AVX2");
    return;
  }
#endif
  const std::vector<uint8_t> image = SensorFrame(3);
  const std::vector<uint8_t> ratio = SensorFrame(4);
  for (auto _ : state) {
    // Levels 78 to 255 pass the threshold, 178 of 256 or 69.5 %.
    benchmark::DoNotOptimize(kernels[kernel](image.data(), ratio.data(), kW, {0, 0, kW, kH}, 77));
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_RatioSums)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
