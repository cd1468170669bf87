// SPDX-License-Identifier: MIT
#include "io/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "common/errors.h"
#include "common/messages.h"

namespace tarnel_app {
namespace {

// Frames beyond this many pixels are refused before any allocation.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;

// Where reading stands, so that the end of the data is worded as what it is.
enum class ReadPhase { header, image, end };

// The source libpng reads from while decoding. ReadFromMemory advances position; DecodeRows and
// ReadEnd set phase before each stage, which selects the wording if the data run out. Where
// position stands at the end tells DecodeGreyPng whether bytes follow the PNG.
struct MemoryReader {
  std::span<const uint8_t> bytes;
  std::size_t position = 0;
  ReadPhase phase = ReadPhase::header;
};

// Filled from libpng's callbacks, which must not throw: plain buffers only.
struct ErrorSlot {
  // Stands when a failure came without a call of OnPngError, such as an info struct that could not
  // be created.
  char message[200] = "damaged data";
  char warnings[400] = "";
  int warningCount = 0;
};

// Joins warnings with "; ", cutting the last one to the room left. Below four free bytes
// (separator, one character, terminator) a warning is dropped and not counted.
void AppendWarning(ErrorSlot* slot, const char* message) {
  const std::size_t used = std::strlen(slot->warnings);
  if (used + 3 >= sizeof slot->warnings) return;
  std::snprintf(slot->warnings + used, sizeof slot->warnings - used, "%s%s",
                slot->warningCount > 0 ? "; " : "", message);
  ++slot->warningCount;
}

// libpng requires that an error handler does not return. The text is copied before the jump, which
// leads to the setjmp of whichever of DecodeRows, ReadEnd or EncodeRows is running.
void OnPngError(png_structp png, png_const_charp message) {
  auto* slot = static_cast<ErrorSlot*>(png_get_error_ptr(png));
  std::snprintf(slot->message, sizeof slot->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp png, png_const_charp message) {
  AppendWarning(static_cast<ErrorSlot*>(png_get_error_ptr(png)), message);
}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // position stays within the size, so the subtraction cannot wrap, whereas position + count
  // might. png_error does not return, so no case runs into the next or reaches the copy.
  if (reader->bytes.size() - reader->position < count) {
    switch (reader->phase) {
      case ReadPhase::header:
        png_error(png, "the file ends before its image data");
      case ReadPhase::image:
        png_error(png, "truncated: the file ends inside the image data");
      case ReadPhase::end:
        png_error(png, "the file ends after the image data, before its end chunk (IEND)");
    }
  }
  std::memcpy(out, reader->bytes.data() + reader->position, count);
  reader->position += count;
}

void AppendToString(png_structp png, png_bytep data, png_size_t count) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), count);
}

// A string needs no flushing, but a null pointer would make libpng install its default, which
// treats the I/O pointer as a FILE.
void FlushNothing(png_structp) {}

uint32_t BigEndian32(const uint8_t* p) {
  // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
  // fit a signed int. The bytes 00 00 06 40 give 1600.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The IHDR chunk always comes first: its size, bit depth and colour type can
// be checked before libpng converts or allocates anything.
void CheckHeader(std::span<const uint8_t> bytes, const std::string& path) {
  // 33 bytes are the signature (8) and the whole IHDR chunk: length 4, type 4, data 13, checksum
  // 4. The type is thus at 12, width at 16, height at 20, bit depth at 24 and colour type at 25.
  if (bytes.size() < 33 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    throw InputError(FileMessage(path, "damaged PNG: no image header (IHDR) after the signature"));
  }
  const uint32_t width = BigEndian32(bytes.data() + 16);
  const uint32_t height = BigEndian32(bytes.data() + 20);
  if (width == 0 || height == 0) {
    throw InputError(FileMessage(
        path, std::string("damaged PNG: ") + (width == 0 ? "width" : "height") + " is 0"));
  }
  for (const auto& [name, side] : {std::pair{"width", width}, std::pair{"height", height}}) {
    if (side > kMaxFrameSide) {
      throw InputError(FileMessage(path, std::string("PNG ") + name + " " + std::to_string(side) +
                                             " exceeds the limit of " +
                                             std::to_string(kMaxFrameSide)));
    }
  }
  // Multiplied in 64 bits, as two 32-bit sides could wrap. 8192x8192 is exactly 2^26 pixels and
  // not over this limit.
  if (uint64_t{width} * height > kMaxPixels) {
    throw InputError(FileMessage(
        path, "PNG of " + std::to_string(width) + "x" + std::to_string(height) +
                  " pixels exceeds the limit of " + std::to_string(kMaxPixels) + " pixels"));
  }
  const int bitDepth = bytes[24];
  const int colourType = bytes[25];
  if (colourType != PNG_COLOR_TYPE_GRAY || bitDepth != 8) {
    throw InputError(FileMessage(path, "PNG of bit depth " + std::to_string(bitDepth) +
                                           " and colour type " + std::to_string(colourType) +
                                           "; only 8-bit greyscale PNG frames are read"));
  }
}

// The parts that libpng may leave by longjmp: only plain data live here.
bool DecodeRows(png_structp png, png_infop info, MemoryReader* reader, Frame* frame,
                std::vector<png_bytep>* rows) {
  // Returns 0 at first and nonzero when OnPngError jumps back. A jump runs no destructors, so the
  // frame and the row vector belong to the caller and come in as pointers.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, reader, ReadFromMemory);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // Lets png_read_image combine the passes of an interlaced file into full rows; it has to be
  // requested before png_read_update_info.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // One byte per pixel is what the row pointers below assume; longer rows would run into the next
  // row and, at the last, past the buffer.
  if (png_get_rowbytes(png, info) != width) png_error(png, "unexpected row layout");
  frame->width = static_cast<int32_t>(width);
  frame->height = static_cast<int32_t>(height);
  // Sized before the row pointers are taken, because a later reallocation would leave them
  // dangling.
  frame->pixels.assign(static_cast<std::size_t>(width) * height, 0);
  rows->resize(height);
  for (png_uint_32 row = 0; row < height; ++row) {
    (*rows)[row] = frame->pixels.data() + static_cast<std::size_t>(row) * width;
  }
  reader->phase = ReadPhase::image;
  png_read_image(png, rows->data());
  return true;
}

// What follows the image: its failures do not take back the decoded pixels.
bool ReadEnd(png_structp png, MemoryReader* reader) {
  // A setjmp of its own is needed: DecodeRows has returned, and jumping into a finished function
  // is undefined.
  if (setjmp(png_jmpbuf(png))) return false;
  reader->phase = ReadPhase::end;
  png_read_end(png, nullptr);
  return true;
}

// data must hold height rows, each starting rowBytes after the one before.
bool EncodeRows(png_structp png, png_infop info, std::string* out, int32_t width, int32_t height,
                int colourType, const uint8_t* data, std::size_t rowBytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, AppendToString, FlushNothing);
  // Fast compression: pictures and planes are written often and read once.
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t row = 0; row < height; ++row) {
    png_write_row(png, data + static_cast<std::size_t>(row) * rowBytes);
  }
  png_write_end(png, nullptr);
  return true;
}

