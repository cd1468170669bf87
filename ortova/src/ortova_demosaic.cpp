#include "ortova_demosaic.h"

#include <cmath>
#include <cstddef>

namespace ortova {
namespace {

// The sample of the same parity as i nearest to it inside 0 .. n - 1 (n >= 2).
// Each colour's samples have a fixed parity of column and of row, so folding
// both coordinates this way keeps a sample of its colour and inside the frame.
inline int64_t Fold(int64_t i, int64_t n) {
  if (i < 0) return i & 1;
  if (i >= n) return ((i - n) & 1) != 0 ? n - 1 : n - 2;
  return i;
}

inline double At(const Frame& frame, int64_t x, int64_t y) {
  const int64_t index = Fold(y, frame.height) * frame.width + Fold(x, frame.width);
  return static_cast<double>(frame.pixels[static_cast<ptrdiff_t>(index)]);
}

inline double Lerp(double a, double b, double t) { return a + t * (b - a); }

// floor of a value that ClampToFrame has bounded; exact in int64.
inline int64_t Floor(double v) { return static_cast<int64_t>(std::floor(v)); }

// Red and blue sit on rectangular lattices of spacing 2 whose first sample is
// at column ox, row oy: red (1, 0), blue (0, 1).
struct Lattice {
  int64_t ox;
  int64_t oy;
};
constexpr Lattice kRed{1, 0};
constexpr Lattice kBlue{0, 1};

double BilinearRect(const Frame& frame, Point p, Lattice lattice) {
  const double fx = (p.x - static_cast<double>(lattice.ox)) * 0.5;
  const double fy = (p.y - static_cast<double>(lattice.oy)) * 0.5;
  const int64_t cx = Floor(fx);
  const int64_t cy = Floor(fy);
  const double tx = fx - static_cast<double>(cx);
  const double ty = fy - static_cast<double>(cy);
  const int64_t x = 2 * cx + lattice.ox;
  const int64_t y = 2 * cy + lattice.oy;
  const double top = Lerp(At(frame, x, y), At(frame, x + 2, y), tx);
  const double bottom = Lerp(At(frame, x, y + 2), At(frame, x + 2, y + 2), tx);
  return Lerp(top, bottom, ty);
}

double NearestRect(const Frame& frame, Point p, Lattice lattice) {
  const int64_t cx = Floor((p.x - static_cast<double>(lattice.ox)) * 0.5 + 0.5);
  const int64_t cy = Floor((p.y - static_cast<double>(lattice.oy)) * 0.5 + 0.5);
  return At(frame, 2 * cx + lattice.ox, 2 * cy + lattice.oy);
}

// Green sits where column + row is even: a square lattice turned by 45
// degrees, whose own axes are a = (x + y) / 2 and b = (x - y) / 2.  Lattice
// point (a, b) is pixel (a + b, a - b), so the cell around a point is the
// diamond left (x, y), lower (x + 1, y + 1), upper (x + 1, y - 1),
// right (x + 2, y).
double BilinearGreen(const Frame& frame, Point p) {
  const double a = (p.x + p.y) * 0.5;
  const double b = (p.x - p.y) * 0.5;
  const int64_t ca = Floor(a);
  const int64_t cb = Floor(b);
  const double ta = a - static_cast<double>(ca);
  const double tb = b - static_cast<double>(cb);
  const int64_t x = ca + cb;
  const int64_t y = ca - cb;
  const double nearB = Lerp(At(frame, x, y), At(frame, x + 1, y + 1), ta);
  const double farB = Lerp(At(frame, x + 1, y - 1), At(frame, x + 2, y), ta);
  return Lerp(nearB, farB, tb);
}

double NearestGreen(const Frame& frame, Point p) {
  const int64_t ca = Floor((p.x + p.y) * 0.5 + 0.5);
  const int64_t cb = Floor((p.x - p.y) * 0.5 + 0.5);
  return At(frame, ca + cb, ca - cb);
}

inline uint8_t Level(double v) {
  const double bounded = v > 0.0 ? (v < 255.0 ? v : 255.0) : 0.0;
  return static_cast<uint8_t>(static_cast<int32_t>(bounded + 0.5));
}

struct Bilinear {
  static double Red(const Frame& f, Point p) { return BilinearRect(f, p, kRed); }
  static double Green(const Frame& f, Point p) { return BilinearGreen(f, p); }
  static double Blue(const Frame& f, Point p) { return BilinearRect(f, p, kBlue); }
};

struct Nearest {
  static double Red(const Frame& f, Point p) { return NearestRect(f, p, kRed); }
  static double Green(const Frame& f, Point p) { return NearestGreen(f, p); }
  static double Blue(const Frame& f, Point p) { return NearestRect(f, p, kBlue); }
};

template <typename Sampler>
void Rectify(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
             const Planes& planes) {
  for (int32_t v = 0; v < height; ++v) {
    const RowTerms row = RowTermsOf(map, static_cast<double>(v));
    const ptrdiff_t start = static_cast<ptrdiff_t>(static_cast<int64_t>(v) * width);
    uint8_t* const red = planes.red + start;
    uint8_t* const green = planes.green + start;
    uint8_t* const blue = planes.blue + start;
    for (int32_t u = 0; u < width; ++u) {
      const double du = static_cast<double>(u);
      const Point p =
          ClampToFrame(frame, MapAt(map, row, du, DenominatorAt(map, row, du)));
      red[u] = Level(Sampler::Red(frame, p));
      green[u] = Level(Sampler::Green(frame, p));
      blue[u] = Level(Sampler::Blue(frame, p));
    }
  }
}

}  // namespace

Point ClampToFrame(const Frame& frame, Point p) {
  const double right = static_cast<double>(frame.width - 1);
  const double bottom = static_cast<double>(frame.height - 1);
  // Written so that NaN fails every comparison and lands on 0.
  const double x = p.x > 0.0 ? (p.x < right ? p.x : right) : 0.0;
  const double y = p.y > 0.0 ? (p.y < bottom ? p.y : bottom) : 0.0;
  return Point{x, y};
}

void RectifyToPlanes(const Frame& frame, const ProjectiveMap& map, int32_t width, int32_t height,
                     Interpolation mode, const Planes& planes) {
  switch (mode) {
    case Interpolation::kBilinear:
      Rectify<Bilinear>(frame, map, width, height, planes);
      return;
    case Interpolation::kNearest:
      Rectify<Nearest>(frame, map, width, height, planes);
      return;
  }
}

}  // namespace ortova
