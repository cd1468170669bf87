// SPDX-License-Identifier: MIT
// tarnel.AntiFake: one anti-fake context with its reference pass, comparison
// pass, verdict and the quality scores that read its scan lines.  A context
// is used by one call at a time: a second thread is refused, not queued.
#include <cstring>
#include <mutex>

#include "binding.h"
#include "common/refusals.h"
#include "context_handle.h"
#include "measure/library_handles.h"
#include "measure/measurements.h"
#include "report/report_fields.h"
#include "tarnel.h"

namespace tarnel_python {
namespace {

using tarnel_app::kSensorFrameSize;

// Binds an anti-fake context as a Python class whose frame calls follow one pattern: check the
// frame, take the context through a Use, call the library, then return the outcome. A Use holds
// the mutex for as long as it lives and throws instead of waiting. Passes drop the GIL during the
// library call, so it is the mutex that keeps a second thread out. A reference pass clears the
// comparison flag, a comparison pass sets it, and the verdict requires it. The two passes demand
// the sensor's exact frame size, while the score functions accept other sizes.
FrameView SensorFrameArg(const py::object& object, const char* name) {
  FrameView frame = FrameArg(object, name);
  if (frame.width != kSensorFrameSize.width || frame.height != kSensorFrameSize.height) {
    ThrowValueError(std::string(name) + " has shape " + ShapeText(frame.array) +
                    "; the anti-fake pass takes (" + std::to_string(kSensorFrameSize.height) +
                    ", " + std::to_string(kSensorFrameSize.width) + ") frames");
  }
  return frame;
}

py::tuple PointTuple(const TarnelPoint& point) { return py::make_tuple(point.x, point.y); }

// The arguments go by position, so a change of order here would put a limit under another field's
// name.
py::object ThresholdsOf(const ThresholdSet& t) {
  return ResultType("Thresholds")(Single(t.lowerRatioMax), Single(t.middleRatioMin),
                                  Single(t.reserveLimitA), Single(t.middleRatioMax),
                                  Single(t.reserveLimitB), Single(t.reserveLimitC), t.setIndex);
}

// Every published value of the context, under the tool's field names where
// the tool reports it.
py::object MeasurementsOf(const AntiFakeContext& c) {
  // Collects names that become keyword arguments at the end, so each key must be one that the
  // Measurements record accepts.
  py::dict fields;
  const tarnel_app::Point centre = tarnel_app::EffectiveCentre(c);
  fields["centre_x"] = centre.x;
  fields["centre_y"] = centre.y;
  for (int k = 0; k < tarnel_app::kRegionCount; ++k) {
    const std::string region = tarnel_app::kRegionNames[k];
    // These keys end in the region's name and are built at run time. The dict's index operator
    // takes a Python object or a C string, hence the py::str around each std::string.
    fields[py::str("blue_contrast_" + region)] = Single(c.blueContrast[k]);
    fields[py::str("ref_red_mean_" + region)] = Single(c.refRedMean[k]);
    fields[py::str("ref_blue_mean_" + region)] = Single(c.refBlueMean[k]);
    // The peak is passed as it is, while the neighbouring single-precision values go through
    // Single.
    fields[py::str("ref_blue_peak_" + region)] = c.refBluePeak[k];
    fields[py::str("red_drop_ratio_" + region)] = Single(c.redDropRatio[k]);
    fields[py::str("blue_mean_ratio_" + region)] = Single(c.blueMeanRatio[k]);
  }
  fields["ref_blue_high_level"] = c.refBlueHighLevel;
  fields["ref_red_high_level"] = c.refRedHighLevel;
  fields["red_high_level"] = c.redHighLevel;
  fields["rotation_angle"] = Single(c.rotationAngle);
  for (int k = 0; k < tarnel_app::kRegionCount; ++k) {
    const std::string region = std::string("region_") + tarnel_app::kRegionNames[k];
    // Here the region's name sits in the middle of the key, between "region_" and the suffix,
    // unlike in the loop above.
    fields[py::str(region + "_x")] = c.regionRect[k].x;
    fields[py::str(region + "_y")] = c.regionRect[k].y;
    fields[py::str(region + "_width")] = c.regionRect[k].width;
    fields[py::str(region + "_height")] = c.regionRect[k].height;
    fields[py::str(region + "_layout_width")] = c.regionLayout[k].width;
    fields[py::str(region + "_layout_height")] = c.regionLayout[k].height;
    fields[py::str(region + "_offset_x")] = c.regionLayout[k].offsetX;
    fields[py::str(region + "_offset_y")] = c.regionLayout[k].offsetY;
  }
  fields["peak_start_level"] = c.peakStartLevel;
  fields["red_subtract_divisor"] = Single(c.redSubtractDivisor);
  py::list scanLines;
  for (const TarnelPoint& start : c.scanLineStart) scanLines.append(PointTuple(start));
  // Frozen into a tuple, so the record does not expose a list that a caller could change.
  fields["scan_line_starts"] = py::tuple(scanLines);
  fields["centre_line_starts"] =
      py::make_tuple(PointTuple(c.centreLineStart[0]), PointTuple(c.centreLineStart[1]));
  fields["thresholds"] = ThresholdsOf(c.thresholds);
  fields["signature"] = c.signature;
  return ResultType("Measurements")(**fields);
}

// The plane must have TARNEL_PLANE_BYTES readable bytes. The result is a flat array with its own
// memory, so it stays as it was after a later pass or after Close().
py::array_t<uint8_t> PlaneCopy(const uint8_t* plane) {
  py::array_t<uint8_t> copy(TARNEL_PLANE_BYTES);
  std::memcpy(copy.mutable_data(), plane, TARNEL_PLANE_BYTES);
  return copy;
}

}  // namespace

ContextHandle::ContextHandle(const py::object& centre) {
  // Throws on a malformed centre before the library is called, so nothing has to be undone.
  const auto [x, y] = PairArg(centre, "centre", "(x, y)");
  context_ = AntiFake_Init(x, y);
  // pybind11 turns bad_alloc into MemoryError. The destructor does not run for an object whose
  // constructor threw, and there is no context to free.
  if (context_ == nullptr) throw std::bad_alloc();
}

// Close() leaves a null pointer behind, so a context already released is not freed a second time
// here.
ContextHandle::~ContextHandle() { AntiFake_Free(context_); }

// The reference is good only while this Use lives: once the lock is gone, Close() may free the
// context.
AntiFakeContext& ContextHandle::Use::Context() const { return *handle_.context_; }

// Waiting for the lock would block with the GIL held, while a running pass needs the GIL back
// before it can unlock, so neither thread could go on. A method must not make a second Use on the
// same handle while one is alive, as one thread cannot take a std::mutex twice.
ContextHandle::Use::Use(ContextHandle& handle) : handle_(handle), lock_(handle.mutex_, std::try_to_lock) {
  if (!lock_.owns_lock()) {
    throw std::runtime_error(
        "AntiFake is in use by another thread: a context serves one call at a time");
  }
  // Read only after the lock is held, because Close() changes the pointer under the same mutex. If
  // this throws, the lock member is already built and unlocks itself.
  if (handle.context_ == nullptr) throw py::value_error("AntiFake is closed");
}

void ContextHandle::Close() {
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) {
    throw std::runtime_error("AntiFake is in use by another thread and cannot be closed now");
  }
  AntiFake_Free(context_);
  // The null pointer is the closed mark that Use and Closed() test. It is set before the lock is
  // released, so no call can pick up the freed context.
  context_ = nullptr;
}

