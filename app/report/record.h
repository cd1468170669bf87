// SPDX-License-Identifier: MIT
// A flat, ordered set of named values: the one shape every report takes
// before it is written as JSON, JSON lines or CSV.  Field names are part of
// the program's interface; they are listed in the README.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/number_text.h"
#include "report/json_type.h"

namespace tarnel_app {

// Text as valid UTF-8: each byte that does not begin a well-formed sequence
// becomes U+FFFD.  The first time a text needs it, one line on standard error
// says so; every output format then carries the same replaced text.
std::string Utf8Text(std::string text);
// Utf8Text with control characters escaped (common/shown_text.h): how the
// text format and messages show a name.
std::string ShownText(std::string text);

// One value: null, a flag, an integer, a single- or double-precision
// number, a text, or a list of integers, of singles or of texts.  Texts are
// kept as valid UTF-8 (see Utf8Text), so that every format can write them.
class FieldValue {
 public:
  enum class Kind { null, flag, integer, single, real, text, integers, singles, texts };

  FieldValue() = default;
  FieldValue(const char*) = delete;  // would silently become a flag
  FieldValue(bool flag) : kind_(Kind::flag), integer_(flag ? 1 : 0) {}
  FieldValue(int64_t integer) : kind_(Kind::integer), integer_(integer) {}
  FieldValue(float single) : kind_(Kind::single), real_(static_cast<double>(single)) {}
  FieldValue(double real) : kind_(Kind::real), real_(real) {}
  FieldValue(std::string text) : kind_(Kind::text), text_(Utf8Text(std::move(text))) {}
  FieldValue(std::vector<int32_t> integers)
      : kind_(Kind::integers), integers_(std::move(integers)) {}
  FieldValue(std::vector<float> singles) : kind_(Kind::singles), singles_(std::move(singles)) {}
  FieldValue(std::vector<std::string> texts) : kind_(Kind::texts) {
    for (std::string& text : texts) texts_.push_back(Utf8Text(std::move(text)));
  }

  Kind kind() const { return kind_; }
  bool Flag() const { return integer_ != 0; }
  int64_t Integer() const { return integer_; }
  float Single() const { return static_cast<float>(real_); }
  double Real() const { return real_; }
  const std::string& Text() const { return text_; }
  const std::vector<int32_t>& Integers() const { return integers_; }
  const std::vector<float>& Singles() const { return singles_; }
  const std::vector<std::string>& Texts() const { return texts_; }

 private:
  Kind kind_ = Kind::null;
  int64_t integer_ = 0;
  double real_ = 0.0;  // a single is held exactly in a double
  std::string text_;
  std::vector<int32_t> integers_;
  std::vector<float> singles_;
  std::vector<std::string> texts_;
};

class Record {
 public:
  Record& Add(std::string name, FieldValue value) {
    fields_.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  Record& AddInt(std::string name, int64_t value) { return Add(std::move(name), value); }
  Record& AddNull(std::string name) { return Add(std::move(name), FieldValue()); }
  void Append(const Record& other) {
    fields_.insert(fields_.end(), other.fields_.begin(), other.fields_.end());
  }

  const std::vector<std::pair<std::string, FieldValue>>& Fields() const { return fields_; }
  // The fields' names in order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& field : fields_) names.push_back(field.first);
    return names;
  }

 private:
  std::vector<std::pair<std::string, FieldValue>> fields_;
};

// One value as text for CSV and readable output ("" for null; lists joined
// by ';').
std::string ValueText(const FieldValue& value);

// JSON: non-finite floats become null.
OrderedJson ToJson(const Record& record);

std::string CsvHeader(const Record& record);
std::string CsvRow(const Record& record);

// Readable "name  value" lines, names aligned.
std::string AlignedText(const Record& record);

}  // namespace tarnel_app
