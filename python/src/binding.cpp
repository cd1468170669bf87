// SPDX-License-Identifier: MIT
#include "binding.h"

#include <limits>
#include <string>

#include "common/refusals.h"
#include "tarnel.h"

namespace tarnel_python {
namespace {

// Turns Python arguments into checked C++ values, raising TypeError or ValueError before a library
// call can see a bad one. A frame passes a dtype test, then a shape test, then a layout test, and
// its view holds the array that owns the memory its pointer addresses. Read-only input may be
// converted on the way, whereas a frame to be written is refused instead, so that writes reach the
// caller's own array. The helpers handle Python objects, so they are called with the GIL held.
py::object Numpy() {
  static PyObject* numpy = nullptr;  // held for the life of the interpreter
  // release() gives up the reference, so no static destructor drops it after the interpreter has
  // shut down. The borrow below adds a fresh reference for each caller.
  if (numpy == nullptr) numpy = py::module_::import("numpy").release().ptr();
  return py::reinterpret_borrow<py::object>(numpy);
}

// Kind and item size are tested together: int8 has kind 'i', bool has kind 'b' and uint16 is two
// bytes, so all three fail.
bool IsUint8(const py::array& array) {
  return array.dtype().kind() == 'u' && array.dtype().itemsize() == 1;
}

std::string DtypeText(const py::array& array) { return py::str(array.dtype()).cast<std::string>(); }

// The pixel count must fit the exports' int32 sizes and sums.
void RequireFrameShape(const py::array& array, const char* name) {
  // The dimension count comes first because shape(0) and shape(1) below exist only for a 2-D
  // array.
  if (array.ndim() != 2) {
    ThrowValueError(std::string(name) + " must be 2-D (height, width), got " +
                    std::to_string(array.ndim()) + " dimensions, shape " + ShapeText(array));
  }
  if (array.size() == 0) ThrowValueError(std::string(name) + " is empty, shape " + ShapeText(array));
  constexpr auto kMax = std::numeric_limits<int32_t>::max();
  // The product is tested as well as the sides: 65536 x 32768 has sides that fit, but its
  // 2147483648 pixels are one too many. FrameArg and WritableFrameArg rely on this for their casts
  // to int32_t.
  if (array.shape(0) > kMax || array.shape(1) > kMax || array.size() > kMax) {
    ThrowValueError(std::string(name) + " is too large, shape " + ShapeText(array) +
                    ": at most 2**31 - 1 pixels");
  }
}

// An array-like other than an ndarray: integers within 0 ... 255 become uint8.
py::array ConvertArrayLike(py::handle object, const char* name) {
  // Nested lists of Python integers usually arrive here as a wider integer array, so a second
  // dtype test follows.
  py::array array = Numpy().attr("asarray")(object);
  if (IsUint8(array)) return array;
  const char kind = array.dtype().kind();
  if ((kind == 'i' || kind == 'u') && array.size() > 0) {
    const auto low = Numpy().attr("min")(array).cast<int64_t>();
    const auto high = Numpy().attr("max")(array).cast<int64_t>();
    // The range is tested before astype, which would wrap silently: 256 would become 0. [[0, 255]]
    // is converted and [[0, 256]] is refused.
    if (low >= 0 && high <= 255) return array.attr("astype")(Numpy().attr("uint8"));
    ThrowValueError(std::string(name) + " holds values outside 0 ... 255");
  }
  // numpy gives an empty list a floating dtype. Converting it lets the later shape test report the
  // real problem, for example shape (1, 0) for [[]], instead of a dtype the caller never chose.
  if (array.size() == 0) return array.attr("astype")(Numpy().attr("uint8"));
  ThrowTypeError(std::string(name) + " must be a uint8 array, got elements of dtype " +
                 DtypeText(array));
}

}  // namespace

void ThrowValueError(const std::string& message) { throw py::value_error(message); }
void ThrowTypeError(const std::string& message) { throw py::type_error(message); }

// Follows Python's way of writing a tuple: (1200, 1600) for two dimensions, (5,) with its trailing
// comma for one and () for none.
std::string ShapeText(const py::array& array) {
  std::string text = "(";
  for (py::ssize_t d = 0; d < array.ndim(); ++d) {
    if (d > 0) text += ", ";
    text += std::to_string(array.shape(d));
  }
  return text + (array.ndim() == 1 ? ",)" : ")");
}

std::string RegionTupleText(const RegionArg& region) {
  return "(" + std::to_string(region.x) + ", " + std::to_string(region.y) + ", " +
         std::to_string(region.width) + ", " + std::to_string(region.height) + ")";
}

// An ndarray must already be uint8, even if its values would fit, while another array-like is
// converted by value. None is refused first because asarray would turn it into an object array and
// the message would speak of a dtype.
FrameView FrameArg(py::handle object, const char* name) {
  if (object.is_none()) {
    ThrowTypeError(std::string(name) + " must be a 2-D uint8 array (height, width), not None");
  }
  py::array array = NoArray();
  if (py::isinstance<py::array>(object)) {
    array = py::reinterpret_borrow<py::array>(object);
    if (!IsUint8(array)) {
      ThrowTypeError(std::string(name) + " must have dtype uint8, not " + DtypeText(array));
    }
  } else {
    array = ConvertArrayLike(object, name);
  }
  RequireFrameShape(array, name);
  // A transposed or stepped slice has gaps or another order in memory, so it is copied here.
  // Afterwards each row follows the last by exactly width bytes, which lets a pointer and two
  // sizes describe the frame. This must come before data() is read.
  if (!(array.flags() & py::array::c_style)) array = Numpy().attr("ascontiguousarray")(array);
  FrameView view;
  view.data = static_cast<const uint8_t*>(array.data());
  view.height = static_cast<int32_t>(array.shape(0));
  view.width = static_cast<int32_t>(array.shape(1));
  view.array = std::move(array);
  return view;
}

MutableFrameView WritableFrameArg(py::handle object, const char* name) {
  if (object.is_none()) {
    ThrowTypeError(std::string(name) + " must be a 2-D uint8 numpy array (height, width), not None");
  }
  if (!py::isinstance<py::array>(object)) {
    ThrowTypeError(std::string(name) +
                   " must be a numpy array: it is written in place, so it is never converted");
  }
  auto array = py::reinterpret_borrow<py::array>(object);
  if (!IsUint8(array)) {
    ThrowTypeError(std::string(name) + " must have dtype uint8, not " + DtypeText(array));
  }
  RequireFrameShape(array, name);
  if (!(array.flags() & py::array::c_style)) {
    ThrowValueError(std::string(name) +
                    " must be C-contiguous to be written in place (numpy.ascontiguousarray makes "
                    "a copy to pass instead)");
  }
  // Tested ahead of mutable_data(), which throws for a read-only array without naming the
  // argument.
  if (!array.writeable()) ThrowValueError(std::string(name) + " is read-only; it is written in place");
  MutableFrameView view;
  view.data = static_cast<uint8_t*>(array.mutable_data());
  view.height = static_cast<int32_t>(array.shape(0));
  view.width = static_cast<int32_t>(array.shape(1));
  // Moving the handle passes on the reference and leaves the pixels where they are, so the pointer
  // taken above stays valid.
  view.array = std::move(array);
  return view;
}

void RequireSameShape(const FrameView& first, const char* firstName, const FrameView& second,
                      const char* secondName) {
  if (first.width != second.width || first.height != second.height) {
    ThrowValueError(std::string(secondName) + " has shape " + ShapeText(second.array) + ", but " +
                    firstName + " has shape " + ShapeText(first.array) + "; they must match");
  }
}

// Checks form and integer range only: (-5, 0, 10, 10) is accepted here, and RequireRegionInFrame
// judges the position.
RegionArg RegionArgOf(py::handle object, const FrameView& frame, const char* name) {
  if (object.is_none()) return {0, 0, frame.width, frame.height};
  const std::string form = std::string(name) + " must be (x, y, width, height) of integers";
  // A str is a sequence too, and "1234" even has four items, so it is excluded by name.
  if (!py::isinstance<py::sequence>(object) || py::isinstance<py::str>(object)) ThrowTypeError(form);
  const auto sequence = py::reinterpret_borrow<py::sequence>(object);
  if (sequence.size() != 4) ThrowValueError(form + ", got " + std::to_string(sequence.size()) + " values");
  int32_t values[4] = {};
  for (std::size_t k = 0; k < 4; ++k) {
    // Admits Python and numpy integers but not 1.0. With other types gone, a cast that fails below
    // can only mean a value out of range, such as 2147483648.
    if (!PyIndex_Check(sequence[k].ptr())) {
      ThrowTypeError(form + ", got " + py::repr(sequence[k]).cast<std::string>());
    }
    try {
      values[k] = sequence[k].cast<int32_t>();
    } catch (const py::cast_error&) {
      ThrowValueError(form + " within the int32 range");
    }
  }
  return {values[0], values[1], values[2], values[3]};
}

void RequireRegionInFrame(const RegionArg& given, const FrameView& frame, const char* name,
                          bool evenCells) {
  namespace app = tarnel_app;
  // An empty refusal means the region fits. The message quotes the region as given, even when the
  // test rounds it first.
  const std::string refusal =
      app::RegionRefusal(given, {frame.width, frame.height},
                         evenCells ? app::RegionTest::evenCells : app::RegionTest::asPassed);
  if (!refusal.empty()) {
    ThrowValueError(app::Refusal(std::string(name) + " " + RegionTupleText(given), refusal));
  }
}

py::array_t<int32_t> HistogramArg(py::handle object, const char* name) {
  if (object.is_none()) {
    ThrowTypeError(std::string(name) + " must hold " + std::to_string(TARNEL_HISTOGRAM_LEVELS) +
                   " counts, not None");
  }
  py::array array = py::isinstance<py::array>(object)
                        ? py::reinterpret_borrow<py::array>(object)
                        : py::array(Numpy().attr("asarray")(object));
  const char kind = array.dtype().kind();
  if (kind != 'i' && kind != 'u') {
    ThrowTypeError(std::string(name) + " must hold integer counts, not dtype " + DtypeText(array));
  }
  if (array.ndim() != 1 || array.size() != TARNEL_HISTOGRAM_LEVELS) {
    ThrowValueError(std::string(name) + " must be 1-D with " +
                    std::to_string(TARNEL_HISTOGRAM_LEVELS) + " counts, got shape " +
                    ShapeText(array));
  }
  const bool isInt32 = kind == 'i' && array.dtype().itemsize() == 4;
  if (!isInt32) {
    // Stays false when a cast throws: a uint64 count of 2**63 does not fit int64_t, and it gets
    // the same refusal as any other count out of range.
    bool fits = false;
    try {
      const auto low = Numpy().attr("min")(array).cast<int64_t>();
      const auto high = Numpy().attr("max")(array).cast<int64_t>();
      fits = low >= std::numeric_limits<int32_t>::min() && high <= std::numeric_limits<int32_t>::max();
    } catch (const py::cast_error&) {
    }
    // Must precede the conversion below, whose forcecast would wrap a large count without an
    // error.
    if (!fits) ThrowValueError(std::string(name) + " holds counts outside the int32 range");
  }
  // Passed as it is when it already is C-contiguous int32, converted once otherwise.
  return py::array_t<int32_t, py::array::c_style | py::array::forcecast>::ensure(array);
}

// The form text, such as "(x, y)", only shapes the message. Both items pass the integer test
// before either is cast, so a wrong type raises TypeError and a wrong size ValueError.
std::pair<int32_t, int32_t> PairArg(py::handle object, const char* name, const char* form) {
  const std::string message = std::string(name) + " must be " + form + " of two integers";
  if (object.is_none() || !py::isinstance<py::sequence>(object) || py::isinstance<py::str>(object)) {
    ThrowTypeError(message);
  }
  const auto sequence = py::reinterpret_borrow<py::sequence>(object);
  if (sequence.size() != 2) ThrowValueError(message + ", got " + std::to_string(sequence.size()) + " values");
  for (std::size_t k = 0; k < 2; ++k) {
    if (!PyIndex_Check(sequence[k].ptr())) {
      ThrowTypeError(message + ", got " + py::repr(sequence[k]).cast<std::string>());
    }
  }
  try {
    return {sequence[0].cast<int32_t>(), sequence[1].cast<int32_t>()};
  } catch (const py::cast_error&) {
    ThrowValueError(message + " within the int32 range");
  }
}

// The module is imported at the first record built, not while the extension loads, and the class
// is looked up by name on each call.
py::object ResultType(const char* name) {
  static PyObject* results = nullptr;  // held for the life of the interpreter
  if (results == nullptr) results = py::module_::import("tarnel._results").release().ptr();
  return py::reinterpret_borrow<py::object>(results).attr(name);
}

void RefuseUninitialised(py::handle source, const py::detail::type_info* type) {
  auto* instance = reinterpret_cast<py::detail::instance*>(source.ptr());
  const py::detail::value_and_holder holder = instance->get_value_and_holder(type, false);
  // A null value pointer or an unbuilt holder both mean that no constructor finished.
  if (!holder || !holder.holder_constructed()) {
    PyErr_Format(PyExc_TypeError,
                 "this %s object was made without __init__ (by __new__ alone) and holds no "
                 "library object; make it as %s(...)",
                 Py_TYPE(source.ptr())->tp_name, Py_TYPE(source.ptr())->tp_name);
    // PyErr_Format has set the Python error, and error_already_set picks it up and carries it
    // through the C++ frames.
    throw py::error_already_set();
  }
}

}  // namespace tarnel_python

