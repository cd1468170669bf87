// SPDX-License-Identifier: MIT
#include "synth/synth_dataset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "common/errors.h"
#include "io/frame_io.h"
#include "io/atomic_file.h"
#include "io/temporary_files.h"
#include "synth/synth_random.h"

namespace tarnel_app {
namespace {

namespace fs = std::filesystem;

// Plans a labelled set of synthetic pairs and writes it so that the destination gets its name when
// the frames are complete. PlanDataset fixes kinds, seeds and paths without touching the disk;
// WriteDataset checks the destination and the free space, fills a temporary folder beside it from
// several threads, syncs, and renames. Failures travel as OutputError with the user's path, and
// the temporary folder is removed before they leave. The signal flag here is shared by the
// handler, the workers and WriteDataset, which polls it once the workers have joined.
volatile std::sig_atomic_t gSignal = 0;

// Does no more than store to a sig_atomic_t, as little else is allowed inside a signal handler.
extern "C" void NoteSignal(int signal) { gSignal = signal; }

// While the set is written, an interrupt or termination only asks the
// workers to stop, so that the temporary folder can be removed; the signal is
// raised again after, with the handling it had before.
class InterruptGuard {
 public:
  InterruptGuard() {
    gSignal = 0;
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal cuts short are restarted where the system supports it, so frame
    // writing is not disturbed.
    action.sa_flags = SA_RESTART;
    // A signal ignored (as in a background job) stays ignored.
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      // Reads the current handling without changing it; Restore needs it for ignored signals too.
      sigaction(kSignals[i], nullptr, &saved_[i]);
      if (saved_[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &action, nullptr);
    }
  }
  // Covers exits by exception and the normal end: a signal that came too late to stop the set is
  // delivered here, after the rename.
  ~InterruptGuard() { Restore(); }
  // A copy would carry its own restored_ flag and put the handlers back a second time.
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  static bool Interrupted() { return gSignal != 0; }
  // Puts the previous handlers back and delivers a signal that came meanwhile.
  void Restore() {
    // WriteDataset may call this before the destructor does; the second call must not raise the
    // signal again.
    if (restored_) return;
    restored_ = true;
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
    // Must follow the loop above, or the signal would reach NoteSignal again. Under the default
    // action the process ends here, so clean-up has to be done before.
    if (gSignal != 0) std::raise(gSignal);
  }

