// SPDX-License-Identifier: MIT
// The stateless exports: statistics, raw-block measures, Bayer utilities,
// line and bright scores, the rotated rectangle.  Each argument is checked
// against the export's contract first; the export itself runs without the
// GIL when it reads a frame.
#include <limits>
#include <vector>

#include "binding.h"
#include "common/refusals.h"
#include "tarnel.h"

namespace tarnel_python {
namespace {

// Adapts the library's stateless C exports to Python. Each wrapper turns its Python arguments into
// views, regions or plain numbers, refuses what the export must not receive, calls the export with
// raw pointers and wraps the outputs as a Python number, array or named result. Wrappers that
// process whole frames or regions release the GIL around the call, after every pointer has been
// fetched; the histogram readers, the line score and the rotated rectangle keep it.
// BindStatelessExports registers the wrappers with their defaults and help texts.
py::array_t<int32_t> ComputeHistogramPy(const py::object& image, const py::object& roi) {
  const FrameView frame = FrameArg(image, "image");
  const RegionArg region = RegionArgOf(roi, frame, "roi");
  RequireRegionInFrame(region, frame, "roi", false);
  py::array_t<int32_t> histogram(TARNEL_HISTOGRAM_LEVELS);
  int32_t* counts = histogram.mutable_data();
  {
    py::gil_scoped_release release;
    ComputeHistogram(frame.data, frame.width, frame.height, region.x, region.y, region.width,
                     region.height, counts);
  }
  return histogram;
}

py::object ImageInfoPy(const py::object& histogramObject, py::object pixelCountObject) {
  const py::array_t<int32_t> histogram = HistogramArg(histogramObject, "histogram");
  int64_t pixelCount = 0;
  if (pixelCountObject.is_none()) {
    for (py::ssize_t level = 0; level < TARNEL_HISTOGRAM_LEVELS; ++level) {
      // Summed in 64 bits: 256 counts of at most 2147483647 cannot overflow here, though the total
      // may still fail the int32 check below.
      pixelCount += histogram.at(level);
    }
  } else if (!PyIndex_Check(pixelCountObject.ptr())) {
    // PyIndex_Check accepts Python ints and other objects with __index__, such as numpy integers;
    // a float like 100.0 is refused instead of being truncated.
    ThrowTypeError("pixel_count must be an integer or None");
  } else {
    try {
      pixelCount = pixelCountObject.cast<int64_t>();
    } catch (const py::cast_error&) {
      pixelCount = std::numeric_limits<int64_t>::max();  // beyond int32, refused below
    }
  }
  // Applies to the default sum as well: four counts of 1000000000 each fit int32, but their total
  // of 4000000000 is refused. Negative values within int32 pass. The cast in the call below
  // therefore loses nothing.
  if (pixelCount < std::numeric_limits<int32_t>::min() ||
      pixelCount > std::numeric_limits<int32_t>::max()) {
    ThrowValueError("pixel_count " + std::to_string(pixelCount) + " is outside the int32 range");
  }
  int32_t low = 0, high = 0, peak = 0;
  float mean = 0.0f, deviation = 0.0f;
  GetImageInfoFromHistogram(histogram.data(), static_cast<int32_t>(pixelCount), &low, &high, &peak,
                            &mean, &deviation);
  return ResultType("ImageInfo")(low, high, peak, Single(mean), Single(deviation));
}

int32_t PeakWithFilterPy(const py::object& histogramObject, int32_t startLevel) {
  const py::array_t<int32_t> histogram = HistogramArg(histogramObject, "histogram");
  // The export gets a bare pointer and this index, so the range has to be settled before the call.
  if (startLevel < 0 || startLevel > TARNEL_PEAK_START_MAX) {
    ThrowValueError("start_level " + std::to_string(startLevel) + " must be within 0 ... " +
                    std::to_string(TARNEL_PEAK_START_MAX));
  }
  int32_t peak = -1;
  GetPeakFromHistogramWithFilter(histogram.data(), startLevel, &peak);
  return peak;
}

py::float_ AveragePy(const py::object& histogramObject) {
  const py::array_t<int32_t> histogram = HistogramArg(histogramObject, "histogram");
  float average = 0.0f;
  ComputeAverageFromHistogram(histogram.data(), &average);
  return Single(average);
}

py::float_ ContrastPy(const py::object& weightObject, const py::object& imageObject) {
  const FrameView weight = FrameArg(weightObject, "weight_image");
  const FrameView image = FrameArg(imageObject, "image");
  // The export takes one width and height for both buffers; a smaller second image would be read
  // past its end.
  RequireSameShape(weight, "weight_image", image, "image");
  float contrast = 0.0f;
  {
    py::gil_scoped_release release;
    ComputeImageContrast(weight.data, image.data, image.width, image.height, &contrast);
  }
  return Single(contrast);
}

py::float_ ContrastExPy(const py::object& weightObject, const py::object& imageObject,
                        const py::object& subtractObject, float divisor) {
  const FrameView weight = FrameArg(weightObject, "weight_image");
  const FrameView image = FrameArg(imageObject, "image");
  const FrameView subtract = FrameArg(subtractObject, "subtract_image");
  RequireSameShape(weight, "weight_image", image, "image");
  // Comparing both other images with weight is enough, since image and subtract then agree with
  // each other too. The divisor goes through unchecked, as the export defines the result for 0.
  RequireSameShape(weight, "weight_image", subtract, "subtract_image");
  float contrast = 0.0f;
  {
    py::gil_scoped_release release;
    ComputeImageContrastEx(weight.data, image.data, subtract.data, image.width, image.height,
                           divisor, &contrast);
  }
  return Single(contrast);
}

py::object AntiCurvePy(const py::object& image, const py::object& roi) {
  const FrameView frame = FrameArg(image, "image");
  const RegionArg given = RegionArgOf(roi, frame, "roi");
  // The last argument is true here and in AntiDataPy, the two functions whose help texts round the
  // region to even values before testing it; the other wrappers pass false.
  RequireRegionInFrame(given, frame, "roi", true);
  // An empty string means the region is accepted; otherwise the text is the reason, and it goes
  // into the message together with the region as the caller gave it.
  const std::string refusal = tarnel_app::AntiCurveRefusal(given);
  if (!refusal.empty()) {
    ThrowValueError(tarnel_app::Refusal("roi " + RegionTupleText(given), refusal));
  }
  // One value per row pair: height 7 gives 3 and height 1 gives 0. A height of -4 would give -2,
  // which is no array length, so it is raised to 0.
  const py::ssize_t count = given.height / 2 > 0 ? given.height / 2 : 0;
  py::array_t<float> deviation(count);
  py::array_t<float> blueRed(count);
  float spare[2] = {};  // the export takes non-null curves even when it writes none
  // Each curve gets its own spare element, so the two pointers stay distinct as well as non-null.
  // They are fetched here because mutable_data works on a Python object and needs the GIL.
  float* deviationData = count > 0 ? deviation.mutable_data() : &spare[0];
  float* blueRedData = count > 0 ? blueRed.mutable_data() : &spare[1];
  {
    py::gil_scoped_release release;
    ComputeAntiCurve(frame.data, frame.width, frame.height, given.x, given.y, given.width,
                     given.height, deviationData, blueRedData);
  }
  return ResultType("AntiCurve")(deviation, blueRed);
}

py::object AntiDataPy(const py::object& image, const py::object& roi) {
  const FrameView frame = FrameArg(image, "image");
  const RegionArg given = RegionArgOf(roi, frame, "roi");
  RequireRegionInFrame(given, frame, "roi", true);
  // Index order carries the meaning: the export's six outputs are passed by position to the six
  // fields of AntiData, so both lists must change together.
  float values[6] = {};
  {
    py::gil_scoped_release release;
    ComputeAntiData(frame.data, frame.width, frame.height, given.x, given.y, given.width,
                    given.height, &values[0], &values[1], &values[2], &values[3], &values[4],
                    &values[5]);
  }
  return ResultType("AntiData")(Single(values[0]), Single(values[1]), Single(values[2]),
                                Single(values[3]), Single(values[4]), Single(values[5]));
}

// The planes split_bayer_data writes: new arrays, or the caller's own (out),
// each a writable C-contiguous uint8 array of the planes' shape, apart from
// the image.
void PlanesArg(const py::object& out, const FrameView& frame, py::ssize_t rows, py::ssize_t columns,
               py::array (&planes)[4]) {
  if (out.is_none()) {
    for (auto& plane : planes) plane = py::array_t<uint8_t>({rows, columns});
    return;
  }
  const std::string form = "out must be 4 writable C-contiguous uint8 arrays of shape (" +
                           std::to_string(rows) + ", " + std::to_string(columns) + ")";
  // Any sequence of four will do, including one uint8 array of shape (4, rows, columns), whose
  // items are views of its planes. A wrong container or a non-array item is a TypeError; an array
  // with the wrong properties is a ValueError.
  if (!py::isinstance<py::sequence>(out) || py::len(out) != 4) ThrowTypeError(form);
  const auto sequence = py::reinterpret_borrow<py::sequence>(out);
  for (std::size_t k = 0; k < 4; ++k) {
    const py::object plane = sequence[k];
    if (!py::isinstance<py::array>(plane)) ThrowTypeError(form);
    const auto array = py::reinterpret_borrow<py::array>(plane);
    // The array is tested as it stands and never converted, because a conversion could make a copy
    // and the caller's own array would then stay unwritten.
    const bool fits = array.dtype().kind() == 'u' && array.dtype().itemsize() == 1 &&
                      array.ndim() == 2 && array.shape(0) == rows && array.shape(1) == columns &&
                      (array.flags() & py::array::c_style) && array.writeable();
    if (!fits)
      ThrowValueError(form + "; out[" + std::to_string(k) + "] has dtype " +
                      py::str(array.dtype()).cast<std::string>() + ", shape " + ShapeText(array) +
                      (array.writeable() ? "" : ", read-only") +
                      ((array.flags() & py::array::c_style) ? "" : ", not C-contiguous"));
    // Both are C-contiguous: their bytes are one range each.
    const auto* begin = static_cast<const uint8_t*>(array.data());
    const uint8_t* imageEnd = frame.data + std::size_t(frame.width) * std::size_t(frame.height);
    // Two half-open byte ranges overlap when each begins before the other ends. A plane starting
    // exactly at imageEnd is accepted. An overlap would let the export overwrite pixels it has yet
    // to read.
    if (begin < imageEnd && frame.data < begin + array.nbytes()) {
      ThrowValueError("out[" + std::to_string(k) + "] overlaps image");
    }
    // The planes must not share a byte either: each is written whole.
    for (std::size_t other = 0; other < k; ++other) {
      const auto* otherBegin = static_cast<const uint8_t*>(planes[other].data());
      // Planes without bytes are left out, since empty arrays share nothing wherever they point.
      if (array.nbytes() > 0 && planes[other].nbytes() > 0 &&
          begin < otherBegin + planes[other].nbytes() && otherBegin < begin + array.nbytes()) {
        ThrowValueError("out[" + std::to_string(k) + "] overlaps out[" + std::to_string(other) +
                        "]");
      }
    }
    // Holding the array here keeps its buffer alive through the export call and lets SplitPy
    // return the caller's own object.
    planes[k] = array;
  }
}

py::object SplitPy(const py::object& image, const py::object& roi, const py::object& out) {
  const FrameView frame = FrameArg(image, "image");
  const RegionArg given = RegionArgOf(roi, frame, "roi");
  RequireRegionInFrame(given, frame, "roi", false);
  // Other regions may treat a negative size as empty, but here the halved sizes become array
  // shapes.
  if (given.width < 0 || given.height < 0) {
    ThrowValueError("roi " + RegionTupleText(given) + ": width and height must not be negative");
  }
  // Integer halves drop an odd last row or column: a region 7 wide and 5 high gives planes of 2
  // rows and 3 columns.
  const py::ssize_t rows = given.height / 2;
  const py::ssize_t columns = given.width / 2;
  // Placeholders only: PlanesArg either replaces all four or throws.
  py::array planes[4] = {NoArray(), NoArray(), NoArray(), NoArray()};
  PlanesArg(out, frame, rows, columns, planes);
  uint8_t spare[4] = {};
  uint8_t* data[4] = {};
  for (int k = 0; k < 4; ++k) {
    // For empty planes the export still gets four distinct non-null pointers, taken from spare.
    data[k] = rows * columns > 0 ? static_cast<uint8_t*>(planes[k].mutable_data()) : &spare[k];
  }
  {
    py::gil_scoped_release release;
    SplitBayerData(frame.data, frame.width, frame.height, given.x, given.y, given.width,
                   given.height, data[0], data[1], data[2], data[3]);
  }
  return ResultType("BayerPlanes")(planes[0], planes[1], planes[2], planes[3]);
}

void SmoothGreenPy(const py::object& image) {
  const MutableFrameView frame = WritableFrameArg(image, "image");
  // Declared after frame, so it is destroyed first: the GIL is held again by the time frame is
  // released.
  py::gil_scoped_release release;
  BayerSmoothWithGreenOnly(frame.data, frame.width, frame.height);
}

void SmoothBluePy(const py::object& image) {
  const MutableFrameView frame = WritableFrameArg(image, "image");
  // Must stay below the declaration of frame, for the same reason as in SmoothGreenPy.
  py::gil_scoped_release release;
  BayerSmoothWithBlueOnly(frame.data, frame.width, frame.height);
}

int32_t LineScorePy(const py::object& image, int32_t startX, int32_t startY, int32_t length,
                    bool horizontal, int32_t maxScore) {
  const FrameView frame = FrameArg(image, "image");
  const std::string refusal =
      tarnel_app::LineRefusal({startX, startY}, length, horizontal, {frame.width, frame.height});
  if (!refusal.empty()) {
    ThrowValueError(tarnel_app::Refusal(std::string(horizontal ? "horizontal" : "vertical") +
                                            " line from (" + std::to_string(startX) + ", " +
                                            std::to_string(startY) + ") of length " +
                                            std::to_string(length),
                                        refusal));
  }
  // The GIL stays held during this call, unlike in the wrappers that process a region. max_score
  // goes through without a check, so a negative cap is possible.
  return ComputeFingerImageScore(frame.data, frame.width, frame.height, startX, startY, length,
                                 horizontal ? 1 : 0, maxScore);
}

py::float_ BrightScorePy(const py::object& image, const py::object& ratioImage,
                         const py::object& roi, int32_t percent) {
  const FrameView frame = FrameArg(image, "image");
  const FrameView ratio = FrameArg(ratioImage, "ratio_image");
  // One width and height describe both buffers, and the region is then checked against image
  // alone, which covers ratio as well.
  RequireSameShape(frame, "image", ratio, "ratio_image");
  const RegionArg region = RegionArgOf(roi, frame, "roi");
  RequireRegionInFrame(region, frame, "roi", false);
  float score = 0.0f;
  {
    py::gil_scoped_release release;
    score = ComputeFingerBrightScore(frame.data, ratio.data, frame.width, frame.height, region.x,
                                     region.y, region.width, region.height, percent);
  }
  return Single(score);
}

py::object RotatingPy(int32_t originX, int32_t originY, int32_t width, int32_t height,
                      float angle) {
  // Corners are stored as x, y pairs, and their order must match the fields of RotatedCorners,
  // which are filled by position. No argument is refused, since no buffer is read.
  int32_t c[8] = {};
  ComputeRotatingCoordinate(originX, originY, width, height, angle, &c[0], &c[1], &c[2], &c[3],
                            &c[4], &c[5], &c[6], &c[7]);
  return ResultType("RotatedCorners")(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
}

}  // namespace

// Parameters the wrappers take as py::object arrive unconverted, so the checks and messages are
// the wrappers' own. Those declared int32_t, float or bool are converted by pybind11, which raises
// TypeError before the wrapper runs. The help texts state the contract callers rely on, so a
// change in a wrapper's checks has to be carried over here.
void BindStatelessExports(py::module_& m) {
  using py::arg;
  m.def("compute_histogram", &ComputeHistogramPy, arg("image"), arg("roi") = py::none(),
        R"(Count the pixels of a region into 256 levels (ComputeHistogram).

image: 2-D uint8 array (height, width); a C-contiguous array is read in place,
    another array-like is converted once.
roi: (x, y, width, height), default the whole frame.  A zero or negative width
    or height is an empty region (all counts 0).

Returns a numpy int32 array of 256 counts.
Raises TypeError for a dtype other than uint8 or None; ValueError for an array
that is not 2-D or is empty, or a region outside the frame (x < 0, y < 0,
x + width > frame width or y + height > frame height).)");
  // pixel_count defaults to None because its real default depends on the histogram. As an example
  // of the statistics, a peak count of 1280 sets the limit for low and high at 10, so a level with
  // 11 pixels counts. One pixel each at levels 10 and 11 has mean 10.5, but a deviation of 1,
  // taken about 10.
  m.def("get_image_info_from_histogram", &ImageInfoPy, arg("histogram"),
        arg("pixel_count") = py::none(),
        R"(Peak, low and high levels, mean and deviation of a histogram (GetImageInfoFromHistogram).

histogram: 256 integer counts (int32 passed in place, other integer dtypes
    converted once when every count fits int32).
pixel_count: the divisor; default the sum of the counts.

Returns ImageInfo(low_level, high_level, peak_level, histogram_mean, deviation):
the peak is the lowest level of the highest count, low and high the lowest and
highest levels whose count exceeds peak/128, the mean sum(level x count) /
pixel_count (0 when pixel_count <= 0), the deviation about the truncated mean
with divisor pixel_count - 1 (0 when pixel_count <= 1).
Raises ValueError for anything but 256 counts or counts outside int32.)");
  // Say the count at start_level is 100 and the highest count above it is 90. With a global peak
  // of 6336 the limit is 99, so start_level is returned; with 6400 the limit is 100, which is not
  // exceeded, and the result is -1.
  m.def("get_peak_from_histogram_with_filter", &PeakWithFilterPy, arg("histogram"),
        arg("start_level") = TARNEL_PEAK_START_LEVEL,
        R"(Peak level at or above start_level (GetPeakFromHistogramWithFilter).

Returns the level of the highest count above start_level when it exceeds the
count at start_level; otherwise start_level when its count exceeds 1/64 of the
global peak count; else -1.
Raises ValueError for a start_level outside 0 ... 254 or anything but 256 counts.)");
  m.def("compute_average_from_histogram", &AveragePy, arg("histogram"),
        R"(Mean level of a histogram from exact integer sums (ComputeAverageFromHistogram).

Returns sum(level x count) / sum(count) as a float (single precision); NaN for
an empty histogram.  Raises ValueError for anything but 256 counts.)");
  // A single shift on the total keeps fractions that a shift per sample would lose: two products
  // of 200 sum to 400, which shifts to 1 and gives a mean of 0.5, whereas each alone would shift
  // to 0.
  m.def("compute_image_contrast", &ContrastPy, arg("weight_image"), arg("image"),
        R"(Mean of weight_image x image / 256 over all samples (ComputeImageContrast).

Both are 2-D uint8 arrays of the same shape (planes or whole frames); the sum is
shifted right by 8 once.  Returns a float (single precision).
Raises TypeError/ValueError for other dtypes, shapes that differ, empty arrays.)");
  // With a divisor of 2, a subtract value of 7 gives 3.5, truncated to 3: an image pixel of 5 is
  // lowered to 2, and a pixel of 3 counts as 0.
  m.def(
      "compute_image_contrast_ex", &ContrastExPy, arg("weight_image"), arg("image"),
      arg("subtract_image"), arg("subtract_divisor") = TARNEL_RED_SUBTRACT_DIVISOR,
      R"(Contrast with image lowered by subtract_image / subtract_divisor (ComputeImageContrastEx).

As compute_image_contrast with image[i] lowered by
trunc(subtract_image[i] / subtract_divisor), differences of 0 or less counting
0; a quotient that is NaN, infinite or outside int32 adds nothing (a divisor
of 0 gives 0.0).  The three arrays must have one shape.  Returns a float.)");
  // A region at x 3 with width 5 is read as x 2 with width 4. Width 1 with height 2 is refused,
  // because a row pair would remain without any pixels.
  m.def("compute_anti_curve", &AntiCurvePy, arg("image"), arg("roi") = py::none(),
        R"(Per-row-pair curves of a raw block (ComputeAntiCurve).

The region is rounded toward zero to even values and must then lie inside the
frame; a width that rounds to 0 with a row pair is refused (ValueError).
Returns AntiCurve(deviation_curve, blue_red_curve), two float32 arrays of
roi height // 2 values: the standard deviation of each row pair about its
truncated mean, and its blue sum over its red sum (inf or NaN without red).)");
  // Missing red is handled differently from compute_anti_curve: both ratios take a fixed value
  // here, while the curve yields inf or NaN.
  m.def("compute_anti_data", &AntiDataPy, arg("image"), arg("roi") = py::none(),
        R"(Six statistics of a raw block (ComputeAntiData).

The region is rounded toward zero to even values and must then lie inside the
frame (ValueError otherwise).  Returns AntiData(block_mean, block_deviation,
red_mean, blue_mean, green_red_ratio, blue_red_ratio); both ratios are 0.005
when the red sum is 0.)");
  // An x of 3 with width 4 starts at column 2 and fills planes 2 columns wide. The result's planes
  // can be handed back as out for the next region of the same size.
  m.def("split_bayer_data", &SplitPy, arg("image"), arg("roi") = py::none(),
        arg("out") = py::none(),
        R"(The four mosaic planes of a region (SplitBayerData).

The region must lie inside the frame as given and have no negative width or
height (ValueError); an odd x or y moves it one pixel left or up.  Returns
BayerPlanes(red, green_red_row, green_blue_row, blue), uint8 arrays of
(height // 2, width // 2): new ones, or the four given as out (written in
place, e.g. the planes of an earlier call, so that a loop allocates nothing;
each writable, C-contiguous, of that shape and apart from image and from
each other, ValueError otherwise).)");
  // Working in place is sound because only red and blue pixels are written, while the means read
  // only green ones.
  m.def(
      "bayer_smooth_with_green_only", &SmoothGreenPy, arg("image"),
      R"(Replace every red and blue pixel by the mean of its four green neighbours, in place (BayerSmoothWithGreenOnly).

image must be the caller's own writable, C-contiguous 2-D uint8 numpy array: it
is written in place, never copied (TypeError/ValueError otherwise).  Pixels
without four neighbours in whole 2 x 2 cells stay; frames of 3 rows or columns
or fewer are left unchanged.  Returns None.)");
  // In a frame of 5 x 5 the cells cover the first 4 rows and columns; the fifth row and column
  // keep their values.
  m.def("bayer_smooth_with_blue_only", &SmoothBluePy, arg("image"),
        R"(Fill each whole 2 x 2 cell with its blue pixel, in place (BayerSmoothWithBlueOnly).

image must be the caller's own writable, C-contiguous 2-D uint8 numpy array: it
is written in place, never copied (TypeError/ValueError otherwise).  An
incomplete last row or column stays.  Returns None.)");
  // Start 3 and length 7 become 2 and 6, giving 3 samples and an end at 8. The line is therefore
  // accepted in a frame 8 wide, although 3 + 7 is 10.
  m.def("compute_finger_image_score", &LineScorePy, arg("image"), arg("start_x"), arg("start_y"),
        arg("length"), arg("horizontal") = true, arg("max_score") = TARNEL_SCAN_LINE_CAP,
        R"(Spread of every second pixel along a line (ComputeFingerImageScore).

Start and length are rounded toward zero to even values; the line must then lie
inside the frame (ValueError otherwise): a start not negative, its end at most
the frame width (horizontal) or height (vertical), its row (column) inside the
frame.  Returns the standard deviation (divisor n - 1, about the truncated
mean), truncated and capped at max_score; a line of fewer than two samples
gives min(0, max_score).)");
  // For a region of 10 x 10 and percent 90, the level is the one where the running count reaches
  // 90, so at most 10 pixels lie above it. Unlike in the other functions, roi has no default: None
  // must be passed explicitly for the whole frame.
  m.def(
      "compute_finger_bright_score", &BrightScorePy, arg("image"), arg("ratio_image"), arg("roi"),
      arg("percent"),
      R"(Mean of ratio_image / image over the brightest pixels of a region (ComputeFingerBrightScore).

The pixels counted lie above the level at which the region's histogram reaches
width x height x percent / 100.  image and ratio_image have one shape; roi is
(x, y, width, height) inside the frame, or None for the whole frame
(ValueError otherwise).  Returns a float; NaN when no pixel lies above that
level (always for percent 100 and an empty region).)");
  // Truncation toward zero treats both directions alike: an offset of 2.7 becomes 2 and one of
  // -2.7 becomes -2.
  m.def(
      "compute_rotating_coordinate", &RotatingPy, arg("origin_x"), arg("origin_y"), arg("width"),
      arg("height"), arg("angle"),
      R"(Corners of a rectangle turned by angle degrees about its pivot (ComputeRotatingCoordinate).

Clockwise on the image, single precision, offsets truncated toward zero.
Returns RotatedCorners(x0, y0, x1, y1, x2, y2, x3, y3): pivot, end of the width
edge, end of the height edge, far corner.  Takes any values.)");
}

}  // namespace tarnel_python
