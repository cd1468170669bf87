// SPDX-License-Identifier: MIT
#include "ortova_demosaic.h"

#include <cstddef>

#include "ortova_demosaic_avx2.h"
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
  for (int32_t i = 0; i < n; ++i) red[i] = Sampler::template Red<kBorder>(frame, spots[i]);
  for (int32_t i = 0; i < n; ++i) green[i] = Sampler::template Green<kBorder>(frame, spots[i]);
  for (int32_t i = 0; i < n; ++i) blue[i] = Sampler::template Blue<kBorder>(frame, spots[i]);
}

template <typename Sampler, bool kAffine>
void RectifyRow(const Frame& frame, const ProjectiveMap& map, const RowTerms& row, int32_t width,
                uint8_t* red, uint8_t* green, uint8_t* blue) {
  Spot spots[kRun];
  for (int32_t u0 = 0; u0 < width; u0 += kRun) {
    const int32_t n = width - u0 < kRun ? width - u0 : kRun;
    bool inside = true;
    for (int32_t i = 0; i < n; ++i) {
      const Point p = sampling::PixelPoint<kAffine>(frame, map, row, static_cast<double>(u0 + i));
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

// Calls fill(row terms, red row, green row, blue row) for each target row.
template <typename Fill>
void ForEachRow(const ProjectiveMap& map, int32_t width, int32_t height, const Planes& planes,
                Fill fill) {
  for (int32_t v = 0; v < height; ++v) {
    const ptrdiff_t start = static_cast<ptrdiff_t>(static_cast<int64_t>(v) * width);
    fill(RowTermsOf(map, static_cast<double>(v)), planes.red + start, planes.green + start,
         planes.blue + start);
  }
}

template <typename Sampler>
void Rectify(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
             const Planes& planes) {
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

void RectifyToPlanes(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                     Interpolation mode, const Planes& planes, Kernel kernel) {
  switch (mode) {
    case Interpolation::kBilinear:
      if (kernel == Kernel::kFastest && Avx2Suits(frame)) {
        ForEachRow(map, width, height, planes,
                   [&](const RowTerms& row, uint8_t* r, uint8_t* g, uint8_t* b) {
                     BilinearRowAvx2(frame, map, row, width, r, g, b);
                   });
      } else {
        Rectify<sampling::Bilinear>(frame, map, width, height, planes);
      }
      return;
    case Interpolation::kNearest:
      Rectify<sampling::Nearest>(frame, map, width, height, planes);
      return;
  }
}

}  // namespace ortova