std::string Encode(int32_t width, int32_t height, int colourType, const uint8_t* data,
                   std::size_t rowBytes) {
  // libpng keeps the address of this slot, so it must outlive the write struct.
  ErrorSlot errors;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, OnPngError, OnPngWarning);
  if (png == nullptr) throw OutputError("out of memory encoding a PNG");
  png_infop info = png_create_info_struct(png);
  std::string out;
  const bool encoded =
      info != nullptr && EncodeRows(png, info, &out, width, height, colourType, data, rowBytes);
  // Destroyed before the throw below, so a failed encoding releases libpng's memory as well.
  png_destroy_write_struct(&png, &info);
  if (!encoded) throw OutputError(std::string("cannot encode a PNG: ") + errors.message);
  return out;
}

}  // namespace

// Works in stages of different weight: a failure in CheckHeader or DecodeRows throws, whereas
// trouble after the pixels becomes a warning and the frame is still returned.
Frame DecodeGreyPng(std::span<const uint8_t> bytes, const std::string& path) {
  CheckHeader(bytes, path);
  ErrorSlot errors;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, OnPngError, OnPngWarning);
  if (png == nullptr) throw InputError(FileMessage(path, "out of memory"));
  png_infop info = png_create_info_struct(png);
  MemoryReader reader{bytes, 0};
  Frame frame;
  std::vector<png_bytep> rows;
  const bool decoded = info != nullptr && DecodeRows(png, info, &reader, &frame, &rows);
  if (decoded && !ReadEnd(png, &reader)) {
    // OnPngError has just put the reason into message; it is reported as a warning since the
    // pixels are complete.
    AppendWarning(&errors, errors.message);
  } else if (decoded && reader.position < bytes.size()) {
    const std::string extra =
        std::to_string(bytes.size() - reader.position) + " bytes after the end chunk (IEND)";
    AppendWarning(&errors, extra.c_str());
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!decoded) {
    // Only a file that ends inside the image data is called truncated.
    static constexpr char kTruncated[] = "truncated: ";
    const std::string message = errors.message;
    throw InputError(
        FileMessage(path, message.rfind(kTruncated, 0) == 0
                              ? "truncated PNG: " + message.substr(sizeof kTruncated - 1)
                              : "damaged PNG: " + message));
  }
  if (errors.warningCount > 0) {
    WriteMessage(FileMessage(path, std::string("PNG read, with ") +
                                       (errors.warningCount == 1 ? "a warning" : "warnings") +
                                       ": " + errors.warnings));
  }
  return frame;
}

std::string EncodeGreyPng(const Frame& frame) {
  // Grey at 8 bits takes one byte per pixel, so a row is as many bytes long as the frame is wide.
  return Encode(frame.width, frame.height, PNG_COLOR_TYPE_GRAY, frame.pixels.data(),
                static_cast<std::size_t>(frame.width));
}

}  // namespace tarnel_app
