// SPDX-License-Identifier: MIT
// A byte stream of frames: standard input ("-"), a FIFO (opened for reading
// only; its writer's close ends the watch) or a Unix stream socket (the
// watch connects to it).  Raw frames come back to back, reference then
// probe; with headers each frame says its size, role and name
// (docs/watch.md).  A frame that is cut short or a header that is not one
// is one failed pair; the stream goes on at the next header.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <vector>

#include "common/errors.h"
#include "io/input_file.h"
#include "watch/watch_source.h"

namespace tarnel_app {
namespace {

// Cuts a byte stream into frames and hands them on in pairs, with the pixels in memory. OpenStream
// yields the descriptor; Run wraps it in a ByteStream, settles the framing and enters RunRaw or
// RunFramed until the stream ends, fails or is stopped. Both loops first ask Need for enough
// bytes, then look at Data, then consume with Take or Drop. A reference is parked in waiting_
// until a probe arrives, and GivePair sends the two off together. Problems met while reading are
// delivered as items with an error text, not thrown.
constexpr std::string_view kHeaderMagic = "TFRAME ";
// Counted from the first byte of the magic and including the line end, so the newline must be
// among the first 512 bytes. It bounds how much is buffered in search of a line end when the input
// is not a header.
constexpr std::size_t kMaxHeaderBytes = 512;
constexpr std::size_t kReadChunk = 1 << 16;

// Reads errno at the moment of the call, so nothing that may change errno can come between the
// failing call and this.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// The caller owns the returned descriptor, except for standard input, which the destructor of
// StreamSource leaves open.
int OpenStream(const std::string& source) {
  if (source == "-") return STDIN_FILENO;
  struct stat status {};
  if (stat(source.c_str(), &status) != 0) {
    throw InputError(FileMessage(source, SystemError("cannot watch it")));
  }
  if (S_ISFIFO(status.st_mode)) {
    // Without blocking: a FIFO with no writer yet waits in poll, not open.
    const int fd = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw InputError(FileMessage(source, SystemError("cannot open the FIFO")));
    return fd;
  }
  if (S_ISSOCK(status.st_mode)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating NUL: with a sun_path of 108 bytes, 107 characters
    // are the longest that fit. The copy below takes size() + 1 bytes and relies on this check.
    if (source.size() >= sizeof address.sun_path) {
      throw InputError(FileMessage(source, "the socket's path is too long"));
    }
    std::memcpy(address.sun_path, source.c_str(), source.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw InputError(FileMessage(source, SystemError("cannot make a socket")));
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      // The message is built before close, which may overwrite errno.
      const std::string message = SystemError("cannot connect to the socket");
      close(fd);
      throw InputError(FileMessage(source, message));
    }
    return fd;
  }
  throw InputError(
      FileMessage(source, "not a folder, a FIFO, a Unix socket or - (standard input)"));
}

// Bytes read ahead of the parser, never more than a frame and a chunk: the
// buffer holds them in [start_, end_) and only grows (it is not cleared
// byte by byte for each read).
class ByteStream {
 public:
  ByteStream(int fd, int stopDescriptor) : fd_(fd), stop_(stopDescriptor) {}

  // Any result but ok can leave fewer bytes than asked for in the buffer. After ended, callers
  // look at Size() to tell an end between frames from a frame cut short; after failed, Error()
  // holds the errno.
  enum class Fill { ok, ended, stopped, failed };

  // Until at least count bytes are buffered, or the stream ends or stops.
  Fill Need(std::size_t count) {
    while (Size() < count) {
      const Fill fill = ReadMore(count - Size());
      if (fill != Fill::ok) return fill;
    }
    return Fill::ok;
  }
  std::size_t Size() const { return end_ - start_; }
  // Valid until the next Need, which may move the bytes or reallocate the buffer.
  const uint8_t* Data() const { return buffer_.data() + start_; }
  // Only the start index moves; the bytes stay in place until ReadMore shifts the rest down.
  void Drop(std::size_t count) { start_ += std::min(count, Size()); }
  // Position in the whole stream, used in messages. Shifting the buffer by 100 bytes adds 100 to
  // consumed_ and takes 100 from start_, so the sum stays the same.
  uint64_t Offset() const { return consumed_ + start_; }
  int Error() const { return error_; }

