// SPDX-License-Identifier: MIT
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "common/errors.h"
#include "picture/demosaic.h"
#include "picture/drawing.h"
#include "picture/picture_png.h"

namespace tarnel_app {
namespace {

// Draws a frame with its measurements on a cairo surface and turns the result into PNG bytes.
// DrawPicturePng calls DrawPicture, which puts the demosaiced frame into the surface's pixels and
// then draws over it through one Painter: regions first, then DrawQuality's lines and windows,
// then DrawLegend. EncodeSurface hands the finished pixels row by row to EncodePicturePng. The
// Painter carries the cairo context, the scale and the current font size, so the font must be set
// before a label is measured or placed. Coordinates are the frame's pixels, while widths, gaps and
// fonts grow with the scale.
struct Rgb {
  double r, g, b;
};

// Outline colours that stand out from skin tones and from each other.
constexpr Rgb kRegionColours[kRegionCount] = {{0.0, 0.9, 1.0}, {1.0, 0.9, 0.0}, {1.0, 0.2, 0.9}};
constexpr Rgb kScanLineColour = {0.2, 1.0, 0.2};
constexpr Rgb kCentreLineColour = {1.0, 0.55, 0.0};
constexpr Rgb kWindowColour = {1.0, 1.0, 1.0};
constexpr Rgb kWindowAreaColour = {0.6, 0.6, 1.0};
constexpr Rgb kTextColour = {1.0, 1.0, 1.0};
constexpr Rgb kAcceptedColour = {0.3, 1.0, 0.3};
constexpr Rgb kRejectedColour = {1.0, 0.3, 0.3};

// Lets unique_ptr give back cairo's reference on every way out, a thrown PictureError included.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
struct CairoDeleter {
  void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

// Borrows the context, which must outlive it. Rectangle and Leader switch dashes off again after
// use, so the other strokes can count on solid lines.
class Painter {
 public:
  Painter(cairo_t* cairo, double scale) : cairo_(cairo), scale_(scale) {
    cairo_select_font_face(cairo_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cairo_, FontSize());
  }

  double FontSize() const { return fontSize_ * scale_; }
  // Item labels are smaller than the title and legend.
  void UseFontSize(double size) {
    // Kept unscaled; FontSize applies the scale. Cairo's own size must change with it, or
    // BoxHeight and the measured text widths would disagree.
    fontSize_ = size;
    cairo_set_font_size(cairo_, FontSize());
  }
  double LineWidth() const { return 2.5 * scale_; }

  void SetColour(const Rgb& colour) { cairo_set_source_rgb(cairo_, colour.r, colour.g, colour.b); }

  void Polygon(const std::array<TarnelPoint, 4>& c, const Rgb& colour) {
    // pivot, width end, far corner, height end: the outline in order.
    cairo_move_to(cairo_, c[0].x, c[0].y);
    // The corners are numbered in rows, so the outline runs 0, 1, 3, 2; taking them as 0, 1, 2, 3
    // would draw two crossing diagonals.
    cairo_line_to(cairo_, c[1].x, c[1].y);
    cairo_line_to(cairo_, c[3].x, c[3].y);
    cairo_line_to(cairo_, c[2].x, c[2].y);
    cairo_close_path(cairo_);
    Stroke(colour, LineWidth());
  }

  void Rectangle(const Region& r, const Rgb& colour, double width, bool dashed) {
    cairo_rectangle(cairo_, r.x, r.y, r.width, r.height);
    if (dashed) {
      const double dashes[] = {8.0 * scale_, 6.0 * scale_};
      cairo_set_dash(cairo_, dashes, 2, 0.0);
    }
    Stroke(colour, width);
    cairo_set_dash(cairo_, nullptr, 0, 0.0);
  }

  void Line(double x0, double y0, double x1, double y1, const Rgb& colour) {
    cairo_move_to(cairo_, x0, y0);
    cairo_line_to(cairo_, x1, y1);
    Stroke(colour, LineWidth());
    // Small end ticks show where the line starts and stops.
    const double tick = 5.0 * scale_;
    // An exact comparison is enough, because callers give both ends of a horizontal line the same
    // y. The ticks then stand across the line's direction.
    const bool horizontal = y0 == y1;
    for (const auto& [x, y] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
      if (horizontal) {
        cairo_move_to(cairo_, x, y - tick);
        cairo_line_to(cairo_, x, y + tick);
      } else {
        cairo_move_to(cairo_, x - tick, y);
        cairo_line_to(cairo_, x + tick, y);
      }
    }
    Stroke(colour, LineWidth() * 0.8);
  }

