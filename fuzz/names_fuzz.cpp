// SPDX-License-Identifier: MIT
// Names as the outputs show them.  Utf8Text: the result is valid UTF-8 (by
// a decoder written apart from it), a valid text is kept as it is, and an
// invalid one keeps every well-formed sequence and shows U+FFFD for each
// other byte.  EscapeControls: the result holds no C0, DEL or C1 control and
// unescapes to the text it was made from; after Utf8Text it is still valid
// UTF-8.
#include <cstdint>
#include <string>

#include "common/shown_text.h"
#include "fuzz_input.h"
#include "report/record.h"

namespace {

using namespace tarnel_app;

// The length of the UTF-8 sequence at text[at] by the table of well-formed
// byte sequences (Unicode, table 3-7), or 0.
std::size_t WellFormed(const std::string& text, std::size_t at) {
  const auto b = [&](std::size_t i) {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0x100u;
  };
  const auto in = [](unsigned value, unsigned lo, unsigned hi) {
    return value >= lo && value <= hi;
  };
  const unsigned b0 = b(0);
  if (b0 <= 0x7F) return 1;
  if (in(b0, 0xC2, 0xDF)) return in(b(1), 0x80, 0xBF) ? 2 : 0;
  unsigned lo = 0x80, hi = 0xBF;
  if (in(b0, 0xE0, 0xEF)) {
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
    return in(b(1), lo, hi) && in(b(2), 0x80, 0xBF) ? 3 : 0;
  }
  if (in(b0, 0xF0, 0xF4)) {
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
    return in(b(1), lo, hi) && in(b(2), 0x80, 0xBF) && in(b(3), 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

bool Valid(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = WellFormed(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// The text with each byte that begins no well-formed sequence replaced.
std::string Replaced(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = WellFormed(text, at);
    out += length == 0 ? std::string("\xEF\xBF\xBD") : text.substr(at, length);
    at += length == 0 ? 1 : length;
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes EscapeControls; false for an escape it never writes.
bool Unescape(const std::string& shown, std::string& text) {
  text.clear();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\') {
      text += shown[i];
      continue;
    }
    if (++i == shown.size()) return false;
    switch (shown[i]) {
      case '\\':
        text += '\\';
        break;
      case 'n':
        text += '\n';
        break;
      case 'r':
        text += '\r';
        break;
      case 't':
        text += '\t';
        break;
      case 'e':
        text += '\x1B';
        break;
      case 'x': {
        if (i + 2 >= shown.size()) return false;
        const int high = HexDigit(shown[i + 1]);
        const int low = HexDigit(shown[i + 2]);
        if (high < 0 || low < 0) return false;
        text += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

void CheckShown(const std::string& text) {
  const std::string shown = EscapeControls(text);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const auto byte = static_cast<unsigned char>(shown[i]);
    TARNEL_FUZZ_CHECK(byte >= 0x20 && byte != 0x7F);
    // No C1 control as UTF-8 (C2 80 ... C2 9F).
    if (byte == 0xC2 && i + 1 < shown.size()) {
      const auto next = static_cast<unsigned char>(shown[i + 1]);
      TARNEL_FUZZ_CHECK(next < 0x80 || next > 0x9F);
    }
  }
  std::string back;
  TARNEL_FUZZ_CHECK(Unescape(shown, back) && back == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string utf8 = Utf8Text(text);
  TARNEL_FUZZ_CHECK(Valid(utf8));
  TARNEL_FUZZ_CHECK(utf8 == Replaced(text));
  if (Valid(text)) TARNEL_FUZZ_CHECK(utf8 == text);
  TARNEL_FUZZ_CHECK(Utf8Text(utf8) == utf8);
  CheckShown(text);
  CheckShown(utf8);
  TARNEL_FUZZ_CHECK(Valid(EscapeControls(utf8)));
  return 0;
}
