// SPDX-License-Identifier: MIT
#include "io/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "common/errors.h"
#include "io/atomic_file.h"

namespace tarnel_app {
namespace {

// ReadFrameFileInto sends "-" to ReadStandardInput and any other path through OpenRegularFile.
// Both fill the caller's buffer through ReadKnownSize when the size is known beforehand;
// ReadStream serves pipes and other input without a size. Failures found here are thrown as
// InputError. This flag is shared by the whole process, so a second read of "-" is refused
// whichever thread asks.
std::atomic<bool> standardInputTaken{false};

// Owns a descriptor and closes it when the scope ends, also when an exception ends it. A negative
// value means that nothing is owned.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FileDescriptor() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return descriptor_; }
  // Hands the descriptor to the caller, who must close it; the -1 left behind keeps the destructor
  // from closing it too.
  int release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
  }

 private:
  int descriptor_;
};

std::string LimitText() { return std::to_string(kMaxFrameFileBytes) + " bytes"; }

std::string NotRegularText(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory, not a frame";
  const std::string kind = std::string("is ") + NodeKindName(mode) + ", not a regular file";
  // A FIFO gets the hint because ReadStandardInput does accept pipes, through ReadStream.
  return S_ISFIFO(mode) ? kind + " (give it as standard input, -)" : kind;
}
// Reads until the end, refusing before the buffer would pass the limit.
void ReadStream(int descriptor, const std::string& name, PixelBuffer& bytes) {
  // Clearing keeps the capacity, so a reused buffer need not grow again.
  bytes.clear();
  uint8_t chunk[65536];
  for (;;) {
    const ssize_t count = read(descriptor, chunk, sizeof chunk);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw InputError(FileMessage(name, "cannot read: " + SystemErrorText(errno)));
    }
    if (count == 0) return;
    // Checked before the insert: exactly 2^28 bytes still pass, one more is refused.
    if (bytes.size() + static_cast<std::size_t>(count) > kMaxFrameFileBytes) {
      throw InputError(FileMessage(name, "more than " + LimitText() + ", the limit for a frame"));
    }
    bytes.insert(bytes.end(), chunk, chunk + count);
  }
}

// Reads a regular file of known size straight into the buffer, sized to it
// (a buffer of that size already is reused as it is).
void ReadKnownSize(int descriptor, uint64_t size, const std::string& name, PixelBuffer& bytes) {
  // Must come before the resize, or a huge file would cost its whole size in memory before being
  // refused.
  if (size > kMaxFrameFileBytes) {
    throw InputError(FileMessage(name, "file of " + std::to_string(size) +
                                           " bytes exceeds the limit of " + LimitText() +
                                           " for a frame"));
  }
  bytes.resize(static_cast<std::size_t>(size));
  std::size_t filled = 0;
  // One read may return less than asked, hence the loop. A file of size 0 skips it and leaves an
  // empty buffer.
  while (filled < bytes.size()) {
    const ssize_t count = read(descriptor, bytes.data() + filled, bytes.size() - filled);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw InputError(FileMessage(name, "cannot read: " + SystemErrorText(errno)));
    }
    if (count == 0) break;  // shortened while being read: take what is there
    filled += static_cast<std::size_t>(count);
  }
  // If 100 bytes were announced and 60 arrived, the buffer ends at 60; otherwise zeros or bytes of
  // the previous frame would pass for file content.
  bytes.resize(filled);
}

void ReadStandardInput(PixelBuffer& bytes) {
  const std::string name = InputDisplayName(kStandardStreamName);
  // Testing and setting are one step, so of two threads asking at once one gets through. The flag
  // stays set even if the read then fails.
  if (standardInputTaken.exchange(true)) {
    throw InputError(FileMessage(name, "already read for another frame"));
  }
  struct stat status {};
  if (fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) {
    const off_t offset = lseek(STDIN_FILENO, 0, SEEK_CUR);
    // Standard input redirected from a file may already be partly consumed: with size 1000 and
    // offset 200, 800 bytes are left to read. An offset that is unknown or past the end falls
    // through to ReadStream.
    if (offset >= 0 && status.st_size >= offset) {
      ReadKnownSize(STDIN_FILENO, static_cast<uint64_t>(status.st_size - offset), name, bytes);
      return;
    }
  }
  ReadStream(STDIN_FILENO, name, bytes);
}

}  // namespace

std::string InputDisplayName(const std::string& path) {
  return path == kStandardStreamName ? "standard input" : path;
}

PixelBuffer ReadFrameFile(const std::string& path) {
  PixelBuffer bytes;
  ReadFrameFileInto(path, bytes);
  return bytes;
}

void ReadFrameFileInto(const std::string& path, PixelBuffer& bytes) {
  if (path == kStandardStreamName) {
    ReadStandardInput(bytes);
    return;
  }
  const FileDescriptor file(OpenRegularFile(path));
  struct stat status {};
  if (fstat(file.get(), &status) != 0) {
    throw InputError(FileMessage(path, "cannot read: " + SystemErrorText(errno)));
  }
  ReadKnownSize(file.get(), static_cast<uint64_t>(status.st_size), path, bytes);
}

int OpenRegularFile(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO with no writer would wait forever.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    // Saved first, because the stat call below may overwrite errno.
    const int openError = errno;
    struct stat status {};
    // Opening a socket, for one, fails with ENXIO; looking at the node lets the message name its
    // kind instead of the bare system error.
    if (openError == ENXIO && stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      throw InputError(FileMessage(path, NotRegularText(status.st_mode)));
    }
    throw InputError(FileMessage(path, "cannot open: " + SystemErrorText(openError)));
  }
  // Owned from here on, so the throws below close it.
  FileDescriptor file(descriptor);
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    throw InputError(FileMessage(path, "cannot read: " + SystemErrorText(errno)));
  }
  // The type is taken from the open descriptor, so it is that of the very file that will be read,
  // even if the path has changed meanwhile.
  if (!S_ISREG(status.st_mode)) throw InputError(FileMessage(path, NotRegularText(status.st_mode)));
  const int flags = fcntl(descriptor, F_GETFL);
  // Non-blocking mode was needed for the open alone. A failed F_GETFL gives -1, which must not be
  // written back as flags.
  if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  return file.release();
}

}  // namespace tarnel_app
