// SPDX-License-Identifier: MIT
// Batch rows gathered as columns: the application layer's records (the
// program's fields, in its order) collected without the GIL, then handed to
// Python in one piece, a numpy array or a list per field, so that a batch of
// any size costs a few objects per field rather than one per value.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "report/record.h"

namespace tarnel_python {

namespace py = pybind11;

// A single-precision value as the double its shortest decimal text reads
// back as: the number a JSON reader gets from the program's output.
double ShortestSingleValue(float value);

// Rows of one shape (the same field names in the same order, each field of
// one kind in every row where it is not null) form one segment; a row of
// another shape starts the next one.
class RowColumns {
 public:
  // Needs no GIL.
  void Add(const tarnel_app::Record& record);
  std::size_t Rows() const;

  // With the GIL: a list of segments, each (names, columns, count); a
  // column is (kind, values, nulls): kind "b", "i" or "f" with a numpy
  // bool, int64 or float64 array, or "o" with a list of Python values;
  // nulls a numpy bool array, or None when no value is null.
  py::list ToPython() const;

 private:
  enum class Kind : uint8_t { none, flag, integer, real, text, integers, singles, texts };
  struct Column {
    Kind kind = Kind::none;
    std::vector<uint8_t> nulls;
    std::vector<int64_t> integers;  // flag, integer
    std::vector<double> reals;      // single (as its shortest double), real
    std::vector<std::string> texts;
    std::vector<std::vector<int32_t>> integerLists;
    std::vector<std::vector<double>> realLists;
    std::vector<std::vector<std::string>> textLists;
  };
  struct Segment {
    std::vector<std::string> names;
    std::vector<Column> columns;
    std::size_t rows = 0;
  };

  static Kind KindOf(tarnel_app::FieldValue::Kind kind);
  static bool Fits(const Segment& segment, const tarnel_app::Record& record);
  static void Put(Column& column, std::size_t row, const tarnel_app::FieldValue& value);
  static py::tuple ColumnToPython(const Column& column, std::size_t rows);

  std::vector<Segment> segments_;
};

}  // namespace tarnel_python
