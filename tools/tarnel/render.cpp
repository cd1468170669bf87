/*
 * Turns a frame into an annotated RGB picture and can save it as PNG. The frame is demosaiced and
 * copied into a cairo surface, a Painter draws on that surface, and the pixels are then copied
 * back out. Drawing order decides what stays visible: regions come first, then the quality lines
 * and windows, then title and legend on top. Positions are in frame pixels, while text, line
 * widths and gaps are multiplied by one scale taken from the frame size, which the Painter and the
 * drawing functions must share.
 */
#include "render.h"

#include <cairo.h>

#include <algorithm>
#include <memory>

#include "atomic_file.h"
#include "demosaic.h"
#include "errors.h"
#include "png_io.h"

namespace tarnel_tool {
namespace {

// Channels run from 0 to 1, as cairo expects, not from 0 to 255.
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

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDeleter {
  void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

// Borrows the cairo context, which must outlive it. Each outline method builds a path and ends in
// Stroke, which consumes it, so no outline leaks into the next shape.
class Painter {
 public:
  Painter(cairo_t* cairo, double scale) : cairo_(cairo), scale_(scale) {
    cairo_select_font_face(cairo_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cairo_, FontSize());
  }

  // Gives 17 pixels at scale 1, a 1600x1200 frame, and 34 at scale 2.
  double FontSize() const { return 17.0 * scale_; }
  double LineWidth() const { return 2.5 * scale_; }

  void SetColour(const Rgb& colour) { cairo_set_source_rgb(cairo_, colour.r, colour.g, colour.b); }

  void Polygon(const std::array<TarnelPoint, 4>& c, const Rgb& colour) {
    // pivot, width end, far corner, height end: the outline in order.
    cairo_move_to(cairo_, c[0].x, c[0].y);
    cairo_line_to(cairo_, c[1].x, c[1].y);
    // The height end is stored at index 2 and the far corner at 3, so following index order would
    // cross the outline into a bow tie.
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
    // The dash pattern is context state that outlives the stroke; without this reset, all later
    // lines would be dashed too.
    cairo_set_dash(cairo_, nullptr, 0, 0.0);
  }

  void Line(double x0, double y0, double x1, double y1, const Rgb& colour) {
    cairo_move_to(cairo_, x0, y0);
    cairo_line_to(cairo_, x1, y1);
    // Stroked before the ticks are added, since one path has one width and the ticks are thinner.
    Stroke(colour, LineWidth());
    // Small end ticks show where the line starts and stops.
    const double tick = 5.0 * scale_;
    // Exact comparison works because callers pass the same y for both ends of a horizontal line. A
    // line of length zero counts as horizontal.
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

  // Text on a dark box, with its top left at (x, y), kept inside the picture.
  void Label(double x, double y, const std::string& text, const Rgb& colour, double width,
             double height) {
    cairo_text_extents_t extents;
    cairo_text_extents(cairo_, text.c_str(), &extents);
    const double pad = 4.0 * scale_;
    // The advance, unlike the inked width, includes leading spaces, which the legend uses to make
    // room for its swatches.
    const double boxWidth = extents.x_advance + 2 * pad;
    const double boxHeight = FontSize() * 1.3 + pad;
    // The inner max keeps the upper bound from falling below zero, which std::clamp does not
    // allow. A label wider than the picture starts at the left edge and is cut off on the right.
    x = std::clamp(x, 0.0, std::max(0.0, width - boxWidth));
    y = std::clamp(y, 0.0, std::max(0.0, height - boxHeight));
    cairo_rectangle(cairo_, x, y, boxWidth, boxHeight);
    cairo_set_source_rgba(cairo_, 0.0, 0.0, 0.0, 0.72);
    cairo_fill(cairo_);
    SetColour(colour);
    // Text is placed by its baseline, not its top. At scale 1 the box is 17 * 1.3 + 4 = 26.1 high
    // with the baseline 21 down, leaving 5.1 for descenders.
    cairo_move_to(cairo_, x + pad, y + pad + FontSize());
    cairo_show_text(cairo_, text.c_str());
  }

  double TextWidth(const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cairo_, text.c_str(), &extents);
    return extents.x_advance;
  }

 private:
  // Strokes the current path twice. The dark stroke is one scaled pixel wider on each side, so a
  // 2.5 line at scale 1 lies on a 4.5 one; the preserve variant keeps the path for the second
  // stroke, which then clears it.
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
};

// The surface must be at least as large as the picture. Cairo requires the flush before its pixels
// are touched directly and mark_dirty afterwards, or it may work from stale contents.
void FillSurface(cairo_surface_t* surface, const ColourPicture& picture) {
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int32_t y = 0; y < picture.height; ++y) {
    // The stride is in bytes and may exceed width * 4, so each row is found from the byte pointer.
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int32_t x = 0; x < picture.width; ++x) {
      const std::size_t i =
          (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(x)) * 3;
      // An RGB24 pixel is a native 32-bit word with red in bits 16 to 23 and the top byte unused:
      // 0x12, 0x34, 0x56 become 0x00123456.
      row[x] = (uint32_t{picture.rgb[i]} << 16) | (uint32_t{picture.rgb[i + 1]} << 8) |
               uint32_t{picture.rgb[i + 2]};
    }
  }
  cairo_surface_mark_dirty(surface);
}

// The reverse of FillSurface; the flush completes pending drawing before the pixels are read. The
// result is a copy that does not depend on the surface.
ColourPicture ReadSurface(cairo_surface_t* surface, int32_t width, int32_t height) {
  cairo_surface_flush(surface);
  ColourPicture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int32_t y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int32_t x = 0; x < width; ++x) {
      const std::size_t i =
          (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
      // Each cast keeps only the low eight bits, which also drops the unused top byte.
      picture.rgb[i] = static_cast<uint8_t>(row[x] >> 16);
      picture.rgb[i + 1] = static_cast<uint8_t>(row[x] >> 8);
      picture.rgb[i + 2] = static_cast<uint8_t>(row[x]);
    }
  }
  return picture;
}

