// SPDX-License-Identifier: MIT
// What the application layer's bindings share (app_exports.cpp): records as
// dicts, batch items, the batch settings and input options from Python arguments, paths,
// and the package's InputError.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "batch/batch_input.h"
#include "batch/batch_runner.h"
#include "report/record.h"

namespace tarnel_python {

namespace py = pybind11;

py::dict AppRecordToDict(const tarnel_app::Record& record);
tarnel_app::BatchSettings AppBatchSettings(const py::object& centre, const py::object& size,
                                           int32_t thresholdSet, const py::object& minFiq);
tarnel_app::BatchInputOptions AppInputOptions(const py::object& pairBy, const py::object& label);
std::string AppPath(py::handle object, const std::string& what);
[[noreturn]] void ThrowAppInputError(const std::exception& error);
// Batch items as ItemsToPython gives them, back.
std::vector<tarnel_app::BatchItem> AppBatchItems(const py::object& items);

}  // namespace tarnel_python