 private:
  static constexpr auto kSignals = kTerminatingSignals;
  std::array<struct sigaction, kSignals.size()> saved_{};
  bool restored_ = false;
};

// Pads with zeros to the width of the largest number, at least four, so names sort in number
// order: 7 of 250 gives 0007, 7 of 12000 gives 00007. The inner min keeps the unsigned subtraction
// from wrapping.
std::string NumberText(int32_t number, int32_t pairs) {
  const std::size_t digits = std::max<std::size_t>(4, std::to_string(pairs).size());
  std::string text = std::to_string(number);
  return std::string(digits - std::min(digits, text.size()), '0') + text;
}

// Writes a new file in the temporary folder; shown is the path the user will see.
void WriteNewFile(const fs::path& path, const std::string& shown, const uint8_t* bytes,
                  std::size_t size) {
  // O_EXCL makes an existing file an error instead of overwriting it; the umask narrows 0666.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw OutputError(FileMessage(shown, "cannot be written: " + SystemErrorText(errno)));
  std::size_t done = 0;
  while (done < size) {
    // write may take fewer bytes than asked, so the loop goes on from done.
    const ssize_t written = write(fd, bytes + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A return of zero sets no errno, so EIO stands in; errno is saved before close can change
      // it.
      const int error = written < 0 ? errno : EIO;
      close(fd);
      throw OutputError(FileMessage(shown, "cannot be written: " + SystemErrorText(error)));
    }
    done += static_cast<std::size_t>(written);
  }
  // Some file systems report a failed write as late as close.
  if (close(fd) != 0) {
    throw OutputError(FileMessage(shown, "cannot be written: " + SystemErrorText(errno)));
  }
}

void WriteFrameFile(const fs::path& path, const std::string& shown, const Frame& frame,
                    FileFormat format) {
  // Raw pixels go out straight from the frame, without an encoded copy in memory.
  if (format == FileFormat::raw) {
    WriteNewFile(path, shown, frame.pixels.data(), frame.pixels.size());
    return;
  }
  const std::string bytes = EncodeFrame(frame, format);
  WriteNewFile(path, shown, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Filled by CheckDestination before anything is written; owner and group have meaning when
// replaced is true.
struct Destination {
  fs::path folder;  // where the set goes, a link followed
  fs::path parent;
  mode_t mode = 0;  // of the new folder
  bool replaced = false;  // an empty folder is there: its owner is kept
  uid_t owner = 0;
  gid_t group = 0;
};

// The umask can be read here by setting it and putting it back. It belongs to the whole process,
// so this runs before the workers start. A mask of 022 gives 0755.
mode_t DefaultFolderMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0777 & ~mask);
}

Destination CheckDestination(const std::string& shown) {
  fs::path folder = fs::path(shown).lexically_normal();
  // A trailing slash leaves an empty file name: "out/" becomes "out", so that the link check sees
  // the link itself and the temporary folder gets a proper name.
  if (folder.has_filename() == false && folder.has_parent_path()) folder = folder.parent_path();
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(folder, error))) {
    if (!MayFollowLink(folder.string())) {
      throw OutputError(FileMessage(
          shown, "is a symbolic link of another user in a folder that is sticky and writable by "
                 "all; it is not followed"));
    }
    // The rename then replaces the folder the link points to, and the link stays.
    folder = fs::canonical(folder, error);
    if (error) throw OutputError(FileMessage(shown, "is a link to nothing"));
  }
  Destination destination{folder, folder.parent_path(), DefaultFolderMode()};
  // A bare name such as "set" has no parent path; it lies in the current folder.
  if (destination.parent.empty()) destination.parent = ".";
  const fs::file_status status = fs::status(folder, error);
  if (fs::exists(status)) {
    if (!fs::is_directory(status))
      throw OutputError(FileMessage(shown, "exists and is not a folder"));
    // A folder that cannot be read counts as not empty.
    if (!fs::is_empty(folder, error) || error) {
      throw OutputError(FileMessage(
          shown, "exists and is not empty (synth --dataset writes only a new or empty folder)"));
    }
    // Replaced only as the caller could write into it, and with its owner.
    struct stat info {};
    // A rename needs write permission on the parent, not on the folder replaced, so that one is
    // tested here, with the effective user.
    if (stat(folder.c_str(), &info) != 0 || faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) {
      throw OutputError(FileMessage(shown, "cannot be replaced: " + SystemErrorText(errno)));
    }
    destination.mode = info.st_mode & 07777;
    destination.owner = info.st_uid;
    destination.group = info.st_gid;
    destination.replaced = true;
  } else if (!fs::is_directory(destination.parent, error)) {
    throw OutputError(
        FileMessage(shown, "its folder " + destination.parent.string() + " does not exist"));
  }
  return destination;
}

// If the free space cannot be found out, writing goes ahead and a full disk shows up as a failed
// write. The message rounds down to whole megabytes.
void CheckRoom(const Destination& destination, const std::string& shown, uint64_t bytes) {
  std::error_code error;
  const fs::space_info space = fs::space(destination.parent, error);
  if (error || space.available >= bytes) return;
  constexpr uint64_t kMegabyte = 1000000;
  throw OutputError(
      FileMessage(shown, "no room: the set needs " + std::to_string(bytes / kMegabyte) + " MB, " +
                             std::to_string(space.available / kMegabyte) + " MB are free"));
}

// One syncfs flushes the files and subfolders together, instead of an fsync for each frame.
bool SyncFileSystemOf(const fs::path& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool synced = syncfs(descriptor) == 0;
  close(descriptor);
  return synced;
}

