// SPDX-License-Identifier: MIT
// tarnel.Rectifier: a libortova handle and its eight functions, and the
// window scores (ComputeMainFIQEx) read through it.  The handle keeps what
// has been set up so that a call is refused before the library sees it.
#include <mutex>

#include "binding.h"
#include "ortova.h"
#include "tarnel.h"

namespace tarnel_python {
namespace {

// Wraps a libortova handle together with a record of the settings it has accepted. Each setter
// takes the lock through a Use, calls the library and notes the new value only on success. The
// mapping calls then consult that record and name what is missing before the library is asked.
// Setters may come in any order, and a later one replaces the earlier value. The two frame calls
// drop the GIL while the library works, with the mutex still held. Close() leaves a null pointer,
// which a later Use refuses.
class RectifierHandle {
 public:
  RectifierHandle() {
    if (ortova_init(&handle_) != ORTOVA_OK || handle_ == nullptr) {
      // The destructor does not run when the constructor throws, so whatever the failed call left
      // in the pointer is released here.
      ortova_free(handle_);
      throw std::bad_alloc();
    }
  }
  ~RectifierHandle() { ortova_free(handle_); }
  RectifierHandle(const RectifierHandle&) = delete;
  RectifierHandle& operator=(const RectifierHandle&) = delete;

  class Use {
   public:
    // Tries the lock without waiting: a wait would keep the GIL from the running call, which needs
    // it back before it can unlock.
    explicit Use(RectifierHandle& owner) : owner_(owner), lock_(owner.mutex_, std::try_to_lock) {
      if (!lock_.owns_lock()) {
        throw std::runtime_error(
            "Rectifier is in use by another thread: a handle serves one call at a time");
      }
      // Tested under the lock, since Close() changes the pointer under the same mutex.
      if (owner.handle_ == nullptr) throw py::value_error("Rectifier is closed");
    }
    ortova_rectifier* Handle() const { return owner_.handle_; }
    RectifierHandle& Owner() const { return owner_; }
    // Refuses a handle that lacks frame size, grid or target size.
    void RequireSetUp(const char* what) const {
      // Gathers all the gaps before it throws: a handle with only its grid set reports
      // "size_origin size_target" in one message.
      std::string missing;
      // Zero can stand for "not set" because the library accepts no origin side below 2 and no
      // target side below 1.
      if (owner_.originWidth == 0) missing += " size_origin";
      if (!owner_.haveGrid) missing += " grid";
      if (owner_.targetWidth == 0) missing += " size_target";
      if (!missing.empty()) {
        ThrowValueError(std::string(what) + " needs a set-up Rectifier; still missing:" + missing);
      }
    }

   private:
    RectifierHandle& owner_;
    std::unique_lock<std::mutex> lock_;
  };

  void Close() {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
      throw std::runtime_error("Rectifier is in use by another thread and cannot be closed now");
    }
    ortova_free(handle_);
    // Set while the lock is held. The recorded sizes stay, but without a handle no Use can be made
    // to read them.
    handle_ = nullptr;
  }
  bool Closed() const { return handle_ == nullptr; }

  int32_t originWidth = 0;
  int32_t originHeight = 0;
  bool haveGrid = false;
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;

 private:
  ortova_rectifier* handle_ = nullptr;
  std::mutex mutex_;
};

}  // namespace
}  // namespace tarnel_python

// The macro opens namespace pybind11::detail, so it must stand at global scope, which is why both
// namespaces are closed around it. It must also come before the first binding that converts this
// type, or pybind11's own caster would be used there.
TARNEL_PYTHON_CONSTRUCTED_ONLY(tarnel_python::RectifierHandle)

