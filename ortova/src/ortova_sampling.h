// SPDX-License-Identifier: MIT
// The per-pixel rules of the demosaicing, shared by the plain code and the
// vector kernel so that both read and weigh the same samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ortova_demosaic.h"
#include "ortova_mapping.h"

namespace ortova::sampling {

// The sample of the same parity as i nearest to it inside 0 .. n - 1 (n >= 2).
// Each colour's samples have a fixed parity of column and of row, so folding
// both coordinates this way keeps a sample of its colour and inside the frame.
inline int64_t Fold(int64_t i, int64_t n) {
  if (i < 0) return i & 1;
  if (i >= n) return ((i - n) & 1) != 0 ? n - 1 : n - 2;
  return i;
}

[[gnu::always_inline]] inline int64_t FoldedIndex(const Frame& frame, int64_t x, int64_t y) {
  return Fold(y, frame.height) * frame.width + Fold(x, frame.width);
}

[[gnu::always_inline]] inline uint8_t At(const Frame& frame, int64_t x, int64_t y) {
  return frame.pixels[static_cast<ptrdiff_t>(FoldedIndex(frame, x, y))];
}

// A sample read either folded (near the border) or directly (a cell wholly
// inside the frame); both read the same byte wherever both apply.
template <bool kBorder>
[[gnu::always_inline]] inline double Sample(const Frame& frame, int64_t x, int64_t y) {
  if constexpr (kBorder) {
    return static_cast<double>(At(frame, x, y));
  } else {
    return static_cast<double>(frame.pixels[static_cast<ptrdiff_t>(y * frame.width + x)]);
  }
}

[[gnu::always_inline]] inline double Lerp(double a, double b, double t) { return a + t * (b - a); }

// A frame point inside the frame, split into its pixel square (ix, iy) and
// the offsets fx, fy in [0, 1) within it.  Every colour's cell follows from
// these and the parities of ix and iy.
struct Spot {
  int64_t ix, iy;
  double fx, fy;
};

inline Spot SpotOf(Point p) {
  // p is clamped to the frame, so truncation is floor and fits.
  const int64_t ix = static_cast<int64_t>(p.x);
  const int64_t iy = static_cast<int64_t>(p.y);
  return Spot{ix, iy, p.x - static_cast<double>(ix), p.y - static_cast<double>(iy)};
}

// The first sample (x, y) of the cell holding a point, and the point's place
// in the cell along its two axes.
struct Cell {
  int64_t x, y;
  double t1, t2;
};

// Red: odd columns of even rows, cells of 2 x 2 pixels.
[[gnu::always_inline]] inline Cell RedCell(const Spot& s) {
  const int64_t oddX = s.ix & 1;
  const int64_t oddY = s.iy & 1;
  return Cell{s.ix - 1 + oddX, s.iy - oddY, (s.fx + static_cast<double>(1 - oddX)) * 0.5,
              (s.fy + static_cast<double>(oddY)) * 0.5};
}

// Blue: even columns of odd rows.
[[gnu::always_inline]] inline Cell BlueCell(const Spot& s) {
  const int64_t oddX = s.ix & 1;
  const int64_t oddY = s.iy & 1;
  return Cell{s.ix - oddX, s.iy - 1 + oddY, (s.fx + static_cast<double>(oddX)) * 0.5,
              (s.fy + static_cast<double>(1 - oddY)) * 0.5};
}

// Green: where column + row is even, a square lattice turned by 45 degrees
// with axes a = (x + y) / 2 and b = (x - y) / 2.  Its cells are diamonds:
// first sample (x, y), one step in a at (x + 1, y + 1), one step in b at
// (x + 1, y - 1), both at (x + 2, y).  A diagonal of the pixel square
// separates the two diamonds that share it.
[[gnu::always_inline]] inline Cell GreenCell(const Spot& s) {
  const double sum = s.fx + s.fy;
  const double diff = s.fx - s.fy;
  if (((s.ix + s.iy) & 1) == 0) {  // green at (ix, iy) and (ix + 1, iy + 1)
    if (diff >= 0.0) return Cell{s.ix, s.iy, sum * 0.5, diff * 0.5};
    return Cell{s.ix - 1, s.iy + 1, sum * 0.5, (diff + 2.0) * 0.5};
  }
  // Green at (ix + 1, iy) and (ix, iy + 1).
  if (sum >= 1.0) return Cell{s.ix, s.iy + 1, (sum - 1.0) * 0.5, (diff + 1.0) * 0.5};
  return Cell{s.ix - 1, s.iy, (sum + 1.0) * 0.5, (diff + 1.0) * 0.5};
}

// Offsets of a cell's other three samples from its first: along the first
// axis, along the second, along both.
struct CellShape {
  int64_t x1, y1, x2, y2, x12, y12;
};
constexpr CellShape kSquare{2, 0, 0, 2, 2, 2};
constexpr CellShape kDiamond{1, 1, 1, -1, 2, 0};

template <bool kBorder>
[[gnu::always_inline]] inline double Interpolate(const Frame& frame, const Cell& c,
                                                 const CellShape& shape) {
  const double s0 = Sample<kBorder>(frame, c.x, c.y);
  const double s1 = Sample<kBorder>(frame, c.x + shape.x1, c.y + shape.y1);
  const double s2 = Sample<kBorder>(frame, c.x + shape.x2, c.y + shape.y2);
  const double s12 = Sample<kBorder>(frame, c.x + shape.x12, c.y + shape.y12);
  return Lerp(Lerp(s0, s1, c.t1), Lerp(s2, s12, c.t1), c.t2);
}

// Interpolated levels lie in [0, 255] already (every weight is in [0, 1));
// the bounds only keep the conversion defined whatever happens.
[[gnu::always_inline]] inline uint8_t Level(double v) {
  const double low = v < 0.0 ? 0.0 : v;
  const double bounded = low > 255.0 ? 255.0 : low;
  return static_cast<uint8_t>(static_cast<int32_t>(bounded + 0.5));
}

struct Bilinear {
  template <bool kBorder>
  static uint8_t Red(const Frame& f, const Spot& s) {
    return Level(Interpolate<kBorder>(f, RedCell(s), kSquare));
  }
  template <bool kBorder>
  static uint8_t Green(const Frame& f, const Spot& s) {
    return Level(Interpolate<kBorder>(f, GreenCell(s), kDiamond));
  }
  template <bool kBorder>
  static uint8_t Blue(const Frame& f, const Spot& s) {
    return Level(Interpolate<kBorder>(f, BlueCell(s), kSquare));
  }
};

// The nearest sample of each colour; halves go to the larger coordinate.
struct Nearest {
  struct Site {
    int64_t x, y;
  };
  static Site RedSite(const Spot& s) { return Site{s.ix | 1, s.iy + (s.iy & 1)}; }
  static Site GreenSite(const Spot& s) {
    // The nearest green is a corner of the pixel square, by distance
    // |dx| + |dy|.
    if (((s.ix + s.iy) & 1) == 0) {
      return s.fx + s.fy >= 1.0 ? Site{s.ix + 1, s.iy + 1} : Site{s.ix, s.iy};
    }
    return s.fx >= s.fy ? Site{s.ix + 1, s.iy} : Site{s.ix, s.iy + 1};
  }
  static Site BlueSite(const Spot& s) { return Site{s.ix + (s.ix & 1), s.iy | 1}; }

