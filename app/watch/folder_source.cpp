// SPDX-License-Identifier: MIT
// A folder through inotify: a file counts when it is closed after writing
// (IN_CLOSE_WRITE) or renamed into the folder (IN_MOVED_TO), never while it
// is being written.  Subfolders, hidden files and names without a frame
// extension are passed over, as a batch over the folder passes them over.
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/errors.h"
#include "common/messages.h"
#include "watch/watch_pairing.h"
#include "watch/watch_source.h"

namespace tarnel_app {
namespace {

namespace fs = std::filesystem;

// Turns a directory into a sequence of frame pairs handed to a callback, and chooses between this
// and the stream source. The constructor sets the watch and then lists the files already there, so
// Run can replay that list before it waits for events. Run polls the inotify descriptor beside a
// stop descriptor; file names from the events pass through Handle and Arrive into the pairing, and
// the pairs it returns go out through Give. However the loop ends, the pairing is finished and its
// leftovers are delivered. Constructor errors throw, while failures that end the loop are
// delivered as failed items.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

class FolderSource : public FrameSource {
 public:
  explicit FolderSource(const WatchOptions& options)
      : options_(options),
        inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        pairing_(options.input.roles, options.maxWaiting) {
    if (inotify_.get() < 0) {
      throw InputError(FileMessage(
          options.source, std::string("cannot watch the folder: ") + std::strerror(errno)));
    }
    // IN_ONLYDIR makes the call fail when the path is not a directory. Throwing here still closes
    // the inotify descriptor, because inotify_ is already a constructed member.
    if (inotify_add_watch(inotify_.get(), options.source.c_str(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
      throw InputError(FileMessage(
          options.source, std::string("cannot watch the folder: ") + std::strerror(errno)));
    }
    // Listed after the watch is set, so that no file closed in between is
    // missed (one may come twice; the pairing takes the second as the same).
    if (options.existing) existing_ = ExistingFrames();
  }

  // Blocks until a stop, a failed watch or the loss of the folder; pairs are delivered from the
  // calling thread, one after another.
  void Run(int stopDescriptor, const PairDelivery& deliver) override {
    for (const std::string& path : existing_) Arrive(path, deliver);
    existing_.clear();
    alignas(inotify_event) std::array<char, 16384> events{};
    for (;;) {
      std::array<pollfd, 2> watched{{{inotify_.get(), POLLIN, 0}, {stopDescriptor, POLLIN, 0}}};
      if (poll(watched.data(), watched.size(), -1) < 0) {
        if (errno == EINTR) continue;
        Fail("cannot wait for the folder's events", deliver);
        break;
      }
      // Any event on the stop descriptor counts, a hang-up included.
      const bool stopping = watched[1].revents != 0;
      // Asked to stop, the events already queued still count: every file
      // closed before the stop is paired.
      if (!ReadEvents(events.data(), events.size(), deliver, stopping) || stopping) break;
    }
    for (const FramePair& pair : pairing_.Finish()) Give(pair, deliver);
  }

 private:
  std::vector<std::string> ExistingFrames() const {
    std::vector<std::string> names;
    std::error_code error;
    // If the folder cannot be opened, the iterator equals the end one, so the loop is skipped and
    // the error is checked after it.
    for (const fs::directory_entry& entry : fs::directory_iterator(options_.source, error)) {
      const std::string name = entry.path().filename().string();
      std::error_code kind;
      // The error_code overload yields false instead of throwing, so a file that vanishes during
      // the listing is passed over.
      if (IsFolderFrameName(name) && entry.is_regular_file(kind)) names.push_back(name);
    }
    if (error) {
      throw InputError(FileMessage(options_.source, "cannot read the folder: " + error.message()));
    }
    // Directory order is unspecified, so the names are sorted before they reach the pairing.
    std::sort(names.begin(), names.end(), NaturalLess);
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(PathOf(name));
    return paths;
  }

  // Listed and watched files both get their path here, so the same file has the same string on
  // both ways in.
  std::string PathOf(const std::string& name) const {
    return (fs::path(options_.source) / name).string();
  }

  // Reads what events are there (all of them when draining); false when the
  // watch cannot go on.
  bool ReadEvents(char* buffer, std::size_t size, const PairDelivery& deliver, bool draining) {
    do {
      const ssize_t length = read(inotify_.get(), buffer, size);
      if (length < 0) {
        if (errno == EINTR) continue;
        // The descriptor is non-blocking, so EAGAIN means the queue is empty; this is how draining
        // ends.
        if (errno == EAGAIN) return true;
        Fail("cannot read the folder's events", deliver);
        return false;
      }
      if (!Handle(buffer, static_cast<std::size_t>(length), deliver)) return false;
    } while (draining);
    return true;
  }

  // False when the folder itself is gone.
  bool Handle(const char* data, std::size_t length, const PairDelivery& deliver) {
    for (std::size_t offset = 0; offset + sizeof(inotify_event) <= length;) {
      inotify_event event;
      // The header is copied out, so reading it does not depend on the alignment of the record in
      // the buffer.
      std::memcpy(&event, data + offset, sizeof event);
      const char* name = data + offset + sizeof(inotify_event);
      // event.len counts the name with its NUL padding. A five-letter name padded to 16 bytes
      // after a 16-byte header puts the next record 32 bytes on.
      offset += sizeof(inotify_event) + event.len;
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        WriteMessage(FileMessage(options_.source,
                                 "the kernel's event queue overflowed: frames closed in the "
                                 "meantime were missed"));
        continue;
      }
      // The kernel reports IN_IGNORED and IN_UNMOUNT without their being in the watch mask, so a
      // lost folder is noticed although the mask asks for file events.
      if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) != 0) {
        Fail("the folder was removed or unmounted", deliver);
        return false;
      }
      // An event without a name concerns the folder itself, not a file in it.
      if ((event.mask & IN_ISDIR) != 0 || event.len == 0) continue;
      const std::string fileName(name, strnlen(name, event.len));
      if (IsFolderFrameName(fileName)) Arrive(PathOf(fileName), deliver);
    }
    return true;
  }