 private:
  Fill ReadMore(std::size_t wanted) {
    // Moves the unread bytes to the front first, so dropped bytes free their room and the buffer
    // need not grow with the length of the stream. The ranges may overlap, hence memmove.
    if (start_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + start_, Size());
      consumed_ += start_;
      end_ -= start_;
      start_ = 0;
    }
    // Makes room for the missing part of a frame in one read, but for at least a chunk, so that
    // small requests such as a header do not cost one system call each.
    const std::size_t room = std::max(wanted, kReadChunk);
    if (buffer_.size() < end_ + room) buffer_.resize(end_ + room);
    for (;;) {
      std::array<pollfd, 2> watched{{{fd_, POLLIN, 0}, {stop_, POLLIN, 0}}};
      if (poll(watched.data(), watched.size(), -1) < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return Fill::failed;
      }
      // Checked before the data, so a stop takes effect even when the writer never pauses.
      if (watched[1].revents != 0) return Fill::stopped;
      const ssize_t got = read(fd_, buffer_.data() + end_, buffer_.size() - end_);
      if (got > 0) {
        end_ += static_cast<std::size_t>(got);
        return Fill::ok;
      }
      if (got == 0) return Fill::ended;
      // A descriptor without blocking can have nothing to read after poll returns; the loop then
      // waits again instead of failing.
      if (errno == EINTR || errno == EAGAIN) continue;
      error_ = errno;
      return Fill::failed;
    }
  }

  int fd_;
  int stop_;
  std::vector<uint8_t> buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  uint64_t consumed_ = 0;
  int error_ = 0;
};

struct Header {
  uint64_t size = 0;  // 1 ... kMaxFrameFileBytes (256 MiB), so a size_t on every target
  std::size_t Bytes() const { return static_cast<std::size_t>(size); }
  bool reference = false;
  std::string name;
};

// "TFRAME SIZE ROLE [NAME]" without its line end; nothing when malformed.
std::optional<Header> ParseHeader(std::string_view line) {
  // The caller must have checked that the line begins with the magic; it is cut off here unseen.
  line.remove_prefix(kHeaderMagic.size());
  Header header;
  const std::size_t sizeEnd = line.find(' ');
  const std::string_view size = line.substr(0, sizeEnd);
  // The number must fill its whole field: "12x" stops early and is refused, and so are a sign, an
  // empty field and a value too large for 64 bits. For "TFRAME 65536 probe left thumb" the size is
  // 65536, the role probe and the name "left thumb".
  const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), header.size);
  if (size.empty() || error != std::errc() || end != size.data() + size.size() ||
      header.size == 0 || header.size > kMaxFrameFileBytes || sizeEnd == std::string_view::npos) {
    return std::nullopt;
  }
  line.remove_prefix(sizeEnd + 1);
  const std::size_t roleEnd = line.find(' ');
  const std::string_view role = line.substr(0, roleEnd);
  if (role != "reference" && role != "probe") return std::nullopt;
  header.reference = role == "reference";
  // Everything after the role's space is the name, so it may contain spaces; without that space it
  // stays empty and FrameName makes one up.
  if (roleEnd != std::string_view::npos) header.name = std::string(line.substr(roleEnd + 1));
  if (std::any_of(header.name.begin(), header.name.end(), [](char c) { return c == '\0'; })) {
    return std::nullopt;
  }
  return header;
}

struct ArrivedFrame {
  std::string name;
  PixelBuffer bytes;
};

// Owns the descriptor, which is why copying is ruled out: two copies would close it twice.
class StreamSource : public FrameSource {
 public:
  explicit StreamSource(const WatchOptions& options)
      : options_(options), fd_(OpenStream(options.source)) {}
  ~StreamSource() override {
    if (fd_ != STDIN_FILENO) close(fd_);
  }
  StreamSource(const StreamSource&) = delete;
  StreamSource& operator=(const StreamSource&) = delete;

  void Run(int stopDescriptor, const PairDelivery& deliver) override {
    ByteStream stream(fd_, stopDescriptor);
    StreamFraming framing = options_.framing;
    if (framing == StreamFraming::automatic) {
      // Need does not consume, so the bytes looked at here are still there for the chosen loop. A
      // stream that ends before seven bytes falls through to raw, which reports a short frame, or
      // nothing if it was empty.
      const ByteStream::Fill fill = stream.Need(kHeaderMagic.size());
      if (fill == ByteStream::Fill::stopped) return;
      if (fill == ByteStream::Fill::failed) return Failed(stream, deliver);
      framing = StartsWithMagic(stream) ? StreamFraming::header : StreamFraming::raw;
    }
    if (framing == StreamFraming::raw) {
      RunRaw(stream, deliver);
    } else {
      RunFramed(stream, deliver);
    }
  }

