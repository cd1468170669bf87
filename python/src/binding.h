// SPDX-License-Identifier: MIT
// What every part of the extension shares: turning Python arguments into the
// buffers and regions the exports take, checked against the exports'
// contracts before any call, and building the package's result records.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "common/cli_values.h"

namespace tarnel_python {

namespace py = pybind11;

// An array handle that holds nothing yet.  (A default-constructed py::array
// is a new empty numpy array: made and freed on every call, it cost a
// whole-frame call some 0.3 µs.)
inline py::array NoArray() { return py::reinterpret_steal<py::array>(py::handle()); }

// A read-only frame: a C-contiguous 2-D uint8 array, the caller's own when it
// is one, otherwise the one conversion of the argument.
struct FrameView {
  py::array array = NoArray();  // keeps the pixels alive
  const uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// A frame written in place: always the caller's own array.
struct MutableFrameView {
  py::array array = NoArray();
  uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// (x, y, width, height), as the application layer's rules take it.
using RegionArg = tarnel_app::Region;

FrameView FrameArg(py::handle object, const char* name);
MutableFrameView WritableFrameArg(py::handle object, const char* name);

// Refuses a second plane whose shape differs from the first's.
void RequireSameShape(const FrameView& first, const char* firstName, const FrameView& second,
                      const char* secondName);

// None gives the whole frame; otherwise (x, y, width, height) of int32 values.
RegionArg RegionArgOf(py::handle object, const FrameView& frame, const char* name);

// The exports' region rule (TARNEL_REGION_FITS), on the region as given or
// rounded to even values first, refused in the program's words.
void RequireRegionInFrame(const RegionArg& given, const FrameView& frame, const char* name,
                          bool evenCells);

// A 256-count histogram as int32 counts (converted once when needed).
py::array_t<int32_t> HistogramArg(py::handle object, const char* name);

// (a, b) of two int32 values, e.g. a centre or a size.
std::pair<int32_t, int32_t> PairArg(py::handle object, const char* name, const char* form);

std::string ShapeText(const py::array& array);
std::string RegionTupleText(const RegionArg& region);

[[noreturn]] void ThrowValueError(const std::string& message);
[[noreturn]] void ThrowTypeError(const std::string& message);

// The record classes of tarnel._results.
py::object ResultType(const char* name);

// A single-precision value as a Python float, exactly.
inline py::float_ Single(float value) { return py::float_(static_cast<double>(value)); }

void BindStatelessExports(py::module_& module);
void BindContextExports(py::module_& module);
void BindRectifierExports(py::module_& module);
void BindAppExports(py::module_& module);
void BindBatchExports(py::module_& module);
void BindWatchExports(py::module_& module);

// Refuses, with TypeError, an object of a handle class whose __init__ never
// ran (made by Type.__new__(Type) alone): its handle holds no object.
void RefuseUninitialised(py::handle source, const py::detail::type_info* type);

// The caster of a handle class: as pybind11's own, with that refusal, so
// that no method reaches memory no constructor set up.
template <typename Handle>
class ConstructedCaster : public py::detail::type_caster_base<Handle> {
 public:
  bool load(py::handle source, bool convert) {
    if (!py::detail::type_caster_base<Handle>::load(source, convert)) return false;
    RefuseUninitialised(source, py::detail::get_type_info(typeid(Handle)));
    return true;
  }
};

}  // namespace tarnel_python

// For each handle class, before its first binding.
#define TARNEL_PYTHON_CONSTRUCTED_ONLY(Type)                                           \
  namespace pybind11::detail {                                                         \
  template <>                                                                          \
  class type_caster<Type> : public tarnel_python::ConstructedCaster<Type> {};          \
  }