  void Arrive(const std::string& path, const PairDelivery& deliver) {
    for (const FramePair& pair : pairing_.Arrive(path)) Give(pair, deliver);
  }

  void Give(const FramePair& pair, const PairDelivery& deliver) const {
    ArrivedPair arrived;
    arrived.item = ArrivedItem(pair.reference, pair.probe, pair.error, options_.input);
    deliver(std::move(arrived));
  }

  // errno is added just for problems that begin with "cannot", which come straight after a failed
  // call; for a removed folder it would be unrelated. Call this before anything else can change
  // errno.
  void Fail(const std::string& problem, const PairDelivery& deliver) const {
    ArrivedPair arrived;
    const std::string detail = errno != 0 && problem.rfind("cannot", 0) == 0
                                   ? problem + ": " + std::strerror(errno)
                                   : problem;
    arrived.item = ArrivedItem("", "", FileMessage(options_.source, detail), options_.input);
    deliver(std::move(arrived));
  }

  WatchOptions options_;
  Descriptor inotify_;
  LivePairing pairing_;
  std::vector<std::string> existing_;
};

}  // namespace

std::unique_ptr<FrameSource> OpenFolderSource(const WatchOptions& options) {
  return std::make_unique<FolderSource>(options);
}

// Shared by both sources, so that each item carries the label and species of the options, failed
// ones included.
BatchItem ArrivedItem(std::string reference, std::string probe, std::string error,
                      const BatchInputOptions& options) {
  BatchItem item;
  item.reference = std::move(reference);
  item.probe = std::move(probe);
  item.inputError = std::move(error);
  item.label = options.label;
  item.species = options.species;
  return item;
}

// A path that does not exist also goes to the stream source, whose own stat then reports the
// error. stat follows links, so a link to a folder is watched as a folder; a folder named "-" has
// to be given as "./-".
std::unique_ptr<FrameSource> OpenFrameSource(const WatchOptions& options) {
  struct stat status {};
  if (options.source != "-" && stat(options.source.c_str(), &status) == 0 &&
      S_ISDIR(status.st_mode)) {
    return OpenFolderSource(options);
  }
  return OpenStreamSource(options);
}

}  // namespace tarnel_app
