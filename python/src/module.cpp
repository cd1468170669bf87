// SPDX-License-Identifier: MIT
// tarnel._tarnel: the extension module of the tarnel package.
#include "binding.h"
#include "ortova.h"
#include "tarnel.h"

#ifndef TARNEL_PYTHON_VERSION
#error "TARNEL_PYTHON_VERSION is set by python/CMakeLists.txt"
#endif

// Fills the module when Python imports it: constants first, then each group of classes and
// functions. FRAME_SIZE is (width, height), the reverse of a frame array's shape.
PYBIND11_MODULE(_tarnel, m) {
  namespace tp = tarnel_python;
  namespace py = pybind11;
  m.doc() = "The tarnel package's bindings of libtarnel and libortova.";
  m.attr("__version__") = TARNEL_PYTHON_VERSION;
  m.attr("LIBTARNEL_VERSION") = TARNEL_VERSION_STRING;
  // Joined from three numbers: 1, 2 and 3 would give "1.2.3".
  m.attr("LIBORTOVA_VERSION") = std::to_string(ORTOVA_VERSION_MAJOR) + "." +
                                std::to_string(ORTOVA_VERSION_MINOR) + "." +
                                std::to_string(ORTOVA_VERSION_PATCH);
  m.attr("PLANE_BYTES") = TARNEL_PLANE_BYTES;
  // The library's defaults, the package's default arguments.
  m.attr("FRAME_SIZE") = py::make_tuple(TARNEL_FRAME_WIDTH, TARNEL_FRAME_HEIGHT);
  m.attr("DEFAULT_CENTRE") = py::make_tuple(TARNEL_DEFAULT_CENTRE_X, TARNEL_DEFAULT_CENTRE_Y);
  m.attr("THRESHOLD_SET_COUNT") = TARNEL_THRESHOLD_SET_COUNT;
  // An exception from one of these calls makes the whole import fail, so Python never sees a
  // half-filled module.
  tp::BindStatelessExports(m);
  tp::BindContextExports(m);
  tp::BindRectifierExports(m);
  tp::BindAppExports(m);
  tp::BindBatchExports(m);
  tp::BindWatchExports(m);
}
