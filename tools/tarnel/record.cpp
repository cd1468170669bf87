// SPDX-License-Identifier: MIT
#include "record.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tarnel_tool {
namespace {

// Without a precision, to_chars gives the fewest digits that read back as the same value of
// Number. A float must therefore arrive here as a float; widened to double first, it would show
// its rounding error.
template <typename Number>
std::string ShortestText(Number value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The longest shortest form of a double has 24 characters, so the conversion always fits and its
  // error code needs no check. to_chars writes no terminator, hence the string built from a
  // pointer range.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// JSON has no notation for NaN or the infinities, so they become null here, while the text forms
// keep "nan" and "inf".
template <typename Number>
OrderedJson NumberJson(Number value) {
  if (!std::isfinite(value)) return nullptr;
  // Through the shortest text, so that JSON shows 0.14 and not 0.14000000059604645.
  return std::strtod(ShortestText(value).c_str(), nullptr);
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

// Quotes a field only when it holds a comma, a quote or a line break, doubling inner quotes: a"b
// becomes "a""b".
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::string FloatText(float value) { return ShortestText(value); }
std::string DoubleText(double value) { return ShortestText(value); }

// Null and empty text both give an empty string, so CSV cannot tell them apart.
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
      // Converted one by one, because handing over the floats directly would widen them and show
      // their rounding error.
      for (float item : value.Singles()) array.push_back(NumberJson(item));
      return array;
    }
  }
  return nullptr;
}

}  // namespace

// Fields appear in the order of Fields(). A repeated name would overwrite the earlier value in its
// first position.
OrderedJson ToJson(const Record& record) {
  OrderedJson object = OrderedJson::object();
  for (const auto& [name, value] : record.Fields()) object[name] = ValueJson(value);
  return object;
}

// Names go out unquoted, so they must hold no commas, quotes or line breaks. The header fits only
// rows from records with the same fields in the same order.
std::string CsvHeader(const Record& record) {
  std::string line;
  for (const auto& [name, value] : record.Fields()) {
    if (!line.empty()) line += ',';
    line += name;
  }
  return line + "\n";
}

std::string CsvRow(const Record& record) {
  std::string line;
  // A flag, not line.empty(), because the first value may be empty: null then 5 must give ",5", or
  // the columns would shift.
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
    // width is the longest name in bytes, so the subtraction cannot wrap: with names of 4 and 7
    // bytes the padding is 5 and 2 spaces.
    text.append(width + 2 - name.size(), ' ');
    const std::string shown = ValueText(value);
    text += shown.empty() ? "-" : shown;
    text += '\n';
  }
  return text;
}

}  // namespace tarnel_tool
