// SPDX-License-Identifier: MIT
// Helpers of the libortova tests: an owning handle, mosaic frames, and a
// plain reference of the mapping and the interpolation written independently
// of the library (the mapping by solving the eight-equation system).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ortova.h"

namespace ortova_test {

enum class Colour { kRed, kGreen, kBlue };

inline Colour ColourAt(int64_t x, int64_t y) {
  if (y % 2 == 0) return x % 2 == 0 ? Colour::kGreen : Colour::kRed;
  return x % 2 == 0 ? Colour::kBlue : Colour::kGreen;
}

using GridPoints = std::array<int32_t, 8>;  // x0, y0, x1, y1, x2, y2, x3, y3

// A named grid with its target size, for tables of cases.
struct GridCase {
  const char* name;
  GridPoints grid;
  int32_t targetW;
  int32_t targetH;
};

struct HandleDeleter {
  void operator()(ortova_rectifier* h) const { ortova_free(h); }
};
using Handle = std::unique_ptr<ortova_rectifier, HandleDeleter>;

inline Handle NewHandle() {
  ortova_rectifier* h = nullptr;
  if (ortova_init(&h) != ORTOVA_OK) return Handle();
  return Handle(h);
}

// A handle set up in the order libtarnel uses; null if any step is refused.
inline Handle MakeHandle(int32_t originW, int32_t originH, const GridPoints& g, int32_t targetW,
                    int32_t targetH, int32_t mode = ORTOVA_MODE_BILINEAR) {
  Handle h = NewHandle();
  if (!h) return h;
  if (ortova_quality(h.get(), mode) != ORTOVA_OK ||
      ortova_size_origin(h.get(), originW, originH) != ORTOVA_OK ||
      ortova_grid(h.get(), g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]) != ORTOVA_OK ||
      ortova_size_target(h.get(), targetW, targetH) != ORTOVA_OK) {
    return Handle();
  }
  return h;
}

// A raw frame of exactly width x height bytes, so that AddressSanitizer sees
// any read past it.
struct Mosaic {
  int32_t width;
  int32_t height;
  std::unique_ptr<uint8_t[]> pixels;

  uint8_t at(int64_t x, int64_t y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

inline Mosaic MakeMosaic(int32_t width, int32_t height,
                         const std::function<uint8_t(Colour, int32_t, int32_t)>& level) {
  Mosaic m{width, height,
           std::make_unique<uint8_t[]>(static_cast<size_t>(width) * static_cast<size_t>(height))};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      m.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          level(ColourAt(x, y), x, y);
    }
  }
  return m;
}

// Three planes of exactly width x height bytes, filled with a sentinel.
struct PlaneSet {
  explicit PlaneSet(int32_t w, int32_t h, uint8_t fill = 0xA5)
      : width(w), height(h), size(static_cast<size_t>(w) * static_cast<size_t>(h)) {
    for (auto& p : planes) {
      p = std::make_unique<uint8_t[]>(size);
      std::fill(p.get(), p.get() + size, fill);
    }
  }
  uint8_t* red() { return planes[0].get(); }
  uint8_t* green() { return planes[1].get(); }
  uint8_t* blue() { return planes[2].get(); }
  uint8_t at(Colour c, int32_t u, int32_t v) const {
    return planes[static_cast<size_t>(c)][static_cast<size_t>(v) * static_cast<size_t>(width) +
                                          static_cast<size_t>(u)];
  }
  bool AllEqual(uint8_t value) const {
    for (const auto& p : planes) {
      for (size_t i = 0; i < size; ++i) {
        if (p[i] != value) return false;
      }
    }
    return true;
  }
  int32_t width;
  int32_t height;
  size_t size;
  std::array<std::unique_ptr<uint8_t[]>, 3> planes;
};

inline int32_t Rectify(ortova_rectifier* h, const Mosaic& m, PlaneSet& planes) {
  return ortova_image_to_rgb(h, m.pixels.get(), planes.red(), planes.green(), planes.blue());
}

