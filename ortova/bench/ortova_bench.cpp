// SPDX-License-Identifier: MIT
// Rectification speed: the measurement regions as libtarnel sets them up
// (one, and the three of an anti-fake pass), and whole frames.
#include <benchmark/benchmark.h>

#include <array>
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

struct Region {
  int32_t grid[8];
  int32_t width;
  int32_t height;
};

// The upper, middle and lower regions of a context at the default finger
// centre: 100 pixels wide, turned by 10 degrees.
constexpr Region kUpper{{690, 393, 788, 410, 677, 466, 775, 484}, 100, 75};
constexpr Region kMiddle{{690, 488, 788, 505, 682, 537, 779, 554}, 100, 50};
constexpr Region kLower{{690, 558, 788, 575, 677, 631, 775, 649}, 100, 75};

// A set-up handle with its three planes.
struct Rectifier {
  ortova_rectifier* handle = nullptr;
  std::vector<uint8_t> red, green, blue;

  Rectifier(const Region& r, int32_t mode) {
    const size_t n = static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
    red.resize(n);
    green.resize(n);
    blue.resize(n);
    const int32_t* g = r.grid;
    if (ortova_init(&handle) != ORTOVA_OK || ortova_quality(handle, mode) != ORTOVA_OK ||
        ortova_size_origin(handle, kFrameW, kFrameH) != ORTOVA_OK ||
        ortova_grid(handle, g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]) != ORTOVA_OK ||
        ortova_size_target(handle, r.width, r.height) != ORTOVA_OK) {
      ortova_free(handle);
      handle = nullptr;
    }
  }
  Rectifier(const Rectifier&) = delete;
  Rectifier& operator=(const Rectifier&) = delete;
  ~Rectifier() { ortova_free(handle); }

  int32_t Run(const std::vector<uint8_t>& raw) {
    return ortova_image_to_rgb(handle, raw.data(), red.data(), green.data(), blue.data());
  }
};

void Run(benchmark::State& state, const Region& region) {
  const std::vector<uint8_t> raw = Frame();
  Rectifier r(region, static_cast<int32_t>(state.range(0)));
  if (r.handle == nullptr) {
    state.SkipWithError("set-up refused");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.Run(raw));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * region.width * region.height);
}

void BM_Region100x75(benchmark::State& state) { Run(state, kUpper); }
BENCHMARK(BM_Region100x75)->ArgName("mode")->Arg(ORTOVA_MODE_BILINEAR)->Arg(ORTOVA_MODE_NEAREST);

// What one anti-fake pass asks of the rectifier: the three regions of a
// frame, each through its own handle.
void BM_ThreeRegions(benchmark::State& state) {
  const std::vector<uint8_t> raw = Frame();
  const int32_t mode = static_cast<int32_t>(state.range(0));
  std::array<Rectifier, 3> regions{Rectifier(kUpper, mode), Rectifier(kMiddle, mode),
                                   Rectifier(kLower, mode)};
  for (const Rectifier& r : regions) {
    if (r.handle == nullptr) {
      state.SkipWithError("set-up refused");
      return;
    }
  }
  for (auto _ : state) {
    for (Rectifier& r : regions) benchmark::DoNotOptimize(r.Run(raw));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() *
                          (kUpper.width * kUpper.height + kMiddle.width * kMiddle.height +
                           kLower.width * kLower.height));
}
BENCHMARK(BM_ThreeRegions)->ArgName("mode")->Arg(ORTOVA_MODE_BILINEAR)->Arg(ORTOVA_MODE_NEAREST);

// Setting a region up: the mapping worked out for every target pixel.
void BM_RegionSetUp(benchmark::State& state) {
  for (auto _ : state) {
    Rectifier r(kUpper, static_cast<int32_t>(state.range(0)));
    benchmark::DoNotOptimize(r.handle);
  }
}
BENCHMARK(BM_RegionSetUp)->ArgName("mode")->Arg(ORTOVA_MODE_BILINEAR)->Arg(ORTOVA_MODE_NEAREST);

void BM_FullFrameUpright(benchmark::State& state) {
  Run(state, Region{{0, 0, kFrameW, 0, 0, kFrameH, kFrameW, kFrameH}, kFrameW, kFrameH});
}
BENCHMARK(BM_FullFrameUpright)
    ->ArgName("mode")
    ->Arg(ORTOVA_MODE_BILINEAR)
    ->Arg(ORTOVA_MODE_NEAREST)
    ->Unit(benchmark::kMillisecond);

void BM_FullFramePerspective(benchmark::State& state) {
  Run(state, Region{{40, 30, 1560, 80, 10, 1180, 1590, 1120}, kFrameW, kFrameH});
}
BENCHMARK(BM_FullFramePerspective)
    ->ArgName("mode")
    ->Arg(ORTOVA_MODE_BILINEAR)
    ->Unit(benchmark::kMillisecond);

}  // namespace