  void Leader(double x0, double y0, double x1, double y1, const Rgb& colour) {
    cairo_move_to(cairo_, x0, y0);
    cairo_line_to(cairo_, x1, y1);
    const double dashes[] = {3.0 * scale_, 3.0 * scale_};
    cairo_set_dash(cairo_, dashes, 2, 0.0);
    Stroke(colour, 1.2 * scale_);
    cairo_set_dash(cairo_, nullptr, 0, 0.0);
  }

  // Text on a dark box, with its top left at (x, y), kept inside the picture.
  void Label(double x, double y, const std::string& text, const Rgb& colour, double width,
             double height) {
    cairo_text_extents_t extents;
    cairo_text_extents(cairo_, text.c_str(), &extents);
    const double pad = 4.0 * scale_;
    // The padding and the 1.3 line height are repeated in BoxWidth and BoxHeight, which callers
    // use to place labels; change them together. With font size 14 and scale 1 the box is 14 * 1.3
    // + 4 = 22.2 high.
    const double boxWidth = extents.x_advance + 2 * pad;
    const double boxHeight = FontSize() * 1.3 + pad;
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow; a
    // box wider than the picture starts at its left edge and runs off the right.
    x = std::clamp(x, 0.0, std::max(0.0, width - boxWidth));
    y = std::clamp(y, 0.0, std::max(0.0, height - boxHeight));
    cairo_rectangle(cairo_, x, y, boxWidth, boxHeight);
    cairo_set_source_rgba(cairo_, 0.0, 0.0, 0.0, 0.72);
    cairo_fill(cairo_);
    SetColour(colour);
    // Cairo places text by its baseline, not its top, hence the font size added to y.
    cairo_move_to(cairo_, x + pad, y + pad + FontSize());
    cairo_show_text(cairo_, text.c_str());
  }

  // Width and height of the box Label draws.
  double BoxWidth(const std::string& text) { return TextWidth(text) + 8.0 * scale_; }
  double BoxHeight() const { return FontSize() * 1.3 + 4.0 * scale_; }

  double TextWidth(const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cairo_, text.c_str(), &extents);
    // The advance, unlike the inked width, counts leading and trailing spaces, which the legend's
    // entries rely on.
    return extents.x_advance;
  }

 private:
  // Strokes the current path twice and uses it up. The preserving call keeps the path for the
  // coloured stroke; at scale 1 a 2.5 wide line lies on a 4.5 wide dark one, leaving 1 pixel
  // showing on each side.
  void Stroke(const Rgb& colour, double width) {
    // A dark under-stroke keeps thin coloured lines visible on bright skin.
    cairo_set_line_width(cairo_, width + 2.0 * scale_);
    cairo_set_source_rgba(cairo_, 0.0, 0.0, 0.0, 0.6);
    cairo_stroke_preserve(cairo_);
    cairo_set_line_width(cairo_, width);
    SetColour(colour);
    cairo_stroke(cairo_);
  }

  cairo_t* cairo_;
  double scale_;
  double fontSize_ = 17.0;
};

// The surface's pixels as PNG, one row of RGB at a time.
std::string EncodeSurface(cairo_surface_t* surface, int32_t width, int32_t height) {
  // Cairo may still hold drawing back; flushing completes it before the pixels are read directly.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  return EncodePicturePng(width, height, [&](int32_t y) {
    // The stride is in bytes and is multiplied as ptrdiff_t: row 32766 at a stride of 131068
    // starts past 4 billion bytes, too far for a 32-bit int.
    return reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
  });
}

