// SPDX-License-Identifier: MIT
#include "row_columns.h"

#include <pybind11/numpy.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/number_text.h"

namespace tarnel_python {
namespace {

namespace app = tarnel_app;

// Gathers records into segments of typed columns and turns those into Python objects. Add tests
// each record against the last segment with Fits, opens a new segment on a mismatch, and has Put
// store each field at the segment's current row. ToPython later walks the segments, and
// ColumnToPython turns the vector matching the column's kind into an array or a list. The two
// halves share one rule: a column's vectors may be shorter than its segment, so writers pad up to
// their row and readers fill in the missing tail.
template <typename Value>
py::array_t<Value> ArrayOf(const std::vector<Value>& values, std::size_t rows) {
  py::array_t<Value> array(static_cast<py::ssize_t>(rows));
  Value* data = array.mutable_data();
  const std::size_t have = std::min(values.size(), rows);
  // An empty vector may return a null data(), which memcpy must not be given even for zero bytes.
  if (have > 0) std::memcpy(data, values.data(), have * sizeof(Value));
  std::fill(data + have, data + rows, Value{});
  return array;
}

py::object ListOf(const std::vector<std::string>& texts) {
  py::list list(texts.size());
  for (std::size_t k = 0; k < texts.size(); ++k) list[k] = py::str(texts[k]);
  return list;
}

py::object ListOf(const std::vector<int32_t>& values) {
  py::list list(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) list[k] = py::int_(values[k]);
  return list;
}

py::object ListOf(const std::vector<double>& values) {
  py::list list(values.size());
  for (std::size_t k = 0; k < values.size(); ++k) list[k] = py::float_(values[k]);
  return list;
}

// The column's values as a list, None where null.
template <typename Value>
py::list ObjectColumn(const std::vector<Value>& values, const std::vector<uint8_t>& nulls,
                      std::size_t rows) {
  py::list list(rows);
  for (std::size_t row = 0; row < rows; ++row) {
    // Put adds no value for a null row, so rows past the end of values are null. A null row
    // followed by a value holds only padding, which the nulls vector has to tell apart.
    const bool isNull = row >= values.size() || (row < nulls.size() && nulls[row] != 0);
    if (isNull) {
      list[row] = py::none();
    } else if constexpr (std::is_same_v<Value, std::string>) {
      list[row] = py::str(values[row]);
    } else {
      list[row] = ListOf(values[row]);
    }
  }
  return list;
}

}  // namespace

double ShortestSingleValue(float value) {
  // NaN and the infinities return before the text step, so that from_chars only sees finite
  // numbers.
  if (std::isnan(value)) return std::numeric_limits<double>::quiet_NaN();
  if (std::isinf(value)) return static_cast<double>(value);
  // Going through text drops the digits that widening exposes: 0.1f cast to double is
  // 0.10000000149011612, while the text 0.1 parses to 0.1.
  const std::string text = app::FloatText(value);
  double parsed = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), parsed);
  return parsed;
}

// Single and real map to one kind because both are stored as doubles, so a column may mix them
// without starting a new segment. Null maps to none, which Fits accepts against any kind.
RowColumns::Kind RowColumns::KindOf(app::FieldValue::Kind kind) {
  using From = app::FieldValue::Kind;
  switch (kind) {
    case From::flag:
      return Kind::flag;
    case From::integer:
      return Kind::integer;
    case From::single:
    case From::real:
      return Kind::real;
    case From::text:
      return Kind::text;
    case From::integers:
      return Kind::integers;
    case From::singles:
      return Kind::singles;
    case From::texts:
      return Kind::texts;
    case From::null:
      break;
  }
  return Kind::none;
}

bool RowColumns::Fits(const Segment& segment, const app::Record& record) {
  const auto& fields = record.Fields();
  // Equal sizes are established first, which keeps the indexing of names and columns below in
  // range.
  if (fields.size() != segment.names.size()) return false;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (fields[k].first != segment.names[k]) return false;
    const Kind kind = KindOf(fields[k].second.kind());
    // A kind of none on either side is no conflict: a column that has seen only nulls accepts an
    // integer, and from then on a text in that column ends the segment.
    if (kind != Kind::none && segment.columns[k].kind != Kind::none &&
        kind != segment.columns[k].kind) {
      return false;
    }
  }
  return true;
}