bool SyncFolder(const fs::path& folder) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  // EINVAL and EROFS count as success, since some file systems cannot sync a folder.
  const bool synced = fsync(descriptor) == 0 || errno == EINVAL || errno == EROFS;
  // The caller builds its message from errno, which close could change.
  const int savedError = errno;
  close(descriptor);
  errno = savedError;
  return synced;
}

// Lies beside the destination because rename does not work across file systems. mkdtemp fills in
// the X characters in place and creates the folder with mode 0700, so it stays private until
// WriteDataset sets the final mode.
fs::path MakeTemporaryFolder(const Destination& destination, const std::string& shown) {
  std::string pattern =
      (destination.parent / ("." + destination.folder.filename().string() + ".tmp-XXXXXX"))
          .string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw OutputError(FileMessage(shown, "cannot be written: " + SystemErrorText(errno)));
  }
  return pattern;
}

// Writes every pair into folder with a few threads; the first failure stops
// the others and is thrown.
void WritePairs(const DatasetRequest& request, const std::vector<DatasetPair>& pairs,
                const fs::path& folder) {
  // Hands out indices: each increment gives a different one, so no two threads write the same
  // pair.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex failureLock;
  std::string failure;
  const auto work = [&] {
    // Tested between pairs, so a pair already begun is finished. An interrupt ends the loop
    // without an exception; the caller must check for it.
    while (!stop && !InterruptGuard::Interrupted()) {
      const std::size_t i = next++;
      if (i >= pairs.size()) return;
      const DatasetPair& planned = pairs[i];
      try {
        SynthRequest synth;
        synth.kind = planned.kind;
        synth.species = planned.species;
        synth.seed = planned.seed;
        synth.centre = request.centre;
        synth.size = request.size;
        const SynthPair pair = SynthesizePair(synth);
        // Messages name the user's folder, not the temporary one being written.
        const fs::path shown(request.folder);
        WriteFrameFile(folder / planned.reference, (shown / planned.reference).string(),
                       pair.reference, request.format);
        WriteFrameFile(folder / planned.probe, (shown / planned.probe).string(), pair.probe,
                       request.format);
      } catch (const std::exception& error) {
        // An exception leaving a thread's function would end the process, so its text is kept here
        // and thrown after the join.
        const std::lock_guard<std::mutex> lock(failureLock);
        if (failure.empty()) failure = error.what();
        stop = true;
      }
    }
  };
  // hardware_concurrency may return 0 when the count is unknown; at least one job is kept.
  unsigned jobs =
      request.jobs != 0 ? request.jobs : std::max(1u, std::thread::hardware_concurrency());
  jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, pairs.size()));
  std::vector<std::thread> workers;
  // Starts at 1 because the calling thread works too: four jobs start three threads. With no
  // pairs, none start and work returns at once.
  for (unsigned k = 1; k < jobs; ++k) workers.emplace_back(work);
  work();
  // The workers use this function's locals by reference, so they must end first; after that
  // failure is read without the lock.
  for (std::thread& worker : workers) worker.join();
  if (!failure.empty()) throw OutputError(failure);
}

// Runs before the workers, which expect the subfolders to exist. Pairs share subfolders, and
// creating an existing one is no error.
void MakeSubfolders(const std::vector<DatasetPair>& pairs, const fs::path& folder,
                    const std::string& shown) {
  for (const DatasetPair& pair : pairs) {
    std::error_code error;
    fs::create_directories(folder / fs::path(pair.reference).parent_path(), error);
    if (error) throw OutputError(FileMessage(shown, "cannot be written: " + error.message()));
  }
}

}  // namespace