// Labels sit at the end of each line that points away from the finger
// centre, so that they stay clear of the crowded middle.
void DrawQuality(Painter& painter, const QualityScores& quality, double width, double height,
                 double scale) {
  const double gap = 6 * scale;
  const double centreX = quality.centre.x;
  const double centreY = quality.centre.y;
  for (std::size_t k = 0; k < quality.mainLines.size(); ++k) {
    const LineScore& line = quality.mainLines[k];
    const double x0 = line.start.x;
    const double y0 = line.start.y;
    const double x1 = x0 + (line.horizontal ? line.length : 0);
    const double y1 = y0 + (line.horizontal ? 0 : line.length);
    painter.Line(x0, y0, x1, y1, kScanLineColour);
    const std::string label = "L" + std::to_string(k + 1) + " " + std::to_string(line.score);
    const double boxWidth = painter.BoxWidth(label);
    const double boxHeight = painter.BoxHeight();
    double labelX = 0;
    double labelY = 0;
    if (line.horizontal) {
      // Judged by the line's midpoint. With the centre at 800 and scale 1, a line from 300 to 500
      // has its midpoint at 400, so its label ends at 294, 6 pixels before the start. A midpoint
      // level with the centre puts the label after the end.
      const bool leftOfCentre = (x0 + x1) / 2 < centreX;
      labelX = leftOfCentre ? x0 - boxWidth - gap : x1 + gap;
      labelY = y0 - boxHeight / 2;
    } else {
      const bool aboveCentre = (y0 + y1) / 2 < centreY;
      labelX = x0 - boxWidth / 2;
      labelY = aboveCentre ? y0 - boxHeight - gap : y1 + gap;
    }
    painter.Label(labelX, labelY, label, kScanLineColour, width, height);
  }
  const LineScore* centreLines[2] = {&quality.centreUpper, &quality.centreLower};
  const char* centreNames[2] = {"CU ", "CL "};
  for (int k = 0; k < 2; ++k) {
    const LineScore& line = *centreLines[k];
    // Centre lines are drawn as horizontal without looking at their horizontal flag.
    painter.Line(line.start.x, line.start.y, line.start.x + line.length, line.start.y,
                 kCentreLineColour);
    const std::string label = centreNames[k] + std::to_string(line.score);
    painter.Label(line.start.x - painter.BoxWidth(label) - gap,
                  line.start.y - painter.BoxHeight() / 2, label, kCentreLineColour, width, height);
  }
  if (quality.windows) {
    const WindowScores& windows = *quality.windows;
    painter.Rectangle(windows.frameRegion, kWindowAreaColour, 1.5 * scale, true);
    for (int k = 0; k < kWindowCount; ++k) {
      const Region& w = windows.windows[static_cast<std::size_t>(k)];
      painter.Rectangle(w, kWindowColour, 2.0 * scale, false);
      const std::string label = std::to_string(windows.scores[static_cast<std::size_t>(k)]);
      const double boxWidth = painter.BoxWidth(label);
      const double boxHeight = painter.BoxHeight();
      // left, right: outside the window's outer side; upper, lower: beside it.
      double labelX = w.x + w.width + gap;
      double labelY = w.y + w.height / 2.0 - boxHeight / 2;
      // Window 1 keeps both defaults, and 2 and 3 change only the height. For a window at y 100,
      // 200 high, and a box 22 high, labels start at 189 for windows 0 and 1, 100 for 2 and 278
      // for 3.
      if (k == 0) labelX = w.x - boxWidth - gap;
      if (k == 2) labelY = w.y;
      if (k == 3) labelY = w.y + w.height - boxHeight;
      painter.Label(labelX, labelY, label, kWindowColour, width, height);
    }
  }
}

void DrawLegend(Painter& painter, const PictureContent& content, double width, double height,
                double scale) {
  double y = 8 * scale;
  // One box height plus a gap of 2 * scale, so that neighbouring boxes do not touch.
  const double step = painter.FontSize() * 1.3 + 6 * scale;
  for (std::size_t k = 0; k < content.title.size(); ++k) {
    const Rgb& colour = k == 0 && content.accepted
                            ? (*content.accepted ? kAcceptedColour : kRejectedColour)
                            : kTextColour;
    painter.Label(8 * scale, y, content.title[k], colour, width, height);
    y += step;
  }
  struct Entry {
    Rgb colour;
    std::string text;
  };
  std::vector<Entry> entries;
  for (std::size_t k = 0; k < content.regions.size(); ++k) {
    // The same index and modulo as in DrawPicture, so each entry has its region's outline colour.
    entries.push_back({kRegionColours[k % kRegionCount], content.regions[k].label});
  }
  if (content.quality) {
    entries.push_back({kScanLineColour, "scan lines L1-L8: score (cap " +
                                            std::to_string(TARNEL_SCAN_LINE_CAP) + "); main FIQ " +
                                            std::to_string(content.quality->mainFiq)});
    entries.push_back({kCentreLineColour, "centre lines CU, CL: score (cap " +
                                              std::to_string(TARNEL_CENTRE_LINE_CAP) + ")"});
    if (content.quality->windows) {
      entries.push_back({kWindowColour, "quality windows: score; total " +
                                            std::to_string(content.quality->windows->total)});
      entries.push_back({kWindowAreaColour, "rectified window area (dashed)"});
    }
  }
  const double right = width - 8 * scale;
  double legendWidth = 0;
  for (const Entry& entry : entries)
    legendWidth = std::max(legendWidth, painter.TextWidth(entry.text));
  // Adds the box's padding and an allowance for the swatch and the six spaces that make room for
  // it. All entries share the widest one's width, so their swatches line up.
  legendWidth += 8 * scale + 30 * scale;
  double ly = 8 * scale;
  for (const Entry& entry : entries) {
    const double x = right - legendWidth;
    painter.Label(x, ly, "      " + entry.text, kTextColour, width, height);
    const Region swatch{static_cast<int32_t>(x + 8 * scale), static_cast<int32_t>(ly + 7 * scale),
                        static_cast<int32_t>(18 * scale), static_cast<int32_t>(painter.FontSize())};
    painter.Rectangle(swatch, entry.colour, 4.0 * scale, false);
    ly += step;
  }
}