  template <bool kBorder>
  static uint8_t Pick(const Frame& f, Site site) {
    if constexpr (kBorder) {
      return At(f, site.x, site.y);
    } else {
      return f.pixels[static_cast<ptrdiff_t>(site.y * f.width + site.x)];
    }
  }
  template <bool kBorder>
  static uint8_t Red(const Frame& f, const Spot& s) {
    return Pick<kBorder>(f, RedSite(s));
  }
  template <bool kBorder>
  static uint8_t Green(const Frame& f, const Spot& s) {
    return Pick<kBorder>(f, GreenSite(s));
  }
  template <bool kBorder>
  static uint8_t Blue(const Frame& f, const Spot& s) {
    return Pick<kBorder>(f, BlueSite(s));
  }
};

// Every cell of a point at least two pixels inside every edge lies inside
// the frame.
[[gnu::always_inline]] inline bool AwayFromBorder(const Frame& frame, Point p) {
  return p.x >= 2.0 && p.y >= 2.0 && p.x <= static_cast<double>(frame.width - 3) &&
         p.y <= static_cast<double>(frame.height - 3);
}

// The frame point of target pixel u of a row, clamped to the frame.  An
// affine map has a denominator of exactly 1, and dividing by 1 is exact:
// skipping it changes no bit.
template <bool kAffine>
[[gnu::always_inline]] inline Point PixelPoint(const Frame& frame, const ProjectiveMap& map,
                                               const RowTerms& row, double u) {
  const Point mapped =
      kAffine ? MapAffineAt(map, row, u) : MapAt(map, row, u, DenominatorAt(map, row, u));
  return ClampToFrame(frame, mapped);
}

}  // namespace ortova::sampling
