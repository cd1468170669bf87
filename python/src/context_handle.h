// SPDX-License-Identifier: MIT
// The state behind tarnel.AntiFake: the library's context and the lock that
// lets one call at a time use it.
#pragma once

#include <mutex>

#include "binding.h"
#include "tarnel.h"

namespace tarnel_python {

class ContextHandle {
 public:
  explicit ContextHandle(const py::object& centre);
  ~ContextHandle();
  ContextHandle(const ContextHandle&) = delete;
  ContextHandle& operator=(const ContextHandle&) = delete;

  // Holds the context for one call; refuses a context in use or closed.
  class Use {
   public:
    explicit Use(ContextHandle& handle);
    AntiFakeContext& Context() const;

   private:
    ContextHandle& handle_;
    std::unique_lock<std::mutex> lock_;
  };

  void Close();
  bool Closed() const { return context_ == nullptr; }

  bool haveReference = false;
  bool haveComparison = false;

 private:
  AntiFakeContext* context_ = nullptr;
  std::mutex mutex_;
};

}  // namespace tarnel_python

TARNEL_PYTHON_CONSTRUCTED_ONLY(tarnel_python::ContextHandle)