// The projective mapping of target corners (0,0), (W,0), (0,H), (W,H) onto
// the grid points, from the eight linear equations of its coefficients.
class ReferenceMap {
 public:
  ReferenceMap(const GridPoints& g, double width, double height) {
    const double u[4] = {0.0, width, 0.0, width};
    const double v[4] = {0.0, 0.0, height, height};
    double a[8][9] = {};
    for (int k = 0; k < 4; ++k) {
      const double x = g[static_cast<size_t>(2 * k)];
      const double y = g[static_cast<size_t>(2 * k + 1)];
      double* rx = a[2 * k];
      double* ry = a[2 * k + 1];
      // x (p6 u + p7 v + 1) = p0 u + p1 v + p2, likewise y with p3 .. p5.
      rx[0] = u[k]; rx[1] = v[k]; rx[2] = 1.0; rx[6] = -x * u[k]; rx[7] = -x * v[k]; rx[8] = x;
      ry[3] = u[k]; ry[4] = v[k]; ry[5] = 1.0; ry[6] = -y * u[k]; ry[7] = -y * v[k]; ry[8] = y;
    }
    for (int col = 0; col < 8; ++col) {
      int pivot = col;
      for (int r = col + 1; r < 8; ++r) {
        if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
      }
      for (int c = 0; c < 9; ++c) std::swap(a[col][c], a[pivot][c]);
      for (int r = 0; r < 8; ++r) {
        if (r == col) continue;
        const double f = a[r][col] / a[col][col];
        for (int c = col; c < 9; ++c) a[r][c] -= f * a[col][c];
      }
    }
    for (int k = 0; k < 8; ++k) p_[k] = a[k][8] / a[k][k];
  }

  void Map(double u, double v, double* x, double* y) const {
    const double w = p_[6] * u + p_[7] * v + 1.0;
    *x = (p_[0] * u + p_[1] * v + p_[2]) / w;
    *y = (p_[3] * u + p_[4] * v + p_[5]) / w;
  }

 private:
  double p_[8];
};

// The documented interpolation, written plainly: the value of one colour at
// frame point (x, y) before rounding.
inline double ReferenceSample(const Mosaic& m, Colour c, double x, double y, bool nearest) {
  x = std::fmin(std::fmax(x, 0.0), m.width - 1.0);
  y = std::fmin(std::fmax(y, 0.0), m.height - 1.0);
  // Brings a coordinate inside by whole steps of 2, keeping its colour.
  auto inside = [](int64_t i, int64_t n) {
    while (i < 0) i += 2;
    while (i > n - 1) i -= 2;
    return i;
  };
  auto sample = [&](int64_t sx, int64_t sy) {
    return static_cast<double>(m.at(inside(sx, m.width), inside(sy, m.height)));
  };
  if (c == Colour::kGreen) {
    // Diamond cell of the quincunx in its own axes a = (x+y)/2, b = (x-y)/2.
    const double a = (x + y) / 2.0;
    const double b = (x - y) / 2.0;
    if (nearest) {
      const int64_t na = static_cast<int64_t>(std::floor(a + 0.5));
      const int64_t nb = static_cast<int64_t>(std::floor(b + 0.5));
      return sample(na + nb, na - nb);
    }
    const double fa = std::floor(a);
    const double fb = std::floor(b);
    const double ta = a - fa;
    const double tb = b - fb;
    double sum = 0.0;
    for (int da = 0; da <= 1; ++da) {
      for (int db = 0; db <= 1; ++db) {
        const int64_t la = static_cast<int64_t>(fa) + da;
        const int64_t lb = static_cast<int64_t>(fb) + db;
        const double weight = (da != 0 ? ta : 1.0 - ta) * (db != 0 ? tb : 1.0 - tb);
        sum += weight * sample(la + lb, la - lb);
      }
    }
    return sum;
  }
  const double ox = c == Colour::kRed ? 1.0 : 0.0;
  const double oy = c == Colour::kRed ? 0.0 : 1.0;
  const double fx = (x - ox) / 2.0;
  const double fy = (y - oy) / 2.0;
  if (nearest) {
    return sample(2 * static_cast<int64_t>(std::floor(fx + 0.5)) + static_cast<int64_t>(ox),
                  2 * static_cast<int64_t>(std::floor(fy + 0.5)) + static_cast<int64_t>(oy));
  }
  const double cx = std::floor(fx);
  const double cy = std::floor(fy);
  double sum = 0.0;
  for (int dx = 0; dx <= 1; ++dx) {
    for (int dy = 0; dy <= 1; ++dy) {
      const double weight = (dx != 0 ? fx - cx : 1.0 - (fx - cx)) *
                            (dy != 0 ? fy - cy : 1.0 - (fy - cy));
      sum += weight * sample(2 * (static_cast<int64_t>(cx) + dx) + static_cast<int64_t>(ox),
                             2 * (static_cast<int64_t>(cy) + dy) + static_cast<int64_t>(oy));
    }
  }
  return sum;
}

}  // namespace ortova_test
