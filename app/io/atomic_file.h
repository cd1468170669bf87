// SPDX-License-Identifier: MIT
// Output files that never destroy what is not the program's own:
// - "-" is standard output;
// - a symbolic link is followed (to any depth) and its target is replaced;
// - a regular file (or a name not yet taken) gets its data through a
//   temporary file in the same folder, renamed onto it when complete, so it
//   appears complete or not at all; an existing file keeps its permissions;
// - a character device or a FIFO is written in place, never replaced; a
//   FIFO with no reader is refused at once rather than waited for;
// - a block device, a socket or a directory is refused.
// Temporary files are removed on failure, on destruction without Commit()
// and when an interrupt ends the program (temporary_files.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace tarnel_app {

// The name that stands for standard input or output in a path argument.
inline constexpr const char* kStandardStreamName = "-";

enum class OutputUse {
  single,  // one output: standard output, devices and FIFOs are allowed
  set,     // one of several files written all or none: regular files only
};

struct PendingFile {
  std::string path;
  std::string content;
};

class OutputFile {
 public:
  explicit OutputFile(std::string path, OutputUse use = OutputUse::single);  // throws OutputError
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(std::span<const uint8_t> bytes);  // throws OutputError
  void Write(const std::string& text);
  // Completes the file: renames the temporary onto the target, or flushes
  // what was written in place.  Throws OutputError.
  void Commit();

  const std::string& Path() const { return path_; }

 private:
  friend void WriteFilesAllOrNone(const std::vector<PendingFile>& files);
  enum class Kind { temporary, inPlace, standardOutput };

  void OpenInPlace(const std::string& target, bool isFifo);
  void AttachStream(int descriptor);  // closes it and throws when it fails
  void OpenTemporary(const std::string& target, int existingMode);
  void Finish();  // flushes and closes; for a temporary, also syncs it
  void RenameOntoTarget();
  [[noreturn]] void Fail(const std::string& problem) const;

  std::string path_;    // as the user gave it, for messages
  std::string target_;  // the file replaced: the path with its links followed
  std::string temporaryPath_;
  Kind kind_ = Kind::temporary;
  bool targetExisted_ = false;
  int temporarySlot_ = -1;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};

// Writes bytes or text to path through an OutputFile.
void WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);
void WriteFileAtomically(const std::string& path, const std::string& text);

// Writes several files all or none: every temporary is complete before the
// first is renamed; on a failure the temporaries are removed, and so are the
// files renamed so far that did not exist before.  Throws OutputError.
void WriteFilesAllOrNone(const std::vector<PendingFile>& files);

}  // namespace tarnel_app
