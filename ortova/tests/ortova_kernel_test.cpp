// SPDX-License-Identifier: MIT
// The AVX2 kernel against the plain code: the same bytes everywhere, inside
// the frame, along its border and beyond it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "ortova_demosaic.h"
#include "ortova_mapping.h"

namespace ortova {
namespace {

struct Case {
  int32_t frameW, frameH;
  Grid grid;
  int32_t targetW, targetH;
};

using Rectifier = void (*)(const Frame&, const ProjectiveMap&, int32_t, int32_t, const Planes&);

// RectifyToPlanes in bilinear mode, the plain code or the dispatcher.
template <void (*Rectify)(const Frame&, const ProjectiveMap&, int32_t, int32_t, Interpolation,
                          const Planes&)>
void Bilinear(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
              const Planes& planes) {
  Rectify(frame, map, width, height, Interpolation::kBilinear, planes);
}

std::vector<uint8_t> Rectified(const Frame& frame, const Case& c, Rectifier rectify) {
  ProjectiveMap square{};
  EXPECT_TRUE(MakeSquareMap(c.grid, &square));
  const ProjectiveMap map = ScaleToTarget(square, c.targetW, c.targetH);
  const size_t n = static_cast<size_t>(c.targetW) * static_cast<size_t>(c.targetH);
  std::vector<uint8_t> planes(3 * n);
  rectify(frame, map, c.targetW, c.targetH,
          Planes{planes.data(), planes.data() + n, planes.data() + 2 * n});
  return planes;
}

// The vector kernel (AVX2, or AArch64's NEON), called directly, and the
// dispatcher.
std::vector<std::pair<const char*, Rectifier>> FastRectifiers() {
  std::vector<std::pair<const char*, Rectifier>> fast = {{"dispatch", Bilinear<RectifyToPlanes>}};
#if defined(ORTOVA_X86_KERNELS)
  fast.emplace_back("avx2", RectifyBilinearAvx2);
#elif defined(ORTOVA_ARM_KERNELS) && defined(__aarch64__)
  fast.emplace_back("neon", RectifyBilinearNeon);
#endif
  return fast;
}

TEST(OrtovaKernel, VectorKernelMatchesPlainCode) {
#if defined(ORTOVA_X86_KERNELS)
  if (!HasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
#elif defined(ORTOVA_ARM_KERNELS) && defined(__aarch64__)
  if (!HasNeon()) GTEST_SKIP() << "no NEON on this processor";
#else
  GTEST_SKIP() << "a build on the plain code or 32-bit ARM has no demosaic kernel";
#endif
  std::mt19937 rng(99);
  // Frames too small for any inner block, just large enough, odd ones, and
  // a full one; targets of 1 .. 41 pixels cover rows shorter than a step of
  // eight, exact multiples, and a last step that overlaps the one before.
  const int32_t sizes[][2] = {{2, 2}, {3, 5},   {4, 4},   {5, 5},      {6, 9},
                              {9, 4}, {17, 12}, {64, 48}, {1600, 1200}};
  int compared = 0;
  for (const auto& size : sizes) {
    // Exactly the frame's size: the kernel's row loads must stay inside.
    const size_t bytes = static_cast<size_t>(size[0]) * static_cast<size_t>(size[1]);
    const std::unique_ptr<uint8_t[]> pixels = std::make_unique<uint8_t[]>(bytes);
    for (size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<uint8_t>(rng() & 0xFF);
    const Frame frame{pixels.get(), size[0], size[1]};

    // The whole frame, upright: steps right up to the border.
    const Case whole{
        size[0], size[1], {{0, size[0], 0, size[0]}, {0, 0, size[1], size[1]}}, size[0], size[1]};
    const std::vector<uint8_t> plainWhole = Rectified(frame, whole, Bilinear<RectifyToPlanesPlain>);
    for (const auto& [name, rectify] : FastRectifiers()) {
      ASSERT_EQ(Rectified(frame, whole, rectify), plainWhole) << name;
    }

    std::uniform_int_distribution<int32_t> pos(-size[0] / 4, size[0] + size[0] / 4);
    std::uniform_int_distribution<int32_t> jitter(-size[0] / 8 - 1, size[0] / 8 + 1);
    std::uniform_int_distribution<int32_t> target(1, 41);
    for (int trial = 0; trial < 150; ++trial) {
      Case c{size[0], size[1], {}, target(rng), target(rng)};
      const int32_t x0 = pos(rng);
      const int32_t y0 = pos(rng);
      const int32_t ex = jitter(rng) * 4;
      const int32_t ey = jitter(rng) * 4;
      const int32_t hx = -ey + jitter(rng);
      const int32_t hy = ex + jitter(rng);
      // Every third grid a parallelogram (affine), the others perspective.
      const int32_t bend = trial % 3 == 0 ? 0 : jitter(rng);
      c.grid = Grid{{x0, x0 + ex, x0 + hx, x0 + ex + hx + bend},
                    {y0, y0 + ey, y0 + hy, y0 + ey + hy - bend}};
      ProjectiveMap square{};
      if (!MakeSquareMap(c.grid, &square)) continue;
      const std::vector<uint8_t> plain = Rectified(frame, c, Bilinear<RectifyToPlanesPlain>);
      for (const auto& [name, rectify] : FastRectifiers()) {
        ASSERT_EQ(Rectified(frame, c, rectify), plain)
            << name << ", frame " << size[0] << "x" << size[1] << " trial " << trial;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 300);
}

}  // namespace
}  // namespace ortova
