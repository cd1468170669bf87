// SPDX-License-Identifier: MIT
// An output file that appears complete or not at all: the data go to a
// temporary file in the target's folder, which Commit() renames onto the
// target.  Without a successful Commit() the temporary file is removed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace tarnel_tool {

class AtomicFile {
 public:
  explicit AtomicFile(std::string targetPath);  // throws InputError
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  std::FILE* Stream() { return stream_; }
  void Write(std::span<const uint8_t> bytes);  // throws InputError
  void Write(const std::string& text);
  void Commit();  // throws InputError

  const std::string& TargetPath() const { return targetPath_; }

 private:
  [[noreturn]] void Fail(const std::string& problem);

  std::string targetPath_;
  std::string temporaryPath_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};

// Writes bytes or text to path through an AtomicFile.
void WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);
void WriteFileAtomically(const std::string& path, const std::string& text);

}  // namespace tarnel_tool
