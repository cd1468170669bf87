// SPDX-License-Identifier: MIT
#include "io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/errors.h"
#include "io/temporary_files.h"

namespace tarnel_app {
namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel's own limit

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The path with every symbolic link at its end followed; a dangling link
// gives the path its target would have.
std::string FollowLinks(const std::string& path, const std::string& shownPath) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat status {};
    if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    std::vector<char> target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) +
                             2);
    const ssize_t length = readlink(current.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
      throw OutputError(FileMessage(shownPath, "cannot read the symbolic link " + current));
    }
    const std::filesystem::path linkTarget(
        std::string(target.data(), static_cast<std::size_t>(length)));
    const std::filesystem::path linkFolder = std::filesystem::path(current).parent_path();
    current = (linkTarget.is_absolute() || linkFolder.empty()) ? linkTarget.string()
                                                               : (linkFolder / linkTarget).string();
  }
  throw OutputError(FileMessage(shownPath, "too many levels of symbolic links"));
}

}  // namespace

OutputFile::OutputFile(std::string path, OutputUse use) : path_(std::move(path)) {
  if (path_ == kStandardStreamName) {
    if (use == OutputUse::set) Fail("standard output cannot take one of several files");
    kind_ = Kind::standardOutput;
    stream_ = stdout;
    return;
  }
  if (std::filesystem::path(path_).filename().empty()) Fail("is not a file name");
  // What the path leads to, links followed (also the kernel's own links,
  // such as /dev/stdout, which name no file that could be replaced).
  struct stat status {};
  if (stat(path_.c_str(), &status) != 0) {
    if (errno != ENOENT) Fail("cannot be written: " + SystemErrorText(errno));
    target_ = FollowLinks(path_, path_);  // a new file, or a dangling link's target
    OpenTemporary(target_, -1);
    return;
  }
  const mode_t mode = status.st_mode;
  if (S_ISREG(mode)) {
    target_ = FollowLinks(path_, path_);
    targetExisted_ = true;
    OpenTemporary(target_, static_cast<int>(mode & 07777));
    return;
  }
  if (S_ISDIR(mode)) Fail("is a directory");
  if ((S_ISCHR(mode) || S_ISFIFO(mode)) && use == OutputUse::single) {
    target_ = path_;
    OpenInPlace(path_, S_ISFIFO(mode));
    return;
  }
  if (S_ISCHR(mode) || S_ISFIFO(mode)) {
    Fail(std::string("is ") + NodeKindName(mode) +
         "; files written as a set (all or none) must be regular files");
  }
  Fail(std::string("is ") + NodeKindName(mode) + ", which the program does not write");
}

void OutputFile::OpenInPlace(const std::string& target, bool isFifo) {
  // Never created or truncated: the node stays what it is.  Opening without
  // blocking makes a FIFO with no reader fail at once.
  const int descriptor = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ENXIO && isFifo) Fail("is a FIFO with no reader; nothing was written");
    Fail("cannot be written: " + SystemErrorText(errno));
  }
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !(S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))) {
    close(descriptor);
    Fail("changed while it was being opened; nothing was written");
  }
  // Once open, writes wait for a slow reader as they would on a terminal.
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  AttachStream(descriptor);
  kind_ = Kind::inPlace;
}

void OutputFile::AttachStream(int descriptor) {
  stream_ = fdopen(descriptor, "wb");
  if (stream_ == nullptr) {
    const int savedError = errno;
    close(descriptor);
    Fail("cannot be written: " + SystemErrorText(savedError));
  }
}

void OutputFile::OpenTemporary(const std::string& target, int existingMode) {
  const std::filesystem::path targetPath(target);
  const std::filesystem::path folder =
      targetPath.has_parent_path() ? targetPath.parent_path() : ".";
  const std::string pattern =
      (folder / ("." + targetPath.filename().string() + ".tmp-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = mkostemp(name.data(), O_CLOEXEC);
  if (descriptor < 0) Fail("cannot be written: " + SystemErrorText(errno));
  temporaryPath_ = name.data();
  try {
    temporarySlot_ = RegisterTemporaryFile(temporaryPath_.c_str());
  } catch (...) {
    close(descriptor);
    unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    throw;
  }
  // mkstemp makes the file private: give it the permissions of the file it
  // replaces, or those a plain create would give.
  const mode_t mode = existingMode >= 0 ? static_cast<mode_t>(existingMode)
                                        : static_cast<mode_t>(0666) & ~CurrentUmask();
  fchmod(descriptor, mode);
  AttachStream(descriptor);
  kind_ = Kind::temporary;
}

OutputFile::~OutputFile() {
  if (stream_ != nullptr && kind_ != Kind::standardOutput) std::fclose(stream_);
  if (!committed_ && !temporaryPath_.empty()) unlink(temporaryPath_.c_str());
  ForgetTemporaryFile(temporarySlot_);
}

void OutputFile::Write(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
    Fail("cannot be written: " + SystemErrorText(errno));
  }
}

void OutputFile::Write(const std::string& text) {
  Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void OutputFile::Finish() {
  std::FILE* stream = stream_;
  stream_ = nullptr;
  if (kind_ == Kind::standardOutput) {
    if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
      Fail("cannot be written: " + SystemErrorText(errno));
    }
    return;
  }
  const bool flushed =
      std::fflush(stream) == 0 && (kind_ != Kind::temporary || fsync(fileno(stream)) == 0);
  const int savedError = errno;
  const bool closed = std::fclose(stream) == 0;
  if (!flushed) Fail("cannot be written: " + SystemErrorText(savedError));
  if (!closed) Fail("cannot be written: " + SystemErrorText(errno));
}

void OutputFile::RenameOntoTarget() {
  if (kind_ != Kind::temporary) return;
  if (std::rename(temporaryPath_.c_str(), target_.c_str()) != 0) {
    Fail("cannot be written: " + SystemErrorText(errno));
  }
  committed_ = true;
  ForgetTemporaryFile(temporarySlot_);
  temporarySlot_ = -1;
}

void OutputFile::Commit() {
  Finish();
  RenameOntoTarget();
  committed_ = true;
}

void OutputFile::Fail(const std::string& problem) const {
  const std::string shown = path_ == kStandardStreamName ? "standard output" : path_;
  throw OutputError(FileMessage(shown, problem));
}

void WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
  OutputFile file(path);
  file.Write(bytes);
  file.Commit();
}

void WriteFileAtomically(const std::string& path, const std::string& text) {
  OutputFile file(path);
  file.Write(text);
  file.Commit();
}

void WriteFilesAllOrNone(const std::vector<PendingFile>& files) {
  std::vector<std::unique_ptr<OutputFile>> outputs;
  for (const PendingFile& file : files) {
    outputs.push_back(std::make_unique<OutputFile>(file.path, OutputUse::set));
    outputs.back()->Write(file.content);
  }
  for (auto& output : outputs) output->Finish();
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    try {
      outputs[k]->RenameOntoTarget();
    } catch (const OutputError& error) {
      // Take back what this set created; files it replaced cannot be restored.
      bool replacedAny = false;
      for (std::size_t done = 0; done < k; ++done) {
        if (outputs[done]->targetExisted_) {
          replacedAny = true;
        } else {
          unlink(outputs[done]->target_.c_str());
        }
      }
      throw OutputError(std::string(error.what()) +
                        (replacedAny ? " (the files of the set that existed before were already "
                                       "replaced; the new ones were removed)"
                                     : " (none of the set's files was written)"));
    }
  }
}

}  // namespace tarnel_app