 private:
  static bool StartsWithMagic(const ByteStream& stream) {
    return stream.Size() >= kHeaderMagic.size() &&
           std::memcmp(stream.Data(), kHeaderMagic.data(), kHeaderMagic.size()) == 0;
  }

  // Counts named frames too, so the number is the frame's place in the stream: if the first two
  // frames had names, an unnamed third one from standard input is "-#3".
  std::string FrameName(const std::string& given) {
    ++frames_;
    return given.empty() ? options_.source + "#" + std::to_string(frames_) : given;
  }

  void Give(std::string reference, std::string probe, std::string error,
            const PairDelivery& deliver) {
    ArrivedPair arrived;
    arrived.item =
        ArrivedItem(std::move(reference), std::move(probe), std::move(error), options_.input);
    deliver(std::move(arrived));
  }

  void Failed(const ByteStream& stream, const PairDelivery& deliver) {
    // SystemError reads errno, which may have changed since the read failed, so the stored value
    // is put back.
    errno = stream.Error();
    Give("", "", FileMessage(options_.source, SystemError("cannot read the stream")), deliver);
  }

  // Takes count buffered bytes as a frame.
  static PixelBuffer Take(ByteStream& stream, std::size_t count) {
    // The bytes are copied out because the next Need reuses the buffer. At least count bytes must
    // already be buffered.
    PixelBuffer bytes(stream.Data(), stream.Data() + count);
    stream.Drop(count);
    return bytes;
  }

  // The waiting reference and this probe.
  void GivePair(ArrivedFrame probe, const PairDelivery& deliver) {
    // Requires a waiting reference. Its name is used before its bytes are moved out, and the slot
    // is emptied before the delivery.
    ArrivedPair arrived;
    arrived.item = ArrivedItem(waiting_->name, probe.name, "", options_.input);
    arrived.inMemory = true;
    arrived.referenceBytes = std::move(waiting_->bytes);
    arrived.probeBytes = std::move(probe.bytes);
    waiting_.reset();
    deliver(std::move(arrived));
  }

  // Raw frames carry no role, so position decides: the first, third and fifth are references, and
  // each following one is the probe. The frame length is width times height, one byte per pixel.
  void RunRaw(ByteStream& stream, const PairDelivery& deliver) {
    const std::size_t frameBytes = static_cast<std::size_t>(options_.rawSize.width) *
                                   static_cast<std::size_t>(options_.rawSize.height);
    for (;;) {
      const ByteStream::Fill fill = stream.Need(frameBytes);
      if (fill == ByteStream::Fill::stopped) return;
      if (fill == ByteStream::Fill::failed) return Failed(stream, deliver);
      if (fill == ByteStream::Fill::ended) {
        // Leftover bytes are a cut frame. It takes the probe's place if a reference is waiting,
        // otherwise the reference's own place.
        if (stream.Size() > 0) {
          const std::string name = FrameName("");
          Give(waiting_ ? waiting_->name : "", waiting_ ? name : "",
               FileMessage(name, "short frame: the stream ended after " +
                                     std::to_string(stream.Size()) + " of " +
                                     std::to_string(frameBytes) + " bytes"),
               deliver);
        } else if (waiting_) {
          Give(waiting_->name, "", FileMessage(waiting_->name, "the stream ended before its probe"),
               deliver);
        }
        return;
      }
      ArrivedFrame frame{FrameName(""), Take(stream, frameBytes)};
      if (!waiting_) {
        waiting_ = std::move(frame);
      } else {
        GivePair(std::move(frame), deliver);
      }
    }
  }

