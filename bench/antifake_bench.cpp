// SPDX-License-Identifier: MIT
// The anti-fake flow as a capture application runs it: context creation, a
// reference pass, a comparison pass and the verdict, with the real libortova.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "tarnel.h"

namespace {

// Times the anti-fake calls one by one and then as one sequence, on synthetic frames of 1600 x
// 1200 bytes. Frame fills them from a seeded generator with levels from 60 to 179 (60 + rng() %
// 120), so a seed gives the same frame in each run. BM_ContextLifetime and BM_WholeFlow make and
// free a context in each iteration; the other two keep one context and time only the call.
std::vector<uint8_t> Frame(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> frame(1600 * 1200);
  for (auto& v : frame) v = static_cast<uint8_t>(60 + rng() % 120);
  return frame;
}

void BM_ContextLifetime(benchmark::State& state) {
  for (auto _ : state) {
    AntiFakeContext* context = AntiFake_Init(674, 468);
    benchmark::DoNotOptimize(context);
    AntiFake_Free(context);
  }
}
BENCHMARK(BM_ContextLifetime);

void BM_SetImage(benchmark::State& state) {
  const auto reference = Frame(1), probe = Frame(2);
  AntiFakeContext* context = AntiFake_Init(674, 468);
  // Untimed, so that with argument 0 even the first comparison pass follows a reference pass.
  AntiFake_SetImage(context, reference.data(), 1600, 1200, 1);
  const int32_t referencePass = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        AntiFake_SetImage(context, referencePass ? reference.data() : probe.data(), 1600, 1200,
                          referencePass));
  }
  AntiFake_Free(context);
}
BENCHMARK(BM_SetImage)->ArgName("reference")->Arg(1)->Arg(0);

void BM_Verdict(benchmark::State& state) {
  AntiFakeContext* context = AntiFake_Init(674, 468);
  int32_t status = 0;
  // No image has been set on this context; BM_WholeFlow asks for the verdict after both passes.
  for (auto _ : state) benchmark::DoNotOptimize(AntiFake_GetStatus(context, &status, 1));
  AntiFake_Free(context);
}
BENCHMARK(BM_Verdict);

void BM_WholeFlow(benchmark::State& state) {
  const auto reference = Frame(3), probe = Frame(4);
  for (auto _ : state) {
    AntiFakeContext* context = AntiFake_Init(674, 468);
    AntiFake_SetImage(context, reference.data(), 1600, 1200, 1);
    AntiFake_SetImage(context, probe.data(), 1600, 1200, 0);
    int32_t status = 0;
    AntiFake_GetStatus(context, &status, 0);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(ComputeMainFIQ(context, probe.data(), 1600, 1200));
    AntiFake_Free(context);
  }
}
BENCHMARK(BM_WholeFlow);

}  // namespace