void DrawQuality(Painter& painter, const QualityScores& quality, double width, double height,
                 double scale) {
  for (std::size_t k = 0; k < quality.mainLines.size(); ++k) {
    const LineScore& line = quality.mainLines[k];
    // A line runs right or down from its start: from (100, 200) with length 50 it ends at (150,
    // 200) or (100, 250).
    const double x1 = line.start.x + (line.horizontal ? line.length : 0);
    const double y1 = line.start.y + (line.horizontal ? 0 : line.length);
    painter.Line(line.start.x, line.start.y, x1, y1, kScanLineColour);
    const std::string label = "L" + std::to_string(k + 1) + " " + std::to_string(line.score);
    // Horizontal lines carry the label above; the others carry it 8 scaled pixels to the right,
    // past the 5-pixel end ticks.
    const double labelX = line.horizontal ? line.start.x : line.start.x + 8 * scale;
    const double labelY = line.horizontal ? line.start.y - 30 * scale : line.start.y;
    painter.Label(labelX, labelY, label, kScanLineColour, width, height);
  }
  const LineScore* centreLines[2] = {&quality.centreUpper, &quality.centreLower};
  const char* centreNames[2] = {"centre upper ", "centre lower "};
  for (int k = 0; k < 2; ++k) {
    const LineScore& line = *centreLines[k];
    // Centre lines are drawn as horizontal without consulting the flag, with labels below them.
    painter.Line(line.start.x, line.start.y, line.start.x + line.length, line.start.y,
                 kCentreLineColour);
    painter.Label(line.start.x - 12 * scale, line.start.y + 8 * scale,
                  centreNames[k] + std::to_string(line.score), kCentreLineColour, width, height);
  }
  if (quality.windows) {
    const WindowScores& windows = *quality.windows;
    painter.Rectangle(windows.frameRegion, kWindowAreaColour, 1.5 * scale, true);
    for (int k = 0; k < kWindowCount; ++k) {
      const Region& w = windows.windows[static_cast<std::size_t>(k)];
      painter.Rectangle(w, kWindowColour, 2.0 * scale, false);
      const bool side = k < 2;  // left and right windows: label above, the others beside
      const double labelX = side ? w.x : w.x + w.width + 4 * scale;
      // Labels beside a window are roughly centred on its height, 12 being about half of the 26.1
      // box.
      const double labelY = side ? w.y - 28 * scale : w.y + w.height / 2.0 - 12 * scale;
      painter.Label(labelX, labelY,
                    std::string("W ") + kWindowNames[k] + " " +
                        std::to_string(windows.scores[static_cast<std::size_t>(k)]),
                    kWindowColour, width, height);
    }
  }
}