namespace {

void Pass(ContextHandle& handle, const py::object& frameObject, bool reference) {
  // Checked before the lock is taken, so a bad frame leaves the context and both flags untouched.
  const FrameView frame = SensorFrameArg(frameObject, "frame");
  const ContextHandle::Use use(handle);
  int32_t accepted = 0;
  {
    // No Python object may be touched in this block. The pixels stay alive because the local frame
    // view holds a reference to their array. The block's end takes the GIL back before an
    // exception is thrown or a flag changes.
    py::gil_scoped_release release;
    accepted = AntiFake_SetImage(&use.Context(), frame.data, frame.width, frame.height,
                                 reference ? 1 : 0);
  }
  // The flags below change only after an accepted pass.
  if (accepted != 1) throw std::runtime_error("AntiFake_SetImage refused the frame");
  if (reference) {
    handle.haveReference = true;
    // An earlier comparison was made against the old reference. After reference, compare,
    // reference the flag is false again, and verdict() raises ValueError until the next compare.
    handle.haveComparison = false;
  } else {
    handle.haveComparison = true;
  }
}

py::object VerdictPy(ContextHandle& handle, int32_t thresholdSet) {
  // The set number is judged first and needs no lock, so a wrong one is reported even while
  // another thread is using the context.
  const std::string refusal = tarnel_app::ThresholdSetRefusal(thresholdSet);
  if (!refusal.empty()) {
    ThrowValueError(tarnel_app::Refusal("threshold_set " + std::to_string(thresholdSet), refusal));
  }
  const ContextHandle::Use use(handle);
  if (!handle.haveComparison) {
    ThrowValueError("verdict() needs a comparison pass: call reference(frame), then compare(frame)");
  }
  AntiFakeContext& context = use.Context();
  int32_t code = 0;
  // The code is decoded only when the call returns 1; its initial 0 never reaches the caller as a
  // verdict.
  if (AntiFake_GetStatus(&context, &code, thresholdSet) != 1) {
    throw std::runtime_error("AntiFake_GetStatus refused threshold set " +
                             std::to_string(thresholdSet));
  }
  const tarnel_app::Verdict verdict = tarnel_app::DecodeVerdict(code);
  const float* contrast = context.blueContrast;
  const ThresholdSet& t = context.thresholds;
  // lower_ratio is region 2's contrast over region 0's, and middle_ratio is region 1's over region
  // 0's: contrasts of 40, 30 and 10 give 0.25 and 0.75. The division is done in single precision
  // and widened afterwards. When all contrasts are 0 the ratios are NaN, not an exception. Each
  // ratio is followed by the limits it belongs to.
  return ResultType("Verdict")(thresholdSet, verdict.code, tarnel_app::VerdictHex(verdict.code),
                               verdict.accepted, verdict.lowerPassed, verdict.middlePassed,
                               Single(contrast[2] / contrast[0]), Single(t.lowerRatioMax),
                               Single(contrast[1] / contrast[0]), Single(t.middleRatioMin),
                               Single(t.middleRatioMax));
}

// Needs neither pass flag and no fixed frame size. The lock is still taken because the library
// reads the context, and the GIL is held throughout.
int32_t MainFiqPy(ContextHandle& handle, const py::object& frameObject) {
  const FrameView frame = FrameArg(frameObject, "frame");
  const ContextHandle::Use use(handle);
  return ComputeMainFIQ(&use.Context(), frame.data, frame.width, frame.height);
}

py::object CentreFiqPy(ContextHandle& handle, const py::object& frameObject) {
  const FrameView frame = FrameArg(frameObject, "frame");
  const ContextHandle::Use use(handle);
  int32_t upper = 0, middle = 0, lower = 0;
  // The three scores come back through pointers and are used only when the call returns 1.
  if (ComputeFingerCenterFIQ(&use.Context(), frame.data, frame.width, frame.height, &upper,
                             &middle, &lower) != 1) {
    throw std::runtime_error("ComputeFingerCenterFIQ refused the frame");
  }
  return ResultType("CentreFiq")(upper, middle, lower);
}

}  // namespace

