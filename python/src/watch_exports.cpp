// SPDX-License-Identifier: MIT
// tarnel._tarnel._Watcher: a watch of a folder or stream (app/watch/) for
// tarnel.watch.  The watcher's thread runs without the GIL; next() waits and
// measures without it; close() stops the thread and closes the watch's
// descriptors, and so does the handle's end.
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "app_values.h"
#include "binding.h"
#include "common/errors.h"
#include "watch/watcher.h"

namespace tarnel_python {
namespace {

namespace app = tarnel_app;

class WatcherHandle {
 public:
  WatcherHandle(const py::object& source, bool existing, int queue, const std::string& framing,
                const py::object& pairBy, const py::object& label, const py::object& centre,
                const py::object& size, int32_t thresholdSet, const py::object& minFiq) {
    app::WatchOptions options;
    options.source = AppPath(source, "source");
    options.existing = existing;
    if (queue < 1 || queue > 4096) ThrowValueError("queue must be 1 ... 4096");
    options.queueLength = static_cast<std::size_t>(queue);
    try {
      options.framing = app::ParseStreamFraming("framing", framing);
    } catch (const app::UsageError& error) {
      ThrowValueError(error.what());
    }
    options.input = AppInputOptions(pairBy, label);
    const app::BatchSettings settings = AppBatchSettings(centre, size, thresholdSet, minFiq);
    options.rawSize = settings.rawSize;
    try {
      py::gil_scoped_release release;
      watcher_ = std::make_unique<app::Watcher>(options, settings);
    } catch (const app::InputError& error) {
      ThrowAppInputError(error);
    }
  }

  // A row (a dict), or None when none came within timeout seconds or the
  // watch has ended (ended() tells which).
  py::object Next(double timeout) {
    const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) throw std::runtime_error("a watch serves one call at a time");
    if (!watcher_) return py::none();
    std::optional<app::Record> record;
    {
      py::gil_scoped_release release;
      const auto wait =
          std::chrono::milliseconds(static_cast<int64_t>(std::max(timeout, 0.0) * 1000));
      if (std::optional<app::WatchResult> result = watcher_->NextFor(wait)) {
        record = app::WatchRowRecord(*result, false);
      }
    }
    if (!record) return py::none();
    return AppRecordToDict(*record);
  }

  bool Ended() {
    py::gil_scoped_release release;  // next() on another thread takes the GIL back
    const std::lock_guard<std::mutex> lock(mutex_);
    return !watcher_ || watcher_->Ended();
  }

  std::size_t Dropped() {
    py::gil_scoped_release release;
    const std::lock_guard<std::mutex> lock(mutex_);
    return watcher_ ? watcher_->Dropped() : dropped_;
  }

  void Close() {
    py::gil_scoped_release release;
    {
      // Stops the source at once, even while another thread waits in next().
      const std::lock_guard<std::mutex> stopping(stopMutex_);
      if (watcher_) watcher_->Stop();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::lock_guard<std::mutex> stopping(stopMutex_);
    if (!watcher_) return;
    dropped_ = watcher_->Dropped();
    watcher_.reset();
  }

 private:
  std::mutex mutex_;      // next() and the end of the watcher
  std::mutex stopMutex_;  // Stop() and the end of the watcher
  std::unique_ptr<app::Watcher> watcher_;
  std::size_t dropped_ = 0;
};

}  // namespace

void BindWatchExports(py::module_& m) {
  using py::arg;
  py::class_<WatcherHandle>(m, "_Watcher")
      .def(py::init<const py::object&, bool, int, const std::string&, const py::object&,
                    const py::object&, const py::object&, const py::object&, int32_t,
                    const py::object&>(),
           arg("source"), arg("existing"), arg("queue"), arg("framing"), arg("pair_by"),
           arg("label"), arg("centre"), arg("size"), arg("threshold_set"), arg("min_fiq"))
      .def("next", &WatcherHandle::Next, arg("timeout"))
      .def("ended", &WatcherHandle::Ended)
      .def("dropped", &WatcherHandle::Dropped)
      .def("close", &WatcherHandle::Close);
}

}  // namespace tarnel_python
