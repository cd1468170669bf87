// SPDX-License-Identifier: MIT
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "errors.h"

namespace tarnel_tool {
namespace {

mode_t CurrentUmask() {
  // umask() can only be read by setting it, so the mask is swapped for 0 and put back at once. It
  // belongs to the whole process, hence the second call.
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

AtomicFile::AtomicFile(std::string targetPath) : targetPath_(std::move(targetPath)) {
  const std::filesystem::path target(targetPath_);
  // Catches an empty path and one ending in a slash, such as "out/".
  if (target.filename().empty()) Fail("is not a file name");
  std::error_code error;
  if (std::filesystem::is_directory(target, error)) Fail("is a directory");
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  // For "out/a.csv" this gives "out/.a.csv.tmp-XXXXXX". Sharing the folder matters because
  // rename() cannot cross file systems.
  std::string pattern = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  // mkstemp overwrites the X's in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int descriptor = mkstemp(name.data());
  if (descriptor < 0) Fail("cannot be written: " + SystemErrorText(errno));
  temporaryPath_ = name.data();
  // mkstemp makes the file private; give it the permissions a plain create would.
  fchmod(descriptor, static_cast<mode_t>(0666) & ~CurrentUmask());
  stream_ = fdopen(descriptor, "wb");
  if (stream_ == nullptr) {
    // close() and unlink() may change errno, so it is saved first. The cleanup is done here
    // because a constructor that throws gets no destructor call.
    const int savedError = errno;
    close(descriptor);
    unlink(temporaryPath_.c_str());
    Fail("cannot be written: " + SystemErrorText(savedError));
  }
}

AtomicFile::~AtomicFile() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (!committed_ && !temporaryPath_.empty()) unlink(temporaryPath_.c_str());
}

void AtomicFile::Write(std::span<const uint8_t> bytes) {
  // An empty span may carry a null data pointer, which fwrite should not be given.
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
    Fail("cannot be written: " + SystemErrorText(errno));
  }
}

void AtomicFile::Write(const std::string& text) {
  Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void AtomicFile::Commit() {
  std::FILE* stream = stream_;
  // Cleared first, so that the destructor does not close the stream a second time if a step below
  // throws.
  stream_ = nullptr;
  // The data must reach the disk before the rename, or a crash could leave the target name on an
  // incomplete file.
  if (std::fflush(stream) != 0 || fsync(fileno(stream)) != 0) {
    const int savedError = errno;
    std::fclose(stream);
    Fail("cannot be written: " + SystemErrorText(savedError));
  }
  if (std::fclose(stream) != 0) Fail("cannot be written: " + SystemErrorText(errno));
  if (std::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
    Fail("cannot be written: " + SystemErrorText(errno));
  }
  // Set last: after any earlier failure the destructor still removes the temporary file.
  committed_ = true;
}

void AtomicFile::Fail(const std::string& problem) {
  throw InputError(FileMessage(targetPath_, problem));
}

void WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
  AtomicFile file(path);
  file.Write(bytes);
  file.Commit();
}

void WriteFileAtomically(const std::string& path, const std::string& text) {
  AtomicFile file(path);
  file.Write(text);
  file.Commit();
}

}  // namespace tarnel_tool