void DrawLegend(Painter& painter, const PictureContent& content, double width, double height,
                double scale) {
  double y = 8 * scale;
  // At scale 1 this is 28.1 against a box height of 26.1, so stacked labels stay 2 pixels apart.
  const double step = painter.FontSize() * 1.3 + 6 * scale;
  for (const std::string& line : content.title) {
    painter.Label(8 * scale, y, line, kTextColour, width, height);
    y += step;
  }
  struct Entry {
    Rgb colour;
    std::string text;
  };
  std::vector<Entry> entries;
  for (std::size_t k = 0; k < content.regions.size(); ++k) {
    // Must pick the colour by the same index rule as RenderPicture, or the legend would name the
    // wrong outline.
    entries.push_back({kRegionColours[k % kRegionCount], content.regions[k].label});
  }
  if (content.quality) {
    entries.push_back({kScanLineColour, "scan lines L1-L8: score (cap 50); main FIQ " +
                                            std::to_string(content.quality->mainFiq)});
    entries.push_back({kCentreLineColour, "centre lines: score (cap 100)"});
    if (content.quality->windows) {
      entries.push_back({kWindowColour, "quality windows: score; total " +
                                            std::to_string(content.quality->windows->total)});
      entries.push_back({kWindowAreaColour, "rectified window area (dashed)"});
    }
  }
  const double right = width - 8 * scale;
  double legendWidth = 0;
  for (const Entry& entry : entries) legendWidth = std::max(legendWidth, painter.TextWidth(entry.text));
  // Adds the label's padding on both sides and an allowance for the leading spaces, which the
  // measured text lacks. The widest entry sets the common left edge.
  legendWidth += 8 * scale + 30 * scale;
  double ly = 8 * scale;
  for (const Entry& entry : entries) {
    const double x = right - legendWidth;
    painter.Label(x, ly, "      " + entry.text, kTextColour, width, height);
    const Region swatch{static_cast<int32_t>(x + 8 * scale), static_cast<int32_t>(ly + 7 * scale),
                        static_cast<int32_t>(18 * scale), static_cast<int32_t>(painter.FontSize())};
    // Drawn after the label, whose dark box would otherwise cover the swatch.
    painter.Rectangle(swatch, entry.colour, 4.0 * scale, false);
    ly += step;
  }
}

}  // namespace

ColourPicture RenderPicture(const Frame& frame, const PictureContent& content) {
  const ColourPicture view = DemosaicForViewing(frame);
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, frame.width, frame.height));
  // Cairo returns an error surface instead of null on failure, so the status has to be tested,
  // before the pixel data is used.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw InputError("cannot create a picture of " + std::to_string(frame.width) + "x" +
                     std::to_string(frame.height) + " pixels");
  }
  FillSurface(surface.get(), view);
  std::unique_ptr<cairo_t, CairoDeleter> cairo(cairo_create(surface.get()));
  const double width = frame.width;
  const double height = frame.height;
  // The tighter side decides: 3200x1200 gives min(2, 1) = 1. A 320x240 frame would give 0.2 and is
  // raised to 0.4 to keep labels legible.
  const double scale = std::clamp(std::min(width / 1600.0, height / 1200.0), 0.4, 4.0);
  Painter painter(cairo.get(), scale);

  for (std::size_t k = 0; k < content.regions.size(); ++k) {
    const PictureRegion& region = content.regions[k];
    const Rgb& colour = kRegionColours[k % kRegionCount];
    painter.Polygon(region.corners.corners, colour);
    // Region labels go to the right of the region's far side.
    const TarnelPoint& widthEnd = region.corners.corners[1];
    painter.Label(widthEnd.x + 10 * scale, widthEnd.y, region.label, colour, width, height);
  }
  if (content.quality) DrawQuality(painter, *content.quality, width, height, scale);
  DrawLegend(painter, content, width, height, scale);

  // Cairo errors stick to the context and turn later drawing calls into no-ops, so one check at
  // the end covers all the drawing above.
  if (cairo_status(cairo.get()) != CAIRO_STATUS_SUCCESS) {
    throw InputError(std::string("drawing the picture failed: ") +
                     cairo_status_to_string(cairo_status(cairo.get())));
  }
  return ReadSurface(surface.get(), frame.width, frame.height);
}

// Rendering and encoding finish before the writer is called, so a failure in either leaves the
// path untouched.
void SavePicture(const std::string& path, const Frame& frame, const PictureContent& content) {
  WriteFileAtomically(path, EncodeRgbPng(RenderPicture(frame, content)));
}

}  // namespace tarnel_tool
