// SPDX-License-Identifier: MIT
#include "io/pgm_io.h"

#include <algorithm>
#include <cstring>

#include "common/errors.h"

namespace tarnel_app {
namespace {

// Header fields are read far past any limit without overflowing.
constexpr uint64_t kSaturatedField = uint64_t{1} << 40;

// Walks the text header front to back with one cursor, position_. DecodePgm calls Field once for
// each of width, height and maximum value, in that order, then PixelStart once. The bytes and the
// name are referred to, not copied, so both must outlive the reader.
class PgmHeaderReader {
 public:
  PgmHeaderReader(std::span<const uint8_t> bytes, const std::string& name)
      : bytes_(bytes), name_(name) {}

  // Reads one decimal field, skipping whitespace and comments before it.
  uint64_t Field(const char* field) {
    // Whitespace and comments may alternate, so both are skipped until neither is next. A comment
    // runs up to its newline, which the next round skips as whitespace.
    for (;;) {
      while (position_ < bytes_.size() && IsPnmWhitespace(bytes_[position_])) ++position_;
      if (position_ >= bytes_.size() || bytes_[position_] != '#') break;
      while (position_ < bytes_.size() && bytes_[position_] != '\n') ++position_;
    }
    if (position_ >= bytes_.size())
      Damaged(std::string(field) + " is missing (the file ends in the header)");
    // The byte here is neither whitespace nor '#', so the field has at least one character and an
    // empty number cannot occur.
    const std::size_t first = position_;
    uint64_t value = 0;
    bool digitsOnly = true;
    while (position_ < bytes_.size() && !IsPnmWhitespace(bytes_[position_]) &&
           bytes_[position_] != '#') {
      // Characters that are not digits are consumed too, so that the message can show the whole
      // field.
      const uint8_t c = bytes_[position_++];
      if (c < '0' || c > '9') {
        digitsOnly = false;
      } else if (value < kSaturatedField) {
        value = value * 10 + (c - '0');
      }
    }
    if (!digitsOnly) Damaged(std::string(field) + " is not a number (" + Shown(first) + ")");
    return value;
  }

  // The single whitespace byte between the header and the pixels.
  std::size_t PixelStart() {
    // A file ending right after the maximum value is left to DecodePgm, which reports it as
    // truncated with 0 pixel bytes.
    if (position_ >= bytes_.size()) return position_;
    // Field also stops at '#', so a comment directly after the maximum value is refused here.
    if (!IsPnmWhitespace(bytes_[position_])) {
      Damaged("the maximum value is not followed by a whitespace byte");
    }
    // Exactly one byte is skipped: the next may be a pixel whose value happens to equal a
    // whitespace character.
    return position_ + 1;
  }

  [[noreturn]] void Damaged(const std::string& problem) const {
    throw InputError(FileMessage(name_, "damaged PGM header: " + problem));
  }

 private:
  // The field as found, quoted, printable bytes only, shortened.
  std::string Shown(std::size_t first) const {
    std::string text = "'";
    // At most 12 characters are shown: 12ab345678901 appears as '12ab34567890...'.
    for (std::size_t k = first; k < position_ && k < first + 12; ++k) {
      const uint8_t c = bytes_[k];
      text += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    if (position_ > first + 12) text += "...";
    return text + "'";
  }

  std::span<const uint8_t> bytes_;
  const std::string& name_;
  std::size_t position_ = 2;  // after "P5"
};

// A side of 0 counts as a damaged header; one that is too large is a well-formed number beyond the
// limit, so it gets its own wording. For a saturated value the message says "more than", since the
// true number is not known.
void CheckSide(const PgmHeaderReader& header, const std::string& name, const char* field,
               uint64_t value) {
  if (value == 0) header.Damaged(std::string(field) + " is 0");
  if (value > kMaxFrameSide) {
    throw InputError(FileMessage(
        name, std::string("PGM ") + field + " " +
                  (value >= kSaturatedField ? "of more than " + std::to_string(kSaturatedField - 1)
                                            : std::to_string(value)) +
                  " exceeds the limit of " + std::to_string(kMaxFrameSide)));
  }
}

}  // namespace

bool IsPnmWhitespace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool HasPgmSignature(std::span<const uint8_t> bytes) {
  return bytes.size() > 2 && bytes[0] == 'P' && bytes[1] == '5' && IsPnmWhitespace(bytes[2]);
}

// The caller must have checked the signature, as HasPgmSignature does: the reader starts behind
// the first two bytes without looking at them. All three fields are read before any is judged, so
// a missing or malformed field is reported ahead of a bad range.
Frame DecodePgm(std::span<const uint8_t> bytes, const std::string& name) {
  PgmHeaderReader header(bytes, name);
  const uint64_t width = header.Field("width");
  const uint64_t height = header.Field("height");
  const uint64_t maxValue = header.Field("maximum value");
  CheckSide(header, name, "width", width);
  CheckSide(header, name, "height", height);
  // Outside 1...65535 the header breaks the format; other values except 255 are valid PGM but not
  // supported, hence the separate message below.
  if (maxValue == 0 || maxValue > 65535) {
    header.Damaged("maximum value " + std::to_string(maxValue) + " is outside 1...65535");
  }
  if (maxValue != 255) {
    throw InputError(FileMessage(name, "unsupported PGM: maximum value " +
                                           std::to_string(maxValue) +
                                           " is not 255; only 8-bit PGM frames are read"));
  }
  const std::size_t position = header.PixelStart();
  // CheckSide has bounded both factors by now. The pixel count must match exactly: a 4x3 frame
  // after an 11-byte header needs a file of 23 bytes; 22 is truncated and 25 has 2 bytes too many.
  const uint64_t expected = width * height;
  const uint64_t present = bytes.size() - std::min(position, bytes.size());
  if (present < expected) {
    throw InputError(FileMessage(name, "truncated PGM: " + std::to_string(present) +
                                           " pixel bytes of " + std::to_string(expected)));
  }
  if (present > expected) {
    throw InputError(FileMessage(name, "PGM has " + std::to_string(present - expected) +
                                           " bytes after its " + std::to_string(width) + "x" +
                                           std::to_string(height) + " pixels"));
  }
  Frame frame = MakeFrame(static_cast<int32_t>(width), static_cast<int32_t>(height));
  std::memcpy(frame.pixels.data(), bytes.data() + position, frame.pixels.size());
  return frame;
}

std::string EncodePgm(const Frame& frame) {
  // The newline after 255 is the single byte that PixelStart skips, so the pixels follow it at
  // once. For 1600x1200 the header takes 17 bytes.
  std::string out =
      "P5\n" + std::to_string(frame.width) + " " + std::to_string(frame.height) + "\n255\n";
  out.append(reinterpret_cast<const char*>(frame.pixels.data()), frame.pixels.size());
  return out;
}

}  // namespace tarnel_app
