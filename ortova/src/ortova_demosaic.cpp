// SPDX-License-Identifier: MIT
#include "ortova_demosaic.h"

#include <cstddef>

#include "ortova_sampling.h"

namespace ortova {
namespace {

using sampling::Spot;

// Pixels are mapped a run at a time, then each plane is filled over the run:
// short independent loops that the processor overlaps well.
constexpr int32_t kRun = 64;

// The frame comes by value: stores into the planes could otherwise alias its
// fields and force them to be reloaded for every sample.
template <typename Sampler, bool kBorder>
void FillRun(const Frame frame, const Spot* spots, int32_t n, uint8_t* red, uint8_t* green,
             uint8_t* blue) {
  // The plane pointers already point at the run's first pixel, so i counts from 0 in the spots and
  // the planes alike. kBorder is fixed at compile time, so no sample tests for it at run time.
  for (int32_t i = 0; i < n; ++i) red[i] = Sampler::template Red<kBorder>(frame, spots[i]);
  for (int32_t i = 0; i < n; ++i) green[i] = Sampler::template Green<kBorder>(frame, spots[i]);
  for (int32_t i = 0; i < n; ++i) blue[i] = Sampler::template Blue<kBorder>(frame, spots[i]);
}

// Works in two steps per run: map up to kRun target pixels to spots on the stack, then let FillRun
// read all three planes from those same spots, so the mapping is evaluated once per pixel and not
// once per colour.
template <typename Sampler, bool kAffine>
void RectifyRow(const Frame& frame, const ProjectiveMap& map, const RowTerms& row, int32_t width,
                uint8_t* red, uint8_t* green, uint8_t* blue) {
  Spot spots[kRun];
  for (int32_t u0 = 0; u0 < width; u0 += kRun) {
    // The last run may be short: a width of 100 gives runs of 64 and 36, and only the first n
    // spots are then valid.
    const int32_t n = width - u0 < kRun ? width - u0 : kRun;
    bool inside = true;
    for (int32_t i = 0; i < n; ++i) {
      const Point p = sampling::PixelPoint<kAffine>(frame, map, row, static_cast<double>(u0 + i));
      // One flag serves the whole run, so a single point near the border sends all n pixels
      // through the border variant.
      inside = inside && sampling::AwayFromBorder(frame, p);
      spots[i] = sampling::SpotOf(p);
    }
    if (inside) {
      FillRun<Sampler, false>(frame, spots, n, red + u0, green + u0, blue + u0);
    } else {
      FillRun<Sampler, true>(frame, spots, n, red + u0, green + u0, blue + u0);
    }
  }
}

template <typename Sampler>
void Rectify(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
             const Planes& planes) {
  // With g and h both zero the projective divisor does not vary over the target, so the mapping is
  // affine. The test is exact and made once per call; any other value, however small, takes the
  // projective path.
  if (map.g == 0.0 && map.h == 0.0) {
    ForEachRow(map, width, height, planes,
               [&](const RowTerms& row, uint8_t* r, uint8_t* g, uint8_t* b) {
                 RectifyRow<Sampler, true>(frame, map, row, width, r, g, b);
               });
  } else {
    ForEachRow(map, width, height, planes,
               [&](const RowTerms& row, uint8_t* r, uint8_t* g, uint8_t* b) {
                 RectifyRow<Sampler, false>(frame, map, row, width, r, g, b);
               });
  }
}

}  // namespace

void RectifyToPlanesPlain(const Frame& frame, const ProjectiveMap& map, int32_t width,
                          int32_t height, Interpolation mode, const Planes& planes) {
  switch (mode) {
    case Interpolation::kBilinear:
      Rectify<sampling::Bilinear>(frame, map, width, height, planes);
      return;
    case Interpolation::kNearest:
      Rectify<sampling::Nearest>(frame, map, width, height, planes);
      return;
  }
}

void RectifyToPlanes(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                     Interpolation mode, const Planes& planes) {
#if defined(ORTOVA_X86_KERNELS)
  // Nearest mode has no vector kernel here and goes on to the plain code, as does a frame whose
  // width times height exceeds INT32_MAX. A 1600 x 1200 frame has 1,920,000 pixels and fits.
  if (mode == Interpolation::kBilinear && Avx2Suits(frame)) {
    RectifyBilinearAvx2(frame, map, width, height, planes);
    return;
  }
#elif defined(ORTOVA_ARM_KERNELS) && defined(__aarch64__)
  if (mode == Interpolation::kBilinear && NeonSuits(frame)) {
    RectifyBilinearNeon(frame, map, width, height, planes);
    return;
  }
#endif
  RectifyToPlanesPlain(frame, map, width, height, mode, planes);
}

}  // namespace ortova
