// SPDX-License-Identifier: MIT
// The bilinear table's readers by name, on a measurement region as
// libtarnel sets it up (100 x 75, turned by 10 degrees, in a full frame):
// the scalar code and each vector kernel the processor runs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ortova_cpu_features.h"
#include "ortova_demosaic.h"
#include "ortova_mapping.h"
#include "ortova_table.h"

namespace {

constexpr int32_t kFrameW = 1600;
constexpr int32_t kFrameH = 1200;

enum Reader { kPlain, kAvx2, kAvx512 };

void BM_BilinearTable(benchmark::State& state) {
  const auto reader = static_cast<Reader>(state.range(0));
#if defined(ORTOVA_X86_KERNELS)
  if ((reader != kPlain && !ortova::HasAvx2()) || (reader == kAvx512 && !ortova::HasAvx512())) {
    state.SkipWithError("the processor lacks this kernel's instructions");
    return;
  }
#else
  if (reader != kPlain) {
    state.SkipWithError("a build on the plain code has no vector kernels");
    return;
  }
#endif
  std::vector<uint8_t> raw(static_cast<size_t>(kFrameW) * kFrameH);
  uint32_t s = 12345;
  for (uint8_t& p : raw) {
    s = s * 1664525u + 1013904223u;
    p = static_cast<uint8_t>(s >> 24);
  }
  const ortova::Frame frame{raw.data(), kFrameW, kFrameH};
  // The upper region at the default finger centre.
  const ortova::Grid grid{{690, 788, 677, 775}, {393, 410, 466, 484}};
  const int32_t width = 100;
  const int32_t height = 75;
  ortova::ProjectiveMap square{};
  ortova::MappingTable table;
  if (!ortova::MakeSquareMap(grid, &square)) {
    state.SkipWithError("grid refused");
    return;
  }
  const ortova::ProjectiveMap map = ortova::ScaleToTarget(square, width, height);
  if (table.Build(frame, map, width, height, ortova::Interpolation::kBilinear) !=
      ortova::MappingTable::Outcome::kBuilt) {
    state.SkipWithError("no table");
    return;
  }
  std::vector<uint8_t> planes(3 * static_cast<size_t>(width * height));
  const ortova::Planes out{planes.data(), planes.data() + width * height,
                           planes.data() + 2 * width * height};
  for (auto _ : state) {
    switch (reader) {
      case kPlain:
        table.RectifyPlain(frame, map, out);
        break;
#if defined(ORTOVA_X86_KERNELS)
      case kAvx2:
        table.RectifyAvx2(frame, map, out);
        break;
      case kAvx512:
        table.RectifyAvx512(frame, map, out);
        break;
#else
      default:
        break;
#endif
    }
    benchmark::DoNotOptimize(planes.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}
// kernel: 0 the scalar code, 1 AVX2, 2 AVX-512.
BENCHMARK(BM_BilinearTable)->ArgName("kernel")->Arg(kPlain)->Arg(kAvx2)->Arg(kAvx512);

}  // namespace
