// Rectification speed: one measurement region as libtarnel sets it up, and a
// whole frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ortova.h"

namespace {

constexpr int32_t kFrameW = 1600;
constexpr int32_t kFrameH = 1200;

std::vector<uint8_t> Frame() {
  std::vector<uint8_t> raw(static_cast<size_t>(kFrameW) * kFrameH);
  uint32_t s = 12345;
  for (uint8_t& p : raw) {
    s = s * 1664525u + 1013904223u;
    p = static_cast<uint8_t>(s >> 24);
  }
  return raw;
}

void Run(benchmark::State& state, const int32_t (&g)[8], int32_t w, int32_t h) {
  const std::vector<uint8_t> raw = Frame();
  std::vector<uint8_t> r(static_cast<size_t>(w) * h), gr(r.size()), b(r.size());
  ortova_rectifier* handle = nullptr;
  if (ortova_init(&handle) != ORTOVA_OK ||
      ortova_quality(handle, static_cast<int32_t>(state.range(0))) != ORTOVA_OK ||
      ortova_size_origin(handle, kFrameW, kFrameH) != ORTOVA_OK ||
      ortova_grid(handle, g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]) != ORTOVA_OK ||
      ortova_size_target(handle, w, h) != ORTOVA_OK) {
    state.SkipWithError("set-up refused");
    ortova_free(handle);
    return;
  }
  for (auto _ : state) {
    ortova_image_to_rgb(handle, raw.data(), r.data(), gr.data(), b.data());
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
  ortova_free(handle);
}

// The upper region of a context at the default finger centre.
void BM_Region100x75(benchmark::State& state) {
  Run(state, {690, 393, 788, 410, 677, 466, 775, 484}, 100, 75);
}
BENCHMARK(BM_Region100x75)->Arg(ORTOVA_MODE_BILINEAR)->Arg(ORTOVA_MODE_NEAREST);

void BM_FullFrameUpright(benchmark::State& state) {
  Run(state, {0, 0, kFrameW, 0, 0, kFrameH, kFrameW, kFrameH}, kFrameW, kFrameH);
}
BENCHMARK(BM_FullFrameUpright)->Arg(ORTOVA_MODE_BILINEAR)->Arg(ORTOVA_MODE_NEAREST)
    ->Unit(benchmark::kMillisecond);

void BM_FullFramePerspective(benchmark::State& state) {
  Run(state, {40, 30, 1560, 80, 10, 1180, 1590, 1120}, kFrameW, kFrameH);
}
BENCHMARK(BM_FullFramePerspective)->Arg(ORTOVA_MODE_BILINEAR)->Unit(benchmark::kMillisecond);

}  // namespace