void BindContextExports(py::module_& m) {
  using py::arg;
  // The library's default centre and range in the text: held for the life of
  // the interpreter, as pybind11 keeps the pointer.
  static const std::string contextDoc =
      "An anti-fake context (AntiFake_Init ... AntiFake_Free).\n\nAntiFake(centre=(" +
      std::to_string(TARNEL_DEFAULT_CENTRE_X) + ", " + std::to_string(TARNEL_DEFAULT_CENTRE_Y) +
      ")) sets up the three measurement regions around the\nfinger centre; the library "
      "replaces a coordinate outside " + tarnel_app::CentreRangeText() + " by its\n"
      R"(default (`centre` gives the one in use).  Use it as a context manager or call
close(); any use after close() raises ValueError.  One call at a time: a call
from a second thread while another runs raises RuntimeError (the passes run
without the GIL, so distinct contexts work in parallel).)";
  // The free functions bound below take the handle as first parameter, which pybind11 fills with
  // self.
  py::class_<ContextHandle>(m, "AntiFake", contextDoc.c_str())
      .def(py::init<const py::object&>(),
           arg("centre") = py::make_tuple(TARNEL_DEFAULT_CENTRE_X, TARNEL_DEFAULT_CENTRE_Y))
      .def("reference", [](ContextHandle& h, const py::object& f) { Pass(h, f, true); }, arg("frame"),
           R"(Reference pass over a (1200, 1600) uint8 frame (AntiFake_SetImage, reference).)")
      .def("compare", [](ContextHandle& h, const py::object& f) { Pass(h, f, false); }, arg("frame"),
           R"(Comparison pass over a (1200, 1600) uint8 frame against the last reference.

A comparison before any reference weighs by cleared planes (contrasts 0).)")
      .def("verdict", &VerdictPy, arg("threshold_set") = 0,
           R"(Verdict of the last comparison under threshold set 0, 1 or 2 (AntiFake_GetStatus).

Returns Verdict(threshold_set, verdict_code, verdict_hex, accepted,
lower_test_passed, middle_test_passed, lower_ratio, lower_ratio_max,
middle_ratio, middle_ratio_min, middle_ratio_max); accepted is code 0xFFFFFFFF
(-1).  Raises ValueError for another set or before any comparison.)")
      .def("main_fiq", &MainFiqPy, arg("frame"),
           R"(Main FIQ, 0 ... 400: the eight scan lines of the context (ComputeMainFIQ).

Any frame size; a line outside the frame scores 0.)")
      .def("centre_fiq", &CentreFiqPy, arg("frame"),
           R"(Scores of the two centre lines (ComputeFingerCenterFIQ).

Returns CentreFiq(centre_line_upper, centre_line_middle (always 0), centre_line_lower).)")
      .def_property_readonly(
          "measurements",
          [](ContextHandle& h) {
            // The lock is held until the record is complete, since MeasurementsOf reads the live
            // context field by field.
            const ContextHandle::Use use(h);
            return MeasurementsOf(use.Context());
          },
          "Every published value of the context, as a Measurements record.")
      .def_property_readonly(
          "centre",
          [](ContextHandle& h) {
            const ContextHandle::Use use(h);
            // Asks the context instead of repeating the constructor's argument, as the library may
            // have replaced a coordinate.
            const tarnel_app::Point centre = tarnel_app::EffectiveCentre(use.Context());
            return py::make_tuple(centre.x, centre.y);
          },
          "The finger centre the library uses.")
      .def(
          "planes",
          [](ContextHandle& h) {
            // One Use covers all the copies, so the planes in a result belong to the same state of
            // the context.
            const ContextHandle::Use use(h);
            const AntiFakeContext& c = use.Context();
            py::dict planes;
            for (int k = 0; k < tarnel_app::kRegionCount; ++k) {
              planes[py::str(std::string("ref_blue_") + tarnel_app::kRegionNames[k])] =
                  PlaneCopy(c.refBluePlanes[k]);
            }
            const char* work[3] = {"work_red", "work_green", "work_blue"};
            for (int k = 0; k < 3; ++k) planes[work[k]] = PlaneCopy(c.workPlanes[k]);
            return planes;
          },
          R"(Copies of the context's plane buffers (each TARNEL_PLANE_BYTES): the reference blue
plane of each region and the three work planes of the last pass.)")
      .def_property_readonly("closed", [](const ContextHandle& h) { return h.Closed(); })
      .def("close", &ContextHandle::Close, "Release the context (AntiFake_Free); idempotent.")
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](ContextHandle& h, py::args) { h.Close(); });

  // Binds the same C++ function as the method, with the context as an ordinary first argument, so
  // the locking and the checks are identical.
  m.def("compute_main_fiq", &MainFiqPy, arg("context"), arg("frame"),
        "ComputeMainFIQ: the same as context.main_fiq(frame).");
  m.def("compute_finger_center_fiq", &CentreFiqPy, arg("context"), arg("frame"),
        "ComputeFingerCenterFIQ: the same as context.centre_fiq(frame).");
}

}  // namespace tarnel_python
