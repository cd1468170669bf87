// Histogram and contrast kernels on the sizes the library meets: a measurement
// plane (100 x 75) and a whole sensor frame (1600 x 1200).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "stats/contrast.h"
#include "stats/histogram.h"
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
    for (int32_t x = 0; x < w; ++x) v[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(100 + (x / 40 + y / 40) % 3);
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
    ->Args({100, 75, 0})->Args({1600, 1200, 0})->Args({1600, 1200, 1});
BENCHMARK(BM_Histogram<tarnel::stats::CountRegionInterleaved>)
    ->Args({100, 75, 0})->Args({1600, 1200, 0})->Args({1600, 1200, 1});

void BM_ImageInfo(benchmark::State& state) {
  const auto frame = Noise(7500, 2);
  int32_t counts[256];
  tarnel::stats::CountRegion(frame.data(), 100, {0, 0, 100, 75}, counts);
  for (auto _ : state) benchmark::DoNotOptimize(tarnel::stats::AnalyseHistogram(counts, 7500));
}
BENCHMARK(BM_ImageInfo);

template <uint64_t (*Sum)(const uint8_t*, const uint8_t*, size_t)>
void BM_ProductSum(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const auto a = Noise(n, 3), b = Noise(n, 4);
  for (auto _ : state) benchmark::DoNotOptimize(Sum(a.data(), b.data(), n));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(2 * n));
}
BENCHMARK(BM_ProductSum<tarnel::stats::ProductSumPlain>)->Arg(7500)->Arg(1920000);
BENCHMARK(BM_ProductSum<tarnel::stats::ProductSumVector>)->Arg(7500)->Arg(1920000);

template <uint64_t (*Sum)(const uint8_t*, const uint8_t*, const uint8_t*, size_t, float)>
void BM_LoweredSum(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  const auto a = Noise(n, 5), b = Noise(n, 6), c = Noise(n, 7);
  for (auto _ : state) benchmark::DoNotOptimize(Sum(a.data(), b.data(), c.data(), n, 6.0f));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(3 * n));
}
BENCHMARK(BM_LoweredSum<tarnel::stats::LoweredProductSumPlain>)->Arg(7500)->Arg(1920000);
BENCHMARK(BM_LoweredSum<tarnel::stats::LoweredProductSumTable>)->Arg(7500)->Arg(1920000);

}  // namespace
