// SPDX-License-Identifier: MIT
#include "common/shown_text.h"

#include <cstdio>

namespace tarnel_app {
namespace {

// Rewrites text byte by byte for display: controls with a short escape get it, backslashes are
// doubled, the remaining controls go through AppendHex, and what is left is copied.
void AppendHex(std::string& out, unsigned char byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
  out += escape;
}

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The bound on i + 1 keeps a 0xC2 at the very end from reading past the text. Such a byte is
    // copied, as is 0xC2 0xA9, whose second byte lies above 0x9F.
    if (byte == 0xC2 && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // A C1 control in UTF-8 (U+0080 to U+009F): both bytes shown.
      AppendHex(out, byte);
      AppendHex(out, static_cast<unsigned char>(text[++i]));
    } else if (byte == '\\') {
      out += "\\\\";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == 0x1B) {
      out += "\\e";
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendHex(out, byte);
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

}  // namespace tarnel_app