// The picture drawn on a surface of the frame's size.
SurfacePtr DrawPicture(const Frame& frame, const PictureContent& content) {
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, frame.width, frame.height));
  // Cairo reports a failed creation through the surface's status, not by a null pointer.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw PictureError("cannot create a picture of " + std::to_string(frame.width) + "x" +
                       std::to_string(frame.height) + " pixels");
  }
  // Flush before and mark dirty after frame the direct writing of pixels; without the second,
  // cairo could go on using what it knew of the old contents.
  cairo_surface_flush(surface.get());
  DemosaicForViewingInto(frame, cairo_image_surface_get_data(surface.get()),
                         cairo_image_surface_get_stride(surface.get()));
  cairo_surface_mark_dirty(surface.get());
  std::unique_ptr<cairo_t, CairoDeleter> cairo(cairo_create(surface.get()));
  const double width = frame.width;
  const double height = frame.height;
  // The tighter side decides: 3200x1800 gives min(2, 1.5) = 1.5. The lower bound keeps text from
  // vanishing on small frames: 320x240 would give 0.2 and gets 0.4.
  const double scale = std::clamp(std::min(width / 1600.0, height / 1200.0), 0.4, 4.0);
  Painter painter(cairo.get(), scale);
  painter.UseFontSize(14.0);

  for (std::size_t k = 0; k < content.regions.size(); ++k) {
    const PictureRegion& region = content.regions[k];
    const Rgb& colour = kRegionColours[k % kRegionCount];
    painter.Polygon(region.corners.corners, colour);
    // Region labels stand right of the scan lines, joined to their region
    // by a thin leader, level with the region's middle.
    const auto& c = region.corners.corners;
    const double right = std::max(c[1].x, c[3].x);
    // The mean of two opposite corners, so a tilted region's leader still starts level with its
    // middle.
    const double middle = (c[0].y + c[3].y) / 2.0;
    const double labelX = right + 250 * scale;
    painter.Leader(right, middle, labelX, middle, colour);
    painter.Label(labelX, middle - painter.BoxHeight() / 2, region.label, colour, width, height);
  }
  if (content.quality) DrawQuality(painter, *content.quality, width, height, scale);
  // Drawn last and in the larger font, so the legend covers whatever lies beneath it.
  painter.UseFontSize(17.0);
  DrawLegend(painter, content, width, height, scale);

  // A cairo context keeps its first error and ignores later drawing, so one check here covers all
  // the calls above.
  if (cairo_status(cairo.get()) != CAIRO_STATUS_SUCCESS) {
    throw PictureError(std::string("drawing the picture failed: ") +
                       cairo_status_to_string(cairo_status(cairo.get())));
  }
  return surface;
}

}  // namespace

std::string DrawPicturePng(const Frame& frame, const PictureContent& content) {
  // The temporary surface lives until the whole expression ends, so the row pointers stay valid
  // while encoding.
  return EncodeSurface(DrawPicture(frame, content).get(), frame.width, frame.height);
}

void ReleaseDrawingLibraries() {
  // Cairo's cached fonts hold fontconfig objects, so they go before FcFini. No cairo object may
  // still be in use here.
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace tarnel_app
