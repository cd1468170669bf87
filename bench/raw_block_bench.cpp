// SPDX-License-Identifier: MIT
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "antifake/raw_block.h"
#include "core/cpu_features.h"
#include "tarnel.h"

namespace {

// Measures throughput of the block measurement and the row-pair curves on one shared noise frame,
// each through its exported function and through the plain kernel behind a Region, then of the
// row-pair sums kernel by kernel. The block benchmarks take a side length that Block turns into a
// region, while the last one takes a kernel index and runs over the whole frame.
constexpr int32_t kWidth = 1600;
constexpr int32_t kHeight = 1200;

const std::vector<uint8_t>& RawFrame() {
  // Built once, on the first call, which the benchmarks make before their timed loop. The C++
  // standard fixes the output of mt19937, so seed 1 gives the same frame on each platform.
  static const std::vector<uint8_t> frame = [] {
    std::vector<uint8_t> f(static_cast<size_t>(kWidth) * kHeight);
    std::mt19937 rng(1);
    for (uint8_t& p : f) p = static_cast<uint8_t>(rng() & 0xFF);
    return f;
  }();
  return frame;
}

// Argument: the side of the block, 100 (a centred block) or 0 (the whole frame).
tarnel::core::Region Block(int64_t side) {
  if (side == 0) return {0, 0, kWidth, kHeight};
  const int32_t s = static_cast<int32_t>(side);
  // Side 100 gives columns 750 to 849 and rows 550 to 649. Both starts are even, so the block
  // begins on the same mosaic colour as the whole frame.
  return {800 - s / 2, 600 - s / 2, s, s};
}

void BM_AntiData(benchmark::State& state) {
  const auto& f = RawFrame();
  const tarnel::core::Region b = Block(state.range(0));
  float out[6];
  for (auto _ : state) {
    ComputeAntiData(f.data(), kWidth, kHeight, b.x, b.y, b.width, b.height, &out[0], &out[1],
                    &out[2], &out[3], &out[4], &out[5]);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * b.width * b.height);
}
BENCHMARK(BM_AntiData)->Arg(100)->Arg(0);

void BM_AntiDataPlain(benchmark::State& state) {
  const auto& f = RawFrame();
  const tarnel::core::Region b = Block(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(tarnel::antifake::MeasureBlockPlain(f.data(), kWidth, b));
  }
  state.SetBytesProcessed(state.iterations() * b.width * b.height);
}
BENCHMARK(BM_AntiDataPlain)->Arg(100)->Arg(0);

void BM_AntiCurve(benchmark::State& state) {
  const auto& f = RawFrame();
  const tarnel::core::Region b = Block(state.range(0));
  // One value per pair of rows: 50 for the block of side 100, 600 for the whole frame. Allocated
  // outside the loop so that it is not timed.
  std::vector<float> deviation(static_cast<size_t>(b.height / 2)), blueRed(deviation.size());
  for (auto _ : state) {
    ComputeAntiCurve(f.data(), kWidth, kHeight, b.x, b.y, b.width, b.height, deviation.data(),
                     blueRed.data());
    // The results exist only in the two buffers, so this makes the compiler treat those writes as
    // needed.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * b.width * b.height);
}
BENCHMARK(BM_AntiCurve)->Arg(100)->Arg(0);

void BM_AntiCurvePlain(benchmark::State& state) {
  const auto& f = RawFrame();
  const tarnel::core::Region b = Block(state.range(0));
  std::vector<float> deviation(static_cast<size_t>(b.height / 2)), blueRed(deviation.size());
  for (auto _ : state) {
    tarnel::antifake::RowPairCurvesPlain(f.data(), kWidth, b, deviation.data(), blueRed.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * b.width * b.height);
}
BENCHMARK(BM_AntiCurvePlain)->Arg(100)->Arg(0);

// The row-pair sums behind both exports, per kernel, over the whole frame:
// 0 plain, 1 SSE2, 2 AVX2.
void BM_RowPairSums(benchmark::State& state) {
  using tarnel::antifake::PairSums;
  PairSums (*const kernels[])(const uint8_t*, ptrdiff_t, size_t, int32_t) noexcept = {
      &tarnel::antifake::SumRowPairsPlain,
#if defined(TARNEL_X86_KERNELS)
      &tarnel::antifake::SumRowPairsSse2, &tarnel::antifake::SumRowPairsAvx2
#endif
  };
  const int64_t kernel = state.range(0);
  if (kernel >= static_cast<int64_t>(std::size(kernels))) {
    state.SkipWithError("no x86 kernels in this build");
    return;
  }
#if defined(TARNEL_X86_KERNELS)
  // AVX2 instructions fault on a processor that lacks them, so the check must precede the call.
  if (kernel == 2 && !tarnel::core::HasAvx2()) {
    state.SkipWithError("no AVX2");
    return;
  }
#endif
  const auto& f = RawFrame();
  for (auto _ : state) {
    // The 600 pairs cover all 1200 rows, matching the byte count reported below.
    benchmark::DoNotOptimize(kernels[kernel](f.data(), kWidth, kWidth, kHeight / 2));
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_RowPairSums)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