  void RunFramed(ByteStream& stream, const PairDelivery& deliver) {
    for (;;) {
      // The header line: the magic, then up to its line end.
      ByteStream::Fill fill = stream.Need(kHeaderMagic.size());
      // Stays 0 when no line end was found, which the check below treats as a malformed header; an
      // empty line gives 0 as well.
      std::size_t lineEnd = 0;
      while (fill == ByteStream::Fill::ok) {
        const uint8_t* data = stream.Data();
        const uint8_t* end =
            std::find(data, data + std::min(stream.Size(), kMaxHeaderBytes), uint8_t{'\n'});
        if (end != data + std::min(stream.Size(), kMaxHeaderBytes)) {
          lineEnd = static_cast<std::size_t>(end - data);
          break;
        }
        if (stream.Size() >= kMaxHeaderBytes) break;
        // One byte more than is buffered forces a read, after which the search starts again from
        // the front of the line.
        fill = stream.Need(stream.Size() + 1);
      }
      if (fill == ByteStream::Fill::stopped) return;
      if (fill == ByteStream::Fill::failed) return Failed(stream, deliver);
      // An end with nothing buffered falls between frames and is a normal end. With bytes left,
      // the unfinished line goes on to be reported as malformed.
      if (fill == ByteStream::Fill::ended && stream.Size() == 0) return EndFramed(deliver);
      std::optional<Header> header;
      if (lineEnd > 0 && StartsWithMagic(stream)) {
        header =
            ParseHeader(std::string_view(reinterpret_cast<const char*>(stream.Data()), lineEnd));
      }
      if (!header) {
        const uint64_t at = stream.Offset();
        Give("", "",
             FileMessage(options_.source, "malformed frame header at byte " + std::to_string(at) +
                                              " (see docs/watch.md); skipped to the next header"),
             deliver);
        if (!SkipToNextHeader(stream)) return EndFramed(deliver);
        continue;
      }
      // The extra one is the line end, so the frame's bytes start right after it.
      stream.Drop(lineEnd + 1);
      const std::string name = FrameName(header->name);
      // Waits for the whole frame before judging its role, so the stream stands at the next header
      // whatever happens to this one.
      fill = stream.Need(header->Bytes());
      if (fill == ByteStream::Fill::stopped) return;
      if (fill == ByteStream::Fill::failed) return Failed(stream, deliver);
      if (fill == ByteStream::Fill::ended) {
        Give(header->reference ? name : (waiting_ ? waiting_->name : ""),
             header->reference ? "" : name,
             FileMessage(name, "short frame: the stream ended after " +
                                   std::to_string(stream.Size()) + " of " +
                                   std::to_string(header->size) + " bytes"),
             deliver);
        waiting_.reset();
        return;
      }
      ArrivedFrame frame{name, Take(stream, header->Bytes())};
      if (header->reference) {
        // Two references in a row: the older one is reported as failed and the newer takes its
        // place.
        if (waiting_) {
          Give(waiting_->name, "",
               FileMessage(waiting_->name, "no probe frame before the next reference"), deliver);
        }
        waiting_ = std::move(frame);
      } else if (!waiting_) {
        Give("", name, FileMessage(name, "no reference frame before this probe"), deliver);
      } else {
        GivePair(std::move(frame), deliver);
      }
    }
  }

  void EndFramed(const PairDelivery& deliver) {
    if (waiting_) {
      Give(waiting_->name, "", FileMessage(waiting_->name, "the stream ended before its probe"),
           deliver);
      waiting_.reset();
    }
  }

  // Drops bytes up to the next "TFRAME " after the current position; false
  // when the stream ends (or stops) first.
  static bool SkipToNextHeader(ByteStream& stream) {
    // Steps past the first byte, since a malformed header may itself begin with the magic and
    // would otherwise be found again forever.
    stream.Drop(1);
    for (;;) {
      const uint8_t* data = stream.Data();
      const uint8_t* found =
          std::search(data, data + stream.Size(), kHeaderMagic.begin(), kHeaderMagic.end());
      if (found != data + stream.Size()) {
        stream.Drop(static_cast<std::size_t>(found - data));
        return true;
      }
      // Keep a tail that may begin the magic.
      if (stream.Size() >= kHeaderMagic.size())
        stream.Drop(stream.Size() - kHeaderMagic.size() + 1);
      // With 20 bytes and no match, 14 have been dropped and 6 kept, one short of the magic, so a
      // magic split between two reads is still found. Asking for one more byte makes sure the next
      // search sees something new.
      if (stream.Need(stream.Size() + 1) != ByteStream::Fill::ok) return false;
    }
  }

  WatchOptions options_;
  int fd_;
  int frames_ = 0;
  // The reference that has no probe yet; empty between pairs.
  std::optional<ArrivedFrame> waiting_;
};

}  // namespace

// Matches the exact lower-case words; anything else throws a UsageError that quotes the option and
// its value.
StreamFraming ParseStreamFraming(std::string_view optionName, std::string_view text) {
  if (text == "auto") return StreamFraming::automatic;
  if (text == "raw") return StreamFraming::raw;
  if (text == "header") return StreamFraming::header;
  throw UsageError(std::string(optionName) + " '" + std::string(text) +
                   "': expected auto, raw or header");
}

// The stream is opened in the constructor, so a source that cannot be opened throws here and not
// in Run.
std::unique_ptr<FrameSource> OpenStreamSource(const WatchOptions& options) {
  return std::make_unique<StreamSource>(options);
}

}  // namespace tarnel_app
