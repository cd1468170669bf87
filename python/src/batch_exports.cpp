// SPDX-License-Identifier: MIT
// The batch runners of the package: a chunk of pairs measured by one kept
// worker (a Dask task), and a whole batch on the program's own worker
// threads (tarnel.batch without a client).  Both measure and build their
// rows without the GIL and hand them to Python as columns (row_columns.h).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app_values.h"
#include "batch/batch_row.h"
#include "batch/batch_runner.h"
#include "binding.h"
#include "io/temporary_files.h"
#include "row_columns.h"

namespace tarnel_python {
namespace {

namespace app = tarnel_app;

// tarnel._tarnel._BatchWorker: one worker thread's measuring state (its
// context and frame buffers), kept from chunk to chunk; one call at a time.
class BatchWorkerHandle {
 public:
  explicit BatchWorkerHandle(const app::BatchSettings& settings) : worker_(settings) {}

  py::list Measure(const py::object& itemObjects) {
    const std::vector<app::BatchItem> items = AppBatchItems(itemObjects);
    const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
      throw std::runtime_error("a batch worker serves one call at a time");
    }
    RowColumns rows;
    {
      py::gil_scoped_release release;
      for (const app::BatchItem& item : items) {
        rows.Add(app::BatchRowRecord(worker_.Measure(item), false));
      }
    }
    return rows.ToPython();
  }

 private:
  app::BatchWorker worker_;
  std::mutex mutex_;
};

// tarnel._tarnel._BatchRun: a whole batch run by the program's runner
// (RunBatch: its worker threads, its order of delivery) on a thread of its
// own, so that the caller's thread stays free to show progress, keep a
// timeout and take Ctrl-C while it waits.
class BatchRunHandle {
 public:
  BatchRunHandle(std::vector<app::BatchItem> items, const app::BatchSettings& settings)
      : items_(std::move(items)), settings_(settings) {
    runner_ = std::thread([this] { Run(); });
  }
  ~BatchRunHandle() {
    stop_ = true;
    if (runner_.joinable()) runner_.join();
  }
  BatchRunHandle(const BatchRunHandle&) = delete;
  BatchRunHandle& operator=(const BatchRunHandle&) = delete;

  // True once the run has ended; waits at most seconds for it.
  bool Wait(double seconds) {
    py::gil_scoped_release release;
    std::unique_lock<std::mutex> lock(mutex_);
    return ended_changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                   [this] { return ended_; });
  }
  std::size_t Delivered() const { return delivered_.load(); }
  // No further pair is started; the run ends after the pairs under way.
  void Stop() { stop_ = true; }
  // The rows delivered, once the run has ended.
  py::list Rows() {
    {
      py::gil_scoped_release release;
      if (runner_.joinable()) runner_.join();
    }
    if (error_) std::rethrow_exception(error_);
    return rows_.ToPython();
  }

 private:
  void Run() {
    app::BlockTerminatingSignalsInThisThread();  // they stay with the interpreter's thread
    try {
      app::RunBatch(
          items_, settings_,
          [this](const app::BatchResult& result) {
            rows_.Add(app::BatchRowRecord(result, false));
            delivered_.fetch_add(1);
          },
          &stop_);
    } catch (...) {
      error_ = std::current_exception();
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    ended_changed_.notify_all();
  }

  const std::vector<app::BatchItem> items_;
  const app::BatchSettings settings_;
  RowColumns rows_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> delivered_{0};
  std::exception_ptr error_;
  std::mutex mutex_;
  std::condition_variable ended_changed_;
  bool ended_ = false;
  std::thread runner_;  // last: started once everything above is set up
};

}  // namespace

void BindBatchExports(py::module_& m) {
  using py::arg;
  py::class_<BatchWorkerHandle>(m, "_BatchWorker")
      .def(py::init([](const py::object& centre, const py::object& size, int32_t thresholdSet,
                       const py::object& minFiq) {
             return std::make_unique<BatchWorkerHandle>(
                 AppBatchSettings(centre, size, thresholdSet, minFiq));
           }),
           arg("centre"), arg("size"), arg("threshold_set"), arg("min_fiq"))
      .def("measure", &BatchWorkerHandle::Measure, arg("items"));
  py::class_<BatchRunHandle>(m, "_BatchRun")
      .def(py::init([](const py::object& items, const py::object& centre, const py::object& size,
                       int32_t thresholdSet, const py::object& minFiq, int jobs) {
             app::BatchSettings settings = AppBatchSettings(centre, size, thresholdSet, minFiq);
             settings.jobs = jobs;
             std::vector<app::BatchItem> batch = AppBatchItems(items);
             return std::make_unique<BatchRunHandle>(std::move(batch), settings);
           }),
           arg("items"), arg("centre"), arg("size"), arg("threshold_set"), arg("min_fiq"),
           arg("jobs"))
      .def("wait", &BatchRunHandle::Wait, arg("seconds"))
      .def_property_readonly("delivered", &BatchRunHandle::Delivered)
      .def("stop", &BatchRunHandle::Stop)
      .def("rows", &BatchRunHandle::Rows);
}

}  // namespace tarnel_python