namespace tarnel_python {
namespace {

// Supplies the word for an error message. The callers have dealt with ORTOVA_OK beforehand, so it
// has no case of its own.
const char* ResultName(int32_t result) {
  switch (result) {
    case ORTOVA_ERROR_HANDLE:
      return "ORTOVA_ERROR_HANDLE";
    case ORTOVA_ERROR_ARGUMENT:
      return "ORTOVA_ERROR_ARGUMENT";
    case ORTOVA_ERROR_STATE:
      return "ORTOVA_ERROR_STATE";
    case ORTOVA_ERROR_MEMORY:
      return "ORTOVA_ERROR_MEMORY";
    default:
      return "an unknown result";
  }
}

// A refused call wrote nothing.  ORTOVA_ERROR_MEMORY from a setting is not a
// refusal: the setting holds and the handle maps afresh on every call.
void CheckSetting(int32_t result, const std::string& call, const std::string& rule) {
  // A normal return means that the setting is in force, and the setters rely on this when they
  // record their values next.
  if (result == ORTOVA_OK || result == ORTOVA_ERROR_MEMORY) return;
  ThrowValueError(call + " refused (" + ResultName(result) + "): " + rule);
}

// Nothing is recorded, because the mode is optional and RequireSetUp does not ask for it.
void Quality(RectifierHandle& owner, int32_t mode) {
  const RectifierHandle::Use use(owner);
  CheckSetting(ortova_quality(use.Handle(), mode), "ortova_quality(" + std::to_string(mode) + ")",
               "mode must be 0 (ORTOVA_MODE_BILINEAR) or 1 (ORTOVA_MODE_NEAREST)");
}

void SizeOrigin(RectifierHandle& owner, int32_t width, int32_t height) {
  const RectifierHandle::Use use(owner);
  CheckSetting(ortova_size_origin(use.Handle(), width, height),
               "ortova_size_origin(" + std::to_string(width) + ", " + std::to_string(height) + ")",
               "width and height must both be at least 2");
  // Reached only when the setting holds. After an accepted (1600, 1200), a refused (1, 5) throws
  // above and the record still says 1600 by 1200, in step with the handle.
  owner.originWidth = width;
  owner.originHeight = height;
}

void Grid(RectifierHandle& owner, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
          int32_t y2, int32_t x3, int32_t y3) {
  const RectifierHandle::Use use(owner);
  // The points arrive as pivot, width end, height end, far corner, but convexity is judged around
  // the outline, so the last two swap. (0, 0), (100, 0), (0, 50), (100, 50) is a valid rectangle,
  // walked as points 0, 1, 3, 2.
  CheckSetting(ortova_grid(use.Handle(), x0, y0, x1, y1, x2, y2, x3, y3), "ortova_grid",
               "the quadrilateral taken in the order pivot, width end, far corner, height end "
               "must be strictly convex");
  owner.haveGrid = true;
}

void SizeTarget(RectifierHandle& owner, int32_t width, int32_t height) {
  const RectifierHandle::Use use(owner);
  CheckSetting(ortova_size_target(use.Handle(), width, height),
               "ortova_size_target(" + std::to_string(width) + ", " + std::to_string(height) + ")",
               "width and height must both be at least 1");
  // Sets the size of the planes that ImageToRgb allocates, so it must match what the library was
  // told.
  owner.targetWidth = width;
  owner.targetHeight = height;
}

py::object ImageToRgb(RectifierHandle& owner, const py::object& frameObject) {
  const FrameView frame = FrameArg(frameObject, "frame");
  const RectifierHandle::Use use(owner);
  use.RequireSetUp("image_to_rgb");
  // The library call below gets a pointer and no size. It goes by the origin size, so a smaller
  // frame would be read past its end if it were let through.
  if (frame.width != owner.originWidth || frame.height != owner.originHeight) {
    ThrowValueError("frame has shape " + ShapeText(frame.array) +
                    ", but the Rectifier's origin size is (" + std::to_string(owner.originHeight) +
                    ", " + std::to_string(owner.originWidth) + ")");
  }
  // numpy shapes put the height first: a target 800 wide and 600 high gives (600, 800).
  const std::vector<py::ssize_t> shape = {owner.targetHeight, owner.targetWidth};
  py::array_t<uint8_t> red(shape), green(shape), blue(shape);
  // The pointers are taken while the GIL is held, because the block below must not touch Python
  // objects. The arrays stay alive as locals until the record takes them.
  uint8_t* planes[3] = {red.mutable_data(), green.mutable_data(), blue.mutable_data()};
  int32_t result = 0;
  {
    py::gil_scoped_release release;
    result = ortova_image_to_rgb(use.Handle(), frame.data, planes[0], planes[1], planes[2]);
  }
  // By now the GIL is held again. The planes of a failed call are dropped with the exception and
  // never returned.
  if (result != ORTOVA_OK) {
    throw std::runtime_error(std::string("ortova_image_to_rgb refused the frame (") +
                             ResultName(result) + ")");
  }
  return ResultType("RgbPlanes")(red, green, blue);
}

// The target point is not compared with the target size here. Only the library's own refusal, for
// a point with no finite image in the frame, raises ValueError.
py::tuple OriOffset(RectifierHandle& owner, int32_t targetX, int32_t targetY) {
  const RectifierHandle::Use use(owner);
  use.RequireSetUp("get_ori_offset");
  int32_t x = 0, y = 0;
  const int32_t result = ortova_get_ori_offset(use.Handle(), targetX, targetY, &x, &y);
  if (result != ORTOVA_OK) {
    ThrowValueError("ortova_get_ori_offset refused target point (" + std::to_string(targetX) +
                    ", " + std::to_string(targetY) + ") (" + ResultName(result) +
                    "): it lies on or beyond the mapping's horizon");
  }
  return py::make_tuple(x, y);
}

// Unlike ImageToRgb, this passes the frame's size on to the library, so the frame need not have
// the origin size. The target size is also the caller's argument, not the one recorded in the
// handle, though the handle must still be fully set up.
py::object MainFiqEx(RectifierHandle& owner, const py::object& frameObject, int32_t targetWidth,
                     int32_t targetHeight) {
  const FrameView frame = FrameArg(frameObject, "frame");
  const RectifierHandle::Use use(owner);
  use.RequireSetUp("compute_main_fiq_ex");
  // Starts at zero and is filled by the library in the order left, right, upper, lower, which the
  // record below keeps, with the total last.
  int32_t scores[4] = {};
  int32_t total = 0;
  {
    // The local Use keeps the handle locked while other Python threads run, so none of them can
    // change a setting or close it midway.
    py::gil_scoped_release release;
    total = ComputeMainFIQEx(use.Handle(), frame.data, frame.width, frame.height, targetWidth,
                             targetHeight, scores);
  }
  return ResultType("WindowScores")(scores[0], scores[1], scores[2], scores[3], total);
}

}  // namespace

void BindRectifierExports(py::module_& m) {
  using py::arg;
  // The setters and mapping calls are free functions with the handle as first parameter, which
  // pybind11 fills with self.
  py::class_<RectifierHandle>(m, "Rectifier", R"(A libortova rectification handle (ortova_init ... ortova_free).

Set it up with size_origin(width, height), grid(x0, y0, x1, y1, x2, y2, x3, y3)
and size_target(width, height), in any order (quality(mode) is optional), then
image_to_rgb(frame) and get_ori_offset(x, y).  A refused setting raises
ValueError and leaves the handle as it was.  Context manager; use after close()
raises ValueError; a call while another thread uses it raises RuntimeError.)")
      .def(py::init<>())
      .def("quality", &Quality, arg("mode"), "ortova_quality: 0 bilinear (default), 1 nearest.")
      .def("size_origin", &SizeOrigin, arg("width"), arg("height"),
           "ortova_size_origin: the source frame's size, both at least 2.")
      .def("grid", &Grid, arg("x0"), arg("y0"), arg("x1"), arg("y1"), arg("x2"), arg("y2"),
           arg("x3"), arg("y3"),
           R"(ortova_grid: pivot, width end, height end, far corner of a strictly convex
quadrilateral (a RotatedCorners record can be passed as grid(*corners)).)")
      .def("size_target", &SizeTarget, arg("width"), arg("height"),
           "ortova_size_target: the target's size, both at least 1.")
      .def("image_to_rgb", &ImageToRgb, arg("frame"),
           R"(ortova_image_to_rgb: demosaic the frame (of the origin size) through the mapping.

Returns RgbPlanes(red, green, blue), uint8 arrays of (target height, target width).)")
      .def("get_ori_offset", &OriOffset, arg("target_x"), arg("target_y"),
           "ortova_get_ori_offset: the frame pixel (x, y) nearest to where a target point maps.")
      .def_property_readonly("closed", &RectifierHandle::Closed)
      .def("close", &RectifierHandle::Close, "Release the handle (ortova_free); idempotent.")
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](RectifierHandle& h, py::args) { h.Close(); });

  // Offered only at module level, with the rectifier as an ordinary argument. It passes through
  // the same caster as self does, so an object made without __init__ is refused here too.
  m.def("compute_main_fiq_ex", &MainFiqEx, arg("rectifier"), arg("frame"), arg("target_width"),
        arg("target_height"),
        R"(Scores of four 800-pixel windows of a rectified image (ComputeMainFIQEx).

Each window pixel is read from frame where rectifier.get_ori_offset places it
(clamped to the frame).  The rectifier must be set up.  Returns
WindowScores(window_left, window_right, window_upper, window_lower,
window_total), each 0 ... 127, the total their sum.)");
}

}  // namespace tarnel_python
