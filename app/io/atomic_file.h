// SPDX-License-Identifier: MIT
// Output files that never destroy what is not the program's own:
// - "-" is standard output;
// - a symbolic link is followed (to any depth) only where the kernel would
//   follow it: the link belongs to the caller or to its folder's owner, or
//   its folder is not sticky and writable by all; otherwise it is refused,
//   named.  A link to nothing is refused: no file is created through a link;
// - an existing regular file is replaced only when the caller could open it
//   for writing (as the shell's > would), and keeps its mode and owner: when
//   the owner cannot be kept, the file is refused;
// - a regular file (or a name not yet taken) gets its data through a
//   temporary file in the same folder, synced, renamed onto it when
//   complete, and the folder synced, so it appears complete or not at all;
// - a character device or a FIFO is written in place, never replaced; a
//   FIFO with no reader is refused at once rather than waited for;
// - a block device, a socket or a directory is refused.
// Temporary files are removed on failure, on destruction without Commit()
// and when a terminating signal ends the program (temporary_files.h).
#pragma once

#include <sys/types.h>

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
  struct Existing {
    bool present = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
  };

  void OpenInPlace(const std::string& target, bool isFifo);
  void AttachStream(int descriptor);  // closes it and throws when it fails
  Existing ProbeExisting(const std::string& target) const;
  void OpenTemporary(const std::string& target, const Existing& existing);
  // Owner, mode and stream of a new temporary; closes it when it throws.
  void GiveTemporaryItsPlace(int descriptor, const Existing& existing);
  void Finish();  // flushes and closes; for a temporary, also syncs it
  // Puts the temporary in the target's place.  With exchange, an existing
  // target is kept under the temporary's name until Settle() (so that a set
  // can put it back); returns whether the target was kept so.
  bool RenameOntoTarget(bool exchange);
  void Restore();  // undoes an exchanged RenameOntoTarget
  void Settle();   // removes what an exchange kept
  void SyncFolder() const;
  [[noreturn]] void Fail(const std::string& problem) const;

  std::string path_;    // as the user gave it, for messages
  std::string target_;  // the file replaced: the path with its links followed
  std::string temporaryPath_;
  Kind kind_ = Kind::temporary;
  bool targetExisted_ = false;
  bool exchanged_ = false;  // the temporary's name holds the old target
  int temporarySlot_ = -1;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};

// Writes bytes or text to path through an OutputFile.
void WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);
void WriteFileAtomically(const std::string& path, const std::string& text);

// Writes several files all or none: every temporary is complete before the
// first is renamed; the renames run with the terminating signals held, and
// when one fails the files already renamed are put back as they were (an
// existing file is exchanged with its new content, never copied).  Throws
// OutputError.
void WriteFilesAllOrNone(const std::vector<PendingFile>& files);

// Where a link at path may be followed as the kernel's protected-link rule
// says (the link's folder is not sticky and writable by all, or the link
// belongs to the caller or to the folder's owner).  For the folder outputs.
bool MayFollowLink(const std::string& linkPath);

}  // namespace tarnel_app
