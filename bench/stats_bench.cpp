// SPDX-License-Identifier: MIT
// Histogram and contrast kernels on the sizes the library meets: a measurement
// plane (100 x 75) and a whole sensor frame (1600 x 1200).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "stats/contrast.h"
#include "stats/histogram.h"
#include "stats/level_sum.h"
#include "tarnel.h"

namespace {

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& x : v) x = static_cast<uint8_t>(rng());
  return v;
}

// A finger-like frame: long runs of similar levels, which is what makes a
// single histogram table slow.
std::vector<uint8_t> Smooth(int32_t w, int32_t h) {
  std::vector<uint8_t> v(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      v[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(100 + (x / 40 + y / 40) % 3);
  return v;
}

template <void (*Count)(const uint8_t*, int32_t, const tarnel::core::Region&, int32_t*)>
void BM_Histogram(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const auto frame = state.range(2) ? Smooth(w, h) : Noise(static_cast<size_t>(w) * h, 1);
  int32_t counts[256];
  for (auto _ : state) {
    Count(frame.data(), w, {0, 0, w, h}, counts);
    benchmark::DoNotOptimize(counts);
  }
  state.SetBytesProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_Histogram<tarnel::stats::CountRegionPlain>)
    ->Args({100, 75, 0})
    ->Args({1600, 1200, 0})
    ->Args({1600, 1200, 1});
BENCHMARK(BM_Histogram<tarnel::stats::CountRegionInterleaved>)
    ->Args({100, 75, 0})
    ->Args({1600, 1200, 0})
    ->Args({1600, 1200, 1});
BENCHMARK(BM_Histogram<tarnel::stats::CountRegionWide>)
    ->Args({100, 75, 0})
    ->Args({1600, 1200, 0})
    ->Args({1600, 1200, 1});
// What the exports call: the kernel chosen by size.
BENCHMARK(BM_Histogram<tarnel::stats::CountRegion>)
    ->Args({100, 75, 0})
    ->Args({256, 256, 0})
    ->Args({1600, 1200, 0})
    ->Args({1600, 1200, 1});

// The pair-table kernels, from the size where the dispatcher takes them
// (256 x 256) up; the needs are checked as for the sums below.
enum Needs { kBaseline, kAvx2, kAvx512 };
bool Runs(Needs needs, benchmark::State& state);

#if defined(TARNEL_X86_KERNELS)
template <void (*Count)(const uint8_t*, int32_t, const tarnel::core::Region&, int32_t*),
          Needs kNeeds>
void BM_HistogramPairs(benchmark::State& state) {
  if (!Runs(kNeeds, state)) return;
  BM_Histogram<Count>(state);
}
BENCHMARK(BM_Histogram<tarnel::stats::CountRegionWide>)->Args({256, 256, 0});
BENCHMARK(BM_HistogramPairs<tarnel::stats::CountRegionPairsSse2, kBaseline>)
    ->Args({256, 256, 0})
    ->Args({1600, 1200, 0})
    ->Args({1600, 1200, 1});
BENCHMARK(BM_HistogramPairs<tarnel::stats::CountRegionPairsAvx2, kAvx2>)
    ->Args({256, 256, 0})
    ->Args({1600, 1200, 0})
    ->Args({1600, 1200, 1});
BENCHMARK(BM_HistogramPairs<tarnel::stats::CountRegionPairsAvx512, kAvx512>)
    ->Args({256, 256, 0})
    ->Args({1600, 1200, 0})
    ->Args({1600, 1200, 1});
#endif

void BM_ImageInfo(benchmark::State& state) {
  const auto frame = Noise(7500, 2);
  int32_t counts[256];
  tarnel::stats::CountRegion(frame.data(), 100, {0, 0, 100, 75}, counts);
  for (auto _ : state) benchmark::DoNotOptimize(tarnel::stats::AnalyseHistogram(counts, 7500));
}
BENCHMARK(BM_ImageInfo);

// The vector kernels are registered only where they compile and run only
// where the processor has the instructions.

bool Runs(Needs needs, benchmark::State& state) {
#if defined(TARNEL_X86_KERNELS)
  if (needs == kAvx2 && !tarnel::core::HasAvx2()) {
    state.SkipWithError("no AVX2 on this processor");
    return false;
  }
  if (needs == kAvx512 && !tarnel::core::HasAvx512()) {
    state.SkipWithError("no AVX-512 (F, BW, VL, VBMI, VNNI) on this processor");
    return false;
  }
#endif
  (void)needs;
  (void)state;
  return true;
}

// A plane's mean level: the sum of its levels (against a histogram above).
template <uint64_t (*Sum)(const uint8_t*, size_t) noexcept, Needs kNeeds = kBaseline>
void BM_LevelSum(benchmark::State& state) {
  if (!Runs(kNeeds, state)) return;
  const size_t n = static_cast<size_t>(state.range(0));
  const auto a = Noise(n, 8);
  for (auto _ : state) benchmark::DoNotOptimize(Sum(a.data(), n));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_LevelSum<tarnel::stats::SumLevelsPlain>)->Arg(7500)->Arg(1920000);
#if defined(TARNEL_X86_KERNELS)
BENCHMARK(BM_LevelSum<tarnel::stats::SumLevelsSse2>)->Arg(7500)->Arg(1920000);
BENCHMARK(BM_LevelSum<tarnel::stats::SumLevelsAvx2, kAvx2>)->Arg(7500)->Arg(1920000);
BENCHMARK(BM_LevelSum<tarnel::stats::SumLevelsAvx512, kAvx512>)->Arg(7500)->Arg(1920000);
#endif

template <uint64_t (*Sum)(const uint8_t*, const uint8_t*, size_t), Needs kNeeds = kBaseline>
void BM_ProductSum(benchmark::State& state) {
  if (!Runs(kNeeds, state)) return;
  const size_t n = static_cast<size_t>(state.range(0));
  const auto a = Noise(n, 3), b = Noise(n, 4);
  for (auto _ : state) benchmark::DoNotOptimize(Sum(a.data(), b.data(), n));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(2 * n));
}
BENCHMARK(BM_ProductSum<tarnel::stats::ProductSumPlain>)->Arg(7500)->Arg(1920000);
#if defined(TARNEL_X86_KERNELS)
BENCHMARK(BM_ProductSum<tarnel::stats::ProductSumSse2>)->Arg(7500)->Arg(1920000);
BENCHMARK(BM_ProductSum<tarnel::stats::ProductSumAvx2, kAvx2>)->Arg(7500)->Arg(1920000);
BENCHMARK(BM_ProductSum<tarnel::stats::ProductSumAvx512, kAvx512>)->Arg(7500)->Arg(1920000);
#endif

template <uint64_t (*Sum)(const uint8_t*, const uint8_t*, const uint8_t*, size_t, float),
          Needs kNeeds = kBaseline>
void BM_LoweredSum(benchmark::State& state) {
  if (!Runs(kNeeds, state)) return;
  const size_t n = static_cast<size_t>(state.range(0));
  const auto a = Noise(n, 5), b = Noise(n, 6), c = Noise(n, 7);
  const float divisor = static_cast<float>(state.range(1)) / 8.0f;
  for (auto _ : state) benchmark::DoNotOptimize(Sum(a.data(), b.data(), c.data(), n, divisor));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(3 * n));
}
// Second argument: the divisor in eighths.  48 is the measurement pass's 6,
// which the AVX2 kernel meets with a multiplier; 4 is 0.5, which has none
// and takes the lookup.
BENCHMARK(BM_LoweredSum<tarnel::stats::LoweredProductSumPlain>)
    ->Args({7500, 48})
    ->Args({1920000, 48});
BENCHMARK(BM_LoweredSum<tarnel::stats::LoweredProductSumTable>)
    ->Args({7500, 48})
    ->Args({1920000, 48});
#if defined(TARNEL_X86_KERNELS)
BENCHMARK(BM_LoweredSum<tarnel::stats::LoweredProductSumAvx2, kAvx2>)
    ->Args({7500, 48})
    ->Args({1920000, 48})
    ->Args({7500, 4});
BENCHMARK(BM_LoweredSum<tarnel::stats::LoweredProductSumAvx512, kAvx512>)
    ->Args({7500, 48})
    ->Args({1920000, 48})
    ->Args({7500, 4});
#endif

}  // namespace
