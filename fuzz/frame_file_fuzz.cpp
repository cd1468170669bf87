// SPDX-License-Identifier: MIT
// The frame readers over any file content: raw, binary PGM, 8-bit PNG and
// the automatic choice between them.  Two modes, after the last byte:
//   0  the input's front is a file: every format forced and automatic; a
//      decoded frame has the pixels it claims (raw: the file's bytes; PGM:
//      the bytes after its header), reads back the same when written as PGM
//      and as PNG, and automatic gives what the forced reader of a PGM or
//      PNG gives, else raw exactly when the size is the raw frame's.
//   1  the input's front is pixels: they are written as a PGM with the
//      header spelt as the parameters say (whitespace, comments) and read
//      back, forced and automatic (also when the file's size is exactly a
//      raw frame's): always the same pixels.
#include <algorithm>
#include <cstdint>
#include <string>

#include "common/errors.h"
#include "fuzz_input.h"
#include "io/frame_io.h"
#include "io/pgm_io.h"

namespace {

using namespace tarnel_app;
using tarnel::fuzz::Input;

PixelBuffer Bytes(const std::string& text) { return PixelBuffer(text.begin(), text.end()); }

struct Outcome {
  bool read = false;
  LoadedFrame loaded;
};

Outcome Decode(const PixelBuffer& bytes, FrameSize rawSize, InputFormat format) {
  Outcome outcome;
  try {
    outcome.loaded = DecodeFrame(PixelBuffer(bytes), "f", rawSize, format);
    outcome.read = true;
  } catch (const InputError& refused) {
    TARNEL_FUZZ_CHECK(std::string(refused.what()).rfind("f: ", 0) == 0);
  }
  return outcome;
}

bool SameFrame(const Frame& a, const Frame& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

void CheckFrame(const Frame& frame) {
  TARNEL_FUZZ_CHECK(frame.width > 0 && frame.height > 0);
  TARNEL_FUZZ_CHECK(frame.pixels.size() ==
                    static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
}

// The frame written in format reads back the same.
void CheckRewritten(const Frame& frame, FileFormat format, InputFormat as) {
  const Outcome back = Decode(Bytes(EncodeFrame(frame, format)), {1, 1}, as);
  TARNEL_FUZZ_CHECK(back.read && SameFrame(back.loaded.frame, frame));
}

void AsFile(const PixelBuffer& bytes, FrameSize rawSize) {
  const uint64_t rawBytes = uint64_t(rawSize.width) * uint64_t(rawSize.height);
  const Outcome raw = Decode(bytes, rawSize, InputFormat::raw);
  TARNEL_FUZZ_CHECK(raw.read == (bytes.size() == rawBytes));
  if (raw.read) {
    TARNEL_FUZZ_CHECK(raw.loaded.frame.width == rawSize.width &&
                      raw.loaded.frame.height == rawSize.height &&
                      raw.loaded.frame.pixels == bytes);
  }
  const Outcome pgm = Decode(bytes, rawSize, InputFormat::pgm);
  if (pgm.read) {
    CheckFrame(pgm.loaded.frame);
    const std::size_t n = pgm.loaded.frame.pixels.size();
    TARNEL_FUZZ_CHECK(n < bytes.size() && std::equal(bytes.end() - static_cast<std::ptrdiff_t>(n),
                                                     bytes.end(), pgm.loaded.frame.pixels.begin()));
    CheckRewritten(pgm.loaded.frame, FileFormat::pgm, InputFormat::pgm);
  }
  const Outcome png = Decode(bytes, rawSize, InputFormat::png);
  if (png.read) {
    CheckFrame(png.loaded.frame);
    CheckRewritten(png.loaded.frame, FileFormat::png, InputFormat::automatic);
  }
  TARNEL_FUZZ_CHECK(!(pgm.read && png.read));
  const Outcome automatic = Decode(bytes, rawSize, InputFormat::automatic);
  if (pgm.read || png.read) {
    const Outcome& forced = pgm.read ? pgm : png;
    TARNEL_FUZZ_CHECK(automatic.read && automatic.loaded.format == forced.loaded.format &&
                      SameFrame(automatic.loaded.frame, forced.loaded.frame));
  } else {
    TARNEL_FUZZ_CHECK(automatic.read == raw.read);
    if (automatic.read) {
      TARNEL_FUZZ_CHECK(automatic.loaded.format == FileFormat::raw &&
                        SameFrame(automatic.loaded.frame, raw.loaded.frame));
    }
  }
}

// Whitespace of a PGM header: one to three of its six bytes.
std::string Space(Input& in) {
  static const char kSpaces[] = " \t\n\r\v\f";
  std::string space;
  const int count = in.TakeInRange(1, 3);
  for (int i = 0; i < count; ++i) space += kSpaces[in.TakeInRange(0, 5)];
  return space;
}

// Whitespace, or a comment line when the parameters say so.
std::string Gap(Input& in) {
  if (in.Take<uint8_t>() % 4 != 0) return Space(in);
  return Space(in) + "# made by hand " + std::to_string(in.Take<uint8_t>()) + "\n" +
         (in.TakeBool() ? Space(in) : "");
}

void AsPixels(Input& in, const uint8_t* data, size_t size) {
  Frame frame;
  frame.width = in.TakeInRange(1, 64);
  frame.height = in.TakeInRange(1, 64);
  frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    frame.pixels[i] = size == 0 ? static_cast<uint8_t>(i) : data[i % size];
  }
  // The header ends in exactly one whitespace byte before the pixels.
  static const char kSpaces[] = " \t\n\r\v\f";
  const std::string header = "P5" + Gap(in) + std::to_string(frame.width) + Gap(in) +
                             std::to_string(frame.height) + Gap(in) + "255" +
                             kSpaces[in.TakeInRange(0, 5)];
  std::string file = header;
  file.append(frame.pixels.begin(), frame.pixels.end());
  const PixelBuffer bytes = Bytes(file);
  for (const InputFormat format : {InputFormat::pgm, InputFormat::automatic}) {
    // Also when the whole file is exactly as long as a raw frame.
    for (const FrameSize rawSize :
         {FrameSize{1600, 1200}, FrameSize{static_cast<int32_t>(file.size()), 1}}) {
      const Outcome read = Decode(bytes, rawSize, format);
      TARNEL_FUZZ_CHECK(read.read && read.loaded.format == FileFormat::pgm &&
                        SameFrame(read.loaded.frame, frame));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t mode = in.Take<uint8_t>();
  if (mode % 2 == 1) {
    AsPixels(in, data, size);
    return 0;
  }
  FrameSize rawSize;
  rawSize.width = in.TakeInRange(1, 64);
  rawSize.height = in.TakeInRange(1, 64);
  // The parameters took the last 9 bytes; the file is the rest.
  const size_t fileSize = size >= 9 ? size - 9 : 0;
  AsFile(PixelBuffer(data, data + fileSize), rawSize);
  return 0;
}