// Add passes the segment's row count as row, so no vector is longer than row and resize(row) only
// pads. With 5, null, 7 the integers go from [5] to [5, 0] to [5, 0, 7], and nulls stays [0, 1].
void RowColumns::Put(Column& column, std::size_t row, const app::FieldValue& value) {
  using From = app::FieldValue::Kind;
  if (value.kind() == From::null) {
    column.nulls.resize(row + 1, 0);
    column.nulls[row] = 1;
    return;
  }
  // The first value that is not null fixes the column's kind for the rest of the segment.
  if (column.kind == Kind::none) column.kind = KindOf(value.kind());
  switch (value.kind()) {
    case From::flag:
    case From::integer:
      column.integers.resize(row);
      column.integers.push_back(value.Integer());
      break;
    case From::single:
      column.reals.resize(row);
      column.reals.push_back(ShortestSingleValue(value.Single()));
      break;
    case From::real:
      column.reals.resize(row);
      column.reals.push_back(value.Real());
      break;
    case From::text:
      column.texts.resize(row);
      column.texts.push_back(value.Text());
      break;
    case From::integers:
      column.integerLists.resize(row);
      column.integerLists.push_back(value.Integers());
      break;
    case From::singles: {
      column.realLists.resize(row);
      std::vector<double> reals;
      for (const float single : value.Singles()) reals.push_back(ShortestSingleValue(single));
      column.realLists.push_back(std::move(reals));
      break;
    }
    case From::texts:
      column.textLists.resize(row);
      column.textLists.push_back(value.Texts());
      break;
    case From::null:
      break;
  }
}

void RowColumns::Add(const app::Record& record) {
  if (segments_.empty() || !Fits(segments_.back(), record)) {
    Segment segment;
    segment.names = record.Names();
    segment.columns.resize(segment.names.size());
    segments_.push_back(std::move(segment));
  }
  Segment& segment = segments_.back();
  const auto& fields = record.Fields();
  for (std::size_t k = 0; k < fields.size(); ++k) {
    Put(segment.columns[k], segment.rows, fields[k].second);
  }
  // Counted only after the loop, so that all fields of a record are stored at the same row index.
  ++segment.rows;
}

std::size_t RowColumns::Rows() const {
  std::size_t rows = 0;
  for (const Segment& segment : segments_) rows += segment.rows;
  return rows;
}

py::tuple RowColumns::ColumnToPython(const Column& column, std::size_t rows) {
  // Padded in a copy because the stored vector ends at the last null row; the rows after it are
  // not null.
  std::vector<uint8_t> nulls = column.nulls;
  nulls.resize(rows, 0);
  bool anyNull = false;
  for (const uint8_t isNull : nulls) anyNull = anyNull || isNull != 0;
  py::object mask = py::none();
  if (anyNull) {
    py::array_t<bool> array(static_cast<py::ssize_t>(rows));
    for (std::size_t row = 0; row < rows; ++row) array.mutable_data()[row] = nulls[row] != 0;
    mask = array;
  }
  switch (column.kind) {
    case Kind::flag: {
      py::array_t<bool> flags(static_cast<py::ssize_t>(rows));
      for (std::size_t row = 0; row < rows; ++row) {
        flags.mutable_data()[row] = row < column.integers.size() && column.integers[row] != 0;
      }
      return py::make_tuple("b", flags, mask);
    }
    case Kind::integer:
      // Null rows read 0 in the array, just like real zeros; only the mask separates them.
      return py::make_tuple("i", ArrayOf(column.integers, rows), mask);
    case Kind::real:
      return py::make_tuple("f", ArrayOf(column.reals, rows), mask);
    case Kind::text:
      return py::make_tuple("o", ObjectColumn(column.texts, nulls, rows), mask);
    case Kind::integers:
      return py::make_tuple("o", ObjectColumn(column.integerLists, nulls, rows), mask);
    case Kind::singles:
      return py::make_tuple("o", ObjectColumn(column.realLists, nulls, rows), mask);
    case Kind::texts:
      return py::make_tuple("o", ObjectColumn(column.textLists, nulls, rows), mask);
    case Kind::none:
      break;
  }
  // Reached when the column held nothing but nulls, so no kind was ever set.
  py::list empty(rows);
  for (std::size_t row = 0; row < rows; ++row) empty[row] = py::none();
  return py::make_tuple("o", empty, mask);
}

py::list RowColumns::ToPython() const {
  py::list segments;
  for (const Segment& segment : segments_) {
    py::tuple names(segment.names.size());
    py::list columns(segment.columns.size());
    for (std::size_t k = 0; k < segment.names.size(); ++k) {
      names[k] = py::str(segment.names[k]);
      columns[k] = ColumnToPython(segment.columns[k], segment.rows);
    }
    segments.append(py::make_tuple(names, columns, segment.rows));
  }
  return segments;
}

}  // namespace tarnel_python
