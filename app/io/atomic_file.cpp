// SPDX-License-Identifier: MIT
#include "io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

std::string FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

// The path with every symbolic link at its end followed, each only where
// the kernel would follow it; a dangling link gives the path its target
// would have.
std::string FollowLinks(const std::string& path, const std::string& shownPath) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat status {};
    if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    if (!MayFollowLink(current)) {
      throw OutputError(FileMessage(
          shownPath, "the symbolic link " + current +
                         " belongs to another user in a folder that is sticky and writable by "
                         "all; it is not followed and nothing was written"));
    }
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

bool MayFollowLink(const std::string& linkPath) {
  struct stat link {};
  struct stat folder {};
  if (lstat(linkPath.c_str(), &link) != 0 || stat(FolderOf(linkPath).c_str(), &folder) != 0) {
    return false;
  }
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

OutputFile::OutputFile(std::string path, OutputUse use) : path_(std::move(path)) {
  // In place before the first temporary file can exist.
  InstallTemporaryFileHandlers();
  if (path_ == kStandardStreamName) {
    if (use == OutputUse::set) Fail("standard output cannot take one of several files");
    kind_ = Kind::standardOutput;
    stream_ = stdout;
    return;
  }
  if (path_.find('\0') != std::string::npos) Fail("holds a NUL byte");
  if (std::filesystem::path(path_).filename().empty()) Fail("is not a file name");
  // What the path leads to, links followed by the kernel (also its own
  // links, such as /dev/stdout, which name no file that could be replaced).
  struct stat status {};
  const bool exists = stat(path_.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) Fail("cannot be written: " + SystemErrorText(errno));
  const mode_t mode = status.st_mode;
  if (exists && !S_ISREG(mode)) {
    if (S_ISDIR(mode)) Fail("is a directory");
    if ((S_ISCHR(mode) || S_ISFIFO(mode)) && use == OutputUse::single) {
      // Opened through the path: the kernel applies its own link rules.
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
  target_ = FollowLinks(path_, path_);
  if (!exists && target_ != path_) {
    Fail("is a symbolic link to " + target_ +
         ", which does not exist; no file is created through a link");
  }
  const Existing existing = exists ? ProbeExisting(target_) : Existing{};
  targetExisted_ = existing.present;
  OpenTemporary(target_, existing);
}

// The shell's > opens an existing file for writing: a file the caller could
// not open so is not replaced either.  The probe neither creates nor
// truncates, and never follows a link.
OutputFile::Existing OutputFile::ProbeExisting(const std::string& target) const {
  const int descriptor =
      open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ELOOP) Fail("changed while it was being opened; nothing was written");
    Fail("cannot be replaced: " + SystemErrorText(errno) +
         " (only a file the caller could open for writing is replaced)");
  }
  struct stat status {};
  const bool regular = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  close(descriptor);
  if (!regular) Fail("changed while it was being opened; nothing was written");
  return {true, static_cast<mode_t>(status.st_mode & 07777), status.st_uid, status.st_gid};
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

void OutputFile::GiveTemporaryItsPlace(int descriptor, const Existing& existing) {
  // mkstemp makes the file private: give it the owner and permissions of
  // the file it replaces (owner first: a change of owner clears set-id
  // bits), or those a plain create would give.
  struct stat made {};
  const int statResult = fstat(descriptor, &made);
  if (existing.present && (statResult != 0 || made.st_uid != existing.owner ||
                           made.st_gid != existing.group)) {
    if (fchown(descriptor, existing.owner, existing.group) != 0) {
      const int savedError = errno;
      close(descriptor);
      Fail("belongs to user " + std::to_string(existing.owner) + ", group " +
           std::to_string(existing.group) + ", which its replacement could not keep (" +
           SystemErrorText(savedError) + "); nothing was written");
    }
  }
  const mode_t mode =
      existing.present ? existing.mode : static_cast<mode_t>(0666) & ~CurrentUmask();
  if (fchmod(descriptor, mode) != 0) {
    const int savedError = errno;
    close(descriptor);
    Fail("cannot be written: " + SystemErrorText(savedError));
  }
  AttachStream(descriptor);
}

void OutputFile::OpenTemporary(const std::string& target, const Existing& existing) {
  const std::filesystem::path targetPath(target);
  const std::filesystem::path folder =
      targetPath.has_parent_path() ? targetPath.parent_path() : ".";
  const std::string pattern =
      (folder / ("." + targetPath.filename().string() + ".tmp-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int descriptor = -1;
  {
    // No signal between the file's creation and its registration.
    const SignalsHeld held;
    descriptor = mkostemp(name.data(), O_CLOEXEC);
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
  }
  try {
    GiveTemporaryItsPlace(descriptor, existing);
  } catch (...) {
    // The constructor fails: no destructor removes the temporary.
    unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    ForgetTemporaryFile(temporarySlot_);
    temporarySlot_ = -1;
    throw;
  }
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

bool OutputFile::RenameOntoTarget(bool exchange) {
  if (kind_ != Kind::temporary) return false;
  if (exchange && targetExisted_) {
    if (renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) ==
        0) {
      // The temporary's name (still registered) holds the old file now.
      exchanged_ = true;
      return true;
    }
    // A file system without exchanges: a plain rename, not undone.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
      Fail("cannot be written: " + SystemErrorText(errno));
    }
  }
  if (std::rename(temporaryPath_.c_str(), target_.c_str()) != 0) {
    Fail("cannot be written: " + SystemErrorText(errno));
  }
  committed_ = true;
  ForgetTemporaryFile(temporarySlot_);
  temporarySlot_ = -1;
  return false;
}

void OutputFile::Restore() {
  if (exchanged_) {
    renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE);
    exchanged_ = false;  // the temporary holds the new data again: removed with it
  } else if (committed_ && !targetExisted_) {
    unlink(target_.c_str());
  }
}

void OutputFile::Settle() {
  if (!exchanged_) return;
  unlink(temporaryPath_.c_str());
  exchanged_ = false;
  committed_ = true;
  ForgetTemporaryFile(temporarySlot_);
  temporarySlot_ = -1;
}

void OutputFile::SyncFolder() const {
  if (kind_ != Kind::temporary) return;
  const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) Fail("was written, but its folder cannot be synced: " + SystemErrorText(errno));
  const bool synced = fsync(folder) == 0 || errno == EINVAL || errno == EROFS;
  const int savedError = errno;
  close(folder);
  if (!synced) Fail("was written, but its folder cannot be synced: " + SystemErrorText(savedError));
}

void OutputFile::Commit() {
  Finish();
  RenameOntoTarget(false);
  committed_ = true;
  SyncFolder();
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
  // A terminating signal waits until the set is complete or put back.
  const SignalsHeld held;
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    try {
      outputs[k]->RenameOntoTarget(true);
    } catch (const OutputError& error) {
      bool lost = false;  // a replaced file that cannot be put back
      for (std::size_t done = k; done-- > 0;) {
        OutputFile& output = *outputs[done];
        lost = lost || (output.targetExisted_ && !output.exchanged_);
        output.Restore();
      }
      throw OutputError(std::string(error.what()) +
                        (lost ? " (files of the set that existed before were already replaced; "
                                "the new ones were removed)"
                              : " (none of the set's files was written)"));
    }
  }
  for (auto& output : outputs) output->Settle();
  for (auto& output : outputs) output->SyncFolder();
}

}  // namespace tarnel_app
