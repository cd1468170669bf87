// SPDX-License-Identifier: MIT
#include "report/record.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "common/messages.h"
#include "common/shown_text.h"
#include "common/number_text.h"

namespace tarnel_app {
namespace {

// Turns the fields of a record into JSON, CSV and aligned text. ValueText and ValueJson each
// switch on a value's kind; CsvRow and AlignedText build on the first, ToJson on the second, and
// they follow the record's field order. Finite numbers pass through FloatText or DoubleText for
// every format, so the formats agree on the digits. Text was already repaired by Utf8Text when its
// FieldValue was made, so the writers do not check it again.
template <typename Number>
OrderedJson NumberJson(Number value) {
  if (!std::isfinite(value)) return nullptr;
  // Through the shortest text, so that JSON shows 0.14 and not 0.14000000059604645.
  const std::string text = [&] {
    if constexpr (sizeof(Number) == sizeof(float)) {
      return FloatText(value);
    } else {
      return DoubleText(value);
    }
  }();
  return std::strtod(text.c_str(), nullptr);
}

// Lists in CSV and readable output are joined by ';'.
template <typename Item, typename Format>
std::string JoinList(const std::vector<Item>& items, Format format) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) text += ';';
    text += format(items[i]);
  }
  return text;
}

// Quoted when a reader would otherwise split, end or trim it (a manifest
// reader trims the spaces and tabs around an unquoted field).
std::string CsvField(const std::string& text) {
  const bool padded = !text.empty() && (text.front() == ' ' || text.front() == '\t' ||
                                        text.back() == ' ' || text.back() == '\t');
  if (!padded && text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // A quote inside a quoted field is doubled, so that a"b is written as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Length of the well-formed UTF-8 sequence at text[at], 0 when there is none
// (overlong forms, surrogates and code points beyond U+10FFFF included).
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // These bounds hold for the second byte alone; later bytes take the whole range 0x80 to 0xBF.
  // After 0xE0 or 0xF0 a lower second byte would make an overlong form, after 0xED a higher one a
  // surrogate, after 0xF4 a higher one a code point beyond U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Tested before the following bytes are read, so a sequence cut off by the end of the text
  // counts as malformed.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

// Shared by all calls in the process; the exchange in Utf8Text lets one caller alone see false,
// even when threads race, and that one writes the message.
std::atomic<bool> replacementReported{false};

}  // namespace

// A first pass finds the well-formed beginning, and text that is valid throughout is returned
// unchanged. After that an invalid byte is skipped singly: the bytes E2 82 41 become two U+FFFD
// and then "A", since 41 cannot end the sequence that E2 begins.
std::string Utf8Text(std::string text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) break;
    at += length;
  }
  if (at == text.size()) return text;
  std::string valid = text.substr(0, at);
  while (at < text.size()) {
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) {
      valid += "\xEF\xBF\xBD";  // U+FFFD
      ++at;
    } else {
      valid.append(text, at, length);
      at += length;
    }
  }
  if (!replacementReported.exchange(true)) {
    WriteMessage(
        "a file name or text is not valid UTF-8; the output shows U+FFFD in place of its "
        "invalid bytes");
  }
  return valid;
}

std::string ShownText(std::string text) { return EscapeControls(Utf8Text(std::move(text))); }

// Null, an empty text and an empty list all give "", so CSV cannot tell them apart, while JSON
// can.
std::string ValueText(const FieldValue& value) {
  switch (value.kind()) {
    case FieldValue::Kind::null:
      return "";
    case FieldValue::Kind::flag:
      return value.Flag() ? "true" : "false";
    case FieldValue::Kind::integer:
      return std::to_string(value.Integer());
    case FieldValue::Kind::single:
      return FloatText(value.Single());
    case FieldValue::Kind::real:
      return DoubleText(value.Real());
    case FieldValue::Kind::text:
      return value.Text();
    case FieldValue::Kind::integers:
      return JoinList(value.Integers(), [](int32_t item) { return std::to_string(item); });
    case FieldValue::Kind::singles:
      return JoinList(value.Singles(), FloatText);
    case FieldValue::Kind::texts:
      return JoinList(value.Texts(), [](const std::string& item) { return item; });
  }
  return "";
}

namespace {

OrderedJson ValueJson(const FieldValue& value) {
  switch (value.kind()) {
    case FieldValue::Kind::null:
      return nullptr;
    case FieldValue::Kind::flag:
      return value.Flag();
    case FieldValue::Kind::integer:
      return value.Integer();
    case FieldValue::Kind::single:
      return NumberJson(value.Single());
    case FieldValue::Kind::real:
      return NumberJson(value.Real());
    case FieldValue::Kind::text:
      return value.Text();
    case FieldValue::Kind::integers:
      return value.Integers();
    case FieldValue::Kind::singles: {
      OrderedJson array = OrderedJson::array();
      // Item by item, so that a non-finite single becomes null in its own place and the others
      // keep their positions.
      for (float item : value.Singles()) array.push_back(NumberJson(item));
      return array;
    }
    case FieldValue::Kind::texts:
      return value.Texts();
  }
  return nullptr;
}

}  // namespace

OrderedJson ToJson(const Record& record) {
  OrderedJson object = OrderedJson::object();
  // Field names must be distinct within a record: a repeated name would leave one member here, but
  // a column for each in CsvRow.
  for (const auto& [name, value] : record.Fields()) object[name] = ValueJson(value);
  return object;
}

std::string CsvHeader(const Record& record) {
  std::string line;
  for (const auto& [name, value] : record.Fields()) {
    if (!line.empty()) line += ',';
    // Names are written without CsvField, so a field name must hold no comma, quote or line break.
    line += name;
  }
  return line + "\n";
}

std::string CsvRow(const Record& record) {
  std::string line;
  // A flag rather than a test for an empty line, as in CsvHeader: a first value of null adds
  // nothing, and null followed by 5 must still give ",5".
  bool first = true;
  for (const auto& [name, value] : record.Fields()) {
    if (!first) line += ',';
    first = false;
    line += CsvField(ValueText(value));
  }
  return line + "\n";
}

std::string AlignedText(const Record& record) {
  std::size_t width = 0;
  for (const auto& field : record.Fields()) width = std::max(width, field.first.size());
  std::string text;
  for (const auto& [name, value] : record.Fields()) {
    text += name;
    // Pads to the longest name plus two spaces: with a longest name of 8, a name of 5 gets 8 + 2 -
    // 5 = 5. The width is the maximum over the same fields, so the subtraction cannot wrap.
    text.append(width + 2 - name.size(), ' ');
    const std::string shown = EscapeControls(ValueText(value));
    text += shown.empty() ? "-" : shown;
    text += '\n';
  }
  return text;
}

}  // namespace tarnel_app