std::vector<DatasetPair> PlanDataset(const DatasetRequest& request) {
  std::vector<SynthSpecies> species = request.species;
  if (species.empty()) species.assign(std::begin(kAllSpecies), std::end(kAllSpecies));
  // Halves round away from zero: 5 pairs at 0.5 give 2.5, so 3 live and 2 fakes.
  const auto live = static_cast<int32_t>(std::llround(request.pairs * request.liveFraction));
  const std::string extension = FileFormatExtension(request.format);
  std::vector<DatasetPair> pairs;
  for (int32_t number = 1; number <= request.pairs; ++number) {
    DatasetPair pair;
    pair.number = number;
    pair.kind = number <= live ? SynthKind::live : SynthKind::fake;
    std::string subfolder = "live";
    if (pair.kind == SynthKind::fake) {
      // Counts fakes from 0 and wraps round the list: with 3 live pairs, number 4 takes the first
      // species and number 5 the second.
      pair.species = species[static_cast<std::size_t>(number - live - 1) % species.size()];
      subfolder = std::string("fake/") + SynthSpeciesName(pair.species);
    }
    // 31 bits, so that the seed is easy to type and to pass to synth --seed.
    pair.seed = synth::Hash(request.seed, 0x5E75E7, static_cast<uint64_t>(number)) >> 33;
    const std::string stem = subfolder + "/" + NumberText(number, request.pairs);
    pair.reference = stem + "-reference" + extension;
    pair.probe = stem + "-probe" + extension;
    pairs.push_back(pair);
  }
  return pairs;
}

// Two frames per pair, one byte per pixel: 100 pairs of 800 by 600 take 96000000 bytes. The casts
// come first so that the product is formed in 64 bits.
uint64_t DatasetBytes(const DatasetRequest& request) {
  return static_cast<uint64_t>(request.pairs) * 2u * static_cast<uint64_t>(request.size.width) *
         static_cast<uint64_t>(request.size.height);
}

void WriteDataset(const DatasetRequest& request, const std::vector<DatasetPair>& pairs) {
  const std::string& shown = request.folder;
  const Destination destination = CheckDestination(shown);
  // The size of PNG files is not known before encoding, so 0 is passed and the check passes.
  CheckRoom(destination, shown, request.format == FileFormat::png ? 0 : DatasetBytes(request));
  // Set up before the temporary folder exists, so an interrupt cannot end the run between its
  // creation and its removal.
  InterruptGuard guard;
  const fs::path temporary = MakeTemporaryFolder(destination, shown);
  const auto removeTemporary = [&] {
    // A failed removal is ignored so that the first problem is the one reported.
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
  };
  try {
    MakeSubfolders(pairs, temporary, shown);
    WritePairs(request, pairs, temporary);
  } catch (...) {
    removeTemporary();
    throw;
  }
  // Workers stopped by a signal return normally, perhaps with pairs unwritten, so this test must
  // come before the rename.
  if (InterruptGuard::Interrupted()) {
    removeTemporary();
    guard.Restore();  // raises the signal
    // Reached when the restored handling lets the process go on after the signal.
    throw OutputError(FileMessage(shown, "interrupted"));
  }
  struct stat made {};
  // The new folder belongs to the caller, so chown is tried just when the replaced folder had
  // another owner or group.
  if (destination.replaced && stat(temporary.c_str(), &made) == 0 &&
      (made.st_uid != destination.owner || made.st_gid != destination.group) &&
      chown(temporary.c_str(), destination.owner, destination.group) != 0) {
    const int error = errno;
    removeTemporary();
    throw OutputError(FileMessage(shown, "belongs to another user or group, which the new folder "
                                         "could not keep (" + SystemErrorText(error) + ")"));
  }
  // The frames on disk before the set takes its name; the name after.
  if (!SyncFileSystemOf(temporary) || chmod(temporary.c_str(), destination.mode) != 0 ||
      std::rename(temporary.c_str(), destination.folder.c_str()) != 0) {
    // Saved before the removal, which can change errno.
    const int error = errno;
    removeTemporary();
    throw OutputError(FileMessage(shown, "cannot be written: " + SystemErrorText(error)));
  }
  // Makes the rename itself last through a power loss. The set already has its name here, so a
  // failure is reported without removing it.
  if (!SyncFolder(destination.parent)) {
    throw OutputError(FileMessage(shown, "was written, but its folder cannot be synced: " +
                                             SystemErrorText(errno)));
  }
}

}  // namespace tarnel_app
