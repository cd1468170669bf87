// SPDX-License-Identifier: MIT
// The report layer without the program: values as text and JSON, the fields
// of the records, the step times, and each output format's sink.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "measure/pair_analysis.h"
#include "report/record.h"
#include "report/report_fields.h"
#include "report/report_text.h"
#include "report/sinks.h"
#include "report/timing.h"

namespace tarnel_app {
namespace {

// 0.14f widened to a double prints as 0.14000000059604645, so "0.14" comes out only if the digits
// are chosen for single precision. The tests of the record formats below rely on the same rule for
// their float fields.
TEST(ReportValues, FloatsAreTheShortestTextThatReadsBackAsTheSameSingle) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float value;
    const char* text;
  };
  for (const Case& c :
       {Case{0.14f, "0.14"}, Case{1.0f, "1"}, Case{-2.5f, "-2.5"}, Case{1e-7f, "1e-07"},
        Case{nan, "nan"}, Case{inf, "inf"}, Case{-inf, "-inf"}}) {
    EXPECT_EQ(FloatText(c.value), c.text);
    // nan never compares equal, not even to itself, so only finite values go through the read-back
    // check.
    if (std::isfinite(c.value)) {
      // The comparison is exact on purpose: text that reads back as a neighbouring single would
      // fail here.
      EXPECT_EQ(std::stof(FloatText(c.value)), c.value);
    }
  }
}

TEST(ReportValues, EachKindAsTextAndJson) {
  Record record;
  // The calls chain, and the order of the calls is the order of the fields in each output below.
  // The values cover null, scalars and lists, with an empty list at the end.
  record.AddNull("none")
      .Add("flag", true)
      .AddInt("count", -3)
      .Add("single", 0.1f)
      .Add("real", 0.25)
      .Add("name", std::string("a,b"))
      .Add("integers", std::vector<int32_t>{1, 2, 3})
      .Add("singles", std::vector<float>{0.5f, std::numeric_limits<float>::quiet_NaN()})
      .Add("texts", std::vector<std::string>{"x", "y"})
      .Add("empty_texts", std::vector<std::string>{});
  // JSON has no nan, so the second element of "singles" becomes null while the list keeps its
  // length. The single 0.1f is written as 0.1, without the extra digits of its double value.
  EXPECT_EQ(ToJson(record).dump(),
            R"({"none":null,"flag":true,"count":-3,"single":0.1,"real":0.25,"name":"a,b",)"
            R"("integers":[1,2,3],"singles":[0.5,null],"texts":["x","y"],"empty_texts":[]})");
  EXPECT_EQ(CsvHeader(record),
            "none,flag,count,single,real,name,integers,singles,texts,empty_texts\n");
  // The row starts with a comma because the null field is empty. List elements are joined with
  // semicolons, so a list of numbers needs no quotes. The empty list at the end is an empty field
  // too, so in CSV it looks the same as a null.
  EXPECT_EQ(CsvRow(record), ",true,-3,0.1,0.25,\"a,b\",1;2;3,0.5;nan,x;y,\n");
  // Names are padded to the longest one, here the 11 characters of empty_texts, and two spaces
  // follow: "none" therefore gets 9 spaces. Null and an empty list both show as "-", and "a,b"
  // stays unquoted because this text is for reading.
  EXPECT_EQ(AlignedText(record),
            "none         -\nflag         true\ncount        -3\nsingle       0.1\n"
            "real         0.25\nname         a,b\nintegers     1;2;3\nsingles      0.5;nan\n"
            "texts        x;y\nempty_texts  -\n");
}

TEST(ReportValues, CsvQuotesFieldsThatHoldSeparatorsQuotesLineBreaksOrSurroundingSpace) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {{"plain", "plain"},
               {"a,b", "\"a,b\""},
               {"say \"hi\"", "\"say \"\"hi\"\"\""},
               {"two\nlines", "\"two\nlines\""},
               {"cr\r", "\"cr\r\""},
               {" padded ", "\" padded \""},
               {"\ttab", "\"\ttab\""},
               {"in side", "in side"}};
  // Each record has a single field, so the row is just that field and its line end, with no comma
  // from a neighbour.
  for (const auto& c : cases) {
    Record record;
    record.Add("name", std::string(c.text));
    EXPECT_EQ(CsvRow(record), std::string(c.field) + "\n") << c.text;
  }
}

TEST(ReportValues, TextThatIsNotUtf8KeepsEveryValidByteAndShowsUFFFDForTheRest) {
  EXPECT_EQ(Utf8Text("caf\xC3\xA9"), "caf\xC3\xA9");
  // The literal is split because a hex escape takes in each hex digit that follows it, and "b" is
  // one: written together, the escape would run on past FF.
  EXPECT_EQ(Utf8Text("a\xFF"
                     "b"),
            "a\xEF\xBF\xBD"
            "b");
  // Each byte that cannot be used gets its own U+FFFD, rather than one for the whole bad sequence:
  // these two bytes give two marks, and the surrogate and the cut sequence give three each.
  EXPECT_EQ(Utf8Text("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // overlong
  EXPECT_EQ(Utf8Text("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(Utf8Text("\xF0\x9F\x98"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // cut short
  Record record;
  record.Add("name", std::string("x\xFF"));
  // dump() is called without an error handler, so the bad byte has to be replaced before the dump,
  // when ToJson builds the value.
  EXPECT_EQ(ToJson(record).dump(), "{\"name\":\"x\xEF\xBF\xBD\"}");
}

TEST(ReportFields, AFailedRowsNullRecordKeepsEveryNameInOrder) {
  PairMeasurements shape;
  // The sample is filled with window scores so that the optional part is present when the names
  // are taken from it.
  shape.probeQuality.windows = WindowScores{};
  const Record pair = PairRecord(shape);
  // NullRecord copies the names of a sample record and makes each value null. A row that failed
  // then keeps the same columns as one that was measured, which CSV needs because its header is
  // written once.
  const Record nulls = NullRecord(pair);
  EXPECT_EQ(nulls.Names(), pair.Names());
  for (const auto& field : nulls.Fields()) {
    EXPECT_EQ(field.second.kind(), FieldValue::Kind::null) << field.first;
  }
}

TEST(ReportFields, QualityWithoutWindowsHasTheSameFieldsAsWithThem) {
  QualityScores with;
  with.windows = WindowScores{};
  with.windows->scores = {1, 2, 3, 4};
  with.windows->total = 10;
  const QualityScores without;
  EXPECT_EQ(QualityRecord(without).Names(), QualityRecord(with).Names());
  // The four scores are given by position: the first appears as window_left and the fourth as
  // window_lower.
  const OrderedJson json = ToJson(QualityRecord(with));
  EXPECT_EQ(json["window_left"], 1);
  EXPECT_EQ(json["window_lower"], 4);
  EXPECT_EQ(json["window_total"], 10);
  // Missing scores are null, not 0, so nobody can take them for a measured score of zero.
  EXPECT_TRUE(ToJson(QualityRecord(without))["window_total"].is_null());
}

TEST(ReportFields, TheAnalyzeRecordNamesTheFilesThenMeasurementsThenWarnings) {
  PairMeasurements pair;
  pair.verdict.code = -1;
  pair.verdict.accepted = true;
  pair.warnings = {{"blank_probe", "the probe is blank"}, {"low_fiq", "the FIQ is low"}};
  const Record record = AnalyzeRecord({"r.raw", "p.raw"}, pair);
  // The size check comes first and is fatal, because names.size() - 2 would wrap around to a huge
  // index on a list shorter than two.
  const std::vector<std::string> names = record.Names();
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names[0], "reference");
  EXPECT_EQ(names[1], "probe");
  EXPECT_EQ(names[names.size() - 2], "warnings");
  EXPECT_EQ(names.back(), "warnings_text");
  const OrderedJson json = ToJson(record);
  EXPECT_EQ(json["verdict_hex"], "0xFFFFFFFF");
  // A warning is split over two fields: its code goes into the list for programs, and its message
  // into one string, joined with "; ".
  EXPECT_EQ(json["warnings"], OrderedJson::array({"blank_probe", "low_fiq"}));
  EXPECT_EQ(json["warnings_text"], "the probe is blank; the FIQ is low");
  // With no warnings both fields are still there, as an empty list and an empty string, so records
  // keep the same names.
  EXPECT_EQ(ToJson(WarningsRecord({})).dump(), R"({"warnings":[],"warnings_text":""})");
}

TEST(ReportFields, VerdictCodesAreWrittenAsEightHexDigits) {
  // The signed code is shown by its 32-bit pattern, so -1 has all bits set. Smaller codes are
  // padded with zeros: 0x18 becomes 0x00000018.
  EXPECT_EQ(VerdictHex(-1), "0xFFFFFFFF");
  EXPECT_EQ(VerdictHex(0x18), "0x00000018");
  EXPECT_EQ(VerdictHex(0), "0x00000000");
}

TEST(ReportText, APairReportSaysTheVerdictBothTestsAndEachWarning) {
  PairMeasurements pair;
  pair.verdict = {0x08, false, true, false};
  pair.thresholdSet = 2;
  pair.lowerRatio = std::numeric_limits<float>::infinity();
  pair.warnings = {{"lower_ratio_not_finite", "lower/upper is infinite"}};
  const std::string text = PairText("r.raw", "p.raw", pair);
  // Only fragments of the report are looked for, so its other lines can change without touching
  // this test. The verdict line has the code twice, as hex and as decimal.
  EXPECT_NE(text.find("reference r.raw\nprobe     p.raw\n"), std::string::npos);
  EXPECT_NE(text.find("verdict   0x00000008 (8) under threshold set 2: REJECTED as a fake"),
            std::string::npos);
  EXPECT_NE(text.find("lower test   FAILED  lower/upper contrast inf"), std::string::npos);
  EXPECT_NE(text.find("middle test  passed"), std::string::npos);
  EXPECT_NE(text.find("WARNING      lower/upper is infinite [lower_ratio_not_finite]"),
            std::string::npos);
  // Default measurements hold no warnings, and the report says "none" rather than leaving the line
  // out.
  EXPECT_NE(PairText("r", "p", PairMeasurements{}).find("\n  warnings     none\n"),
            std::string::npos);
}

TEST(ReportTiming, StepsBecomeFieldsInOrderAndOneLineOfText) {
  const std::vector<StepTime> steps = {{"load", 1.5}, {"quality", 0.25}, {"total", 1.75}};
  Record record;
  record.Add("frame", std::string("f.raw"));
  std::string text = "report\n";
  // The steps are added after the fields already in the record, each as time_<step>_ms. The text
  // gains one line with three decimals, so 1.5 shows as 1.500, while the record keeps the number
  // itself.
  AppendTiming(steps, record, text);
  EXPECT_EQ(record.Names(), (std::vector<std::string>{"frame", "time_load_ms", "time_quality_ms",
                                                      "time_total_ms"}));
  EXPECT_EQ(ToJson(record)["time_quality_ms"], 0.25);
  EXPECT_EQ(text, "report\ntiming: load 1.500 ms; quality 0.250 ms; total 1.750 ms\n");
}

TEST(ReportTiming, AStepTimerEndsWithTheTotalOfItsSteps) {
  StepTimer timer;
  timer.Mark("first");
  timer.Mark("second");
  const std::vector<StepTime> steps = timer.Finish();
  // Two marks give three entries, as Finish adds the total at the end. The check is fatal because
  // the lines below index up to 2.
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].step, "first");
  EXPECT_EQ(steps[2].step, "total");
  EXPECT_NEAR(steps[2].milliseconds, steps[0].milliseconds + steps[1].milliseconds, 1e-9);
}

// A sink's output, kept apart from the process's streams.
struct Captured {
  std::string data;
  std::string aside;
  // Both lambdas hold a pointer to this object, so it must stay in place for as long as a sink may
  // write through them.
  SinkTargets Targets() {
    return {[this](std::string_view text) { data += text; },
            [this](std::string_view text) { aside += text; }};
  }
};

// The ratio 0.5 is exact in binary, so the expected outputs below can spell the whole row out byte
// for byte.
Record Row(int index, const std::string& name) {
  Record record;
  record.AddInt("index", index).Add("name", name).Add("ratio", 0.5f);
  return record;
}

// The JSON form goes into a document of rows and summary. The text form follows the rows in the
// text format and goes aside for JSON lines and CSV.
const SummaryOutput kSummary{OrderedJson{{"pairs", 2}}, "summary: 2 pairs\n", ""};

TEST(ReportSinks, TextWritesEachRecordsTextAndTheSummaryAfterABlankLine) {
  Captured out;
  const auto sink = MakeRecordSink(OutputFormat::text, out.Targets());
  sink->Add(Row(1, "a"), "row 1\n");
  EXPECT_EQ(out.data, "row 1\n");  // as it comes, for a long batch
  sink->Add(Row(2, "b"), "row 2\n");
  sink->Finish(kSummary);
  EXPECT_EQ(out.data, "row 1\nrow 2\n\nsummary: 2 pairs\n");
  EXPECT_EQ(out.aside, "");

  Captured single;
  const auto one = MakeRecordSink(OutputFormat::text, single.Targets());
  one->Add(Row(1, "a"), "report\n");
  // Without a summary, Finish adds nothing, not even the blank line that parts the rows from a
  // summary.
  one->Finish();
  EXPECT_EQ(single.data, "report\n");
}

TEST(ReportSinks, JsonIsAnObjectForOneRecordAnArrayForSeveralAndRowsWithTheSummary) {
  Captured one;
  auto sink = MakeRecordSink(OutputFormat::json, one.Targets());
  // The second argument is the record's text form, which only the text sink writes; here it must
  // not show up in the output.
  sink->Add(Row(1, "a"), "ignored");
  EXPECT_EQ(one.data, "");  // one document, written at the end
  sink->Finish();
  EXPECT_EQ(one.data, "{\n  \"index\": 1,\n  \"name\": \"a\",\n  \"ratio\": 0.5\n}\n");

  Captured several;
  sink = MakeRecordSink(OutputFormat::json, several.Targets());
  sink->Add(Row(1, "a"), "");
  sink->Add(Row(2, "b"), "");
  sink->Finish();
  // Only the shape is checked here, so the output is parsed. The exact bytes of an array are
  // compared further down.
  const OrderedJson array = OrderedJson::parse(several.data);
  ASSERT_TRUE(array.is_array());
  EXPECT_EQ(array.size(), 2u);
  EXPECT_EQ(array[1]["name"], "b");

  Captured none;
  sink = MakeRecordSink(OutputFormat::json, none.Targets());
  sink->Finish();
  // No records still make a valid document, an empty array, rather than empty output.
  EXPECT_EQ(none.data, "[]\n");

  // Rows are written as they come, byte for byte the whole document's dump.
  for (const int rows : {0, 1, 3}) {
    Captured batch;
    sink = MakeRecordSink(OutputFormat::json, batch.Targets(), JsonDocument::rowsAndSummary);
    OrderedJson expected;
    expected["rows"] = OrderedJson::array();
    for (int k = 1; k <= rows; ++k) {
      // The line break in the name has to come out escaped, or the streamed rows would differ from
      // the dump of the whole document.
      sink->Add(Row(k, "a\nb"), "");
      EXPECT_NE(batch.data, "") << "row " << k << " is not held back";
      // In the raw literal the backslash and n stay two characters, so it is the JSON parser that
      // makes the line break. The index 0 only holds the field's place and is set on the next
      // line.
      expected["rows"].push_back(OrderedJson::parse(R"({"index":0,"name":"a\nb","ratio":0.5})"));
      expected["rows"].back()["index"] = k;
    }
    sink->Finish(kSummary);
    expected["summary"] = OrderedJson::parse(R"({"pairs":2})");
    EXPECT_EQ(batch.data, expected.dump(2) + "\n") << rows;
    EXPECT_EQ(batch.aside, "");
  }
  // Several records as the array's dump, also for a nested value.
  Captured nested;
  sink = MakeRecordSink(OutputFormat::json, nested.Targets());
  Record withList = Row(1, "a");
  // The list inside the record adds a further level of indentation. A record dumped by itself
  // starts at depth zero, but inside the array each of its lines must sit two spaces deeper.
  withList.Add("codes", std::vector<std::string>{"x", "y"});
  sink->Add(withList, "");
  sink->Add(Row(2, "b"), "");
  sink->Add(Row(3, "c"), "");
  sink->Finish();
  OrderedJson expectedArray = OrderedJson::array();
  expectedArray.push_back(ToJson(withList));
  expectedArray.push_back(ToJson(Row(2, "b")));
  expectedArray.push_back(ToJson(Row(3, "c")));
  EXPECT_EQ(nested.data, expectedArray.dump(2) + "\n");
}

TEST(ReportSinks, JsonLinesAndCsvKeepOneKindOfRowAndPutTheSummaryAside) {
  Captured lines;
  auto sink = MakeRecordSink(OutputFormat::jsonl, lines.Targets());
  sink->Add(Row(1, "a"), "ignored");
  // The record is written during Add, as one compact line, so a reader can take it before the
  // batch ends.
  EXPECT_EQ(lines.data, "{\"index\":1,\"name\":\"a\",\"ratio\":0.5}\n");
  sink->Add(Row(2, "b,c"), "");
  sink->Finish(kSummary);
  EXPECT_EQ(
      lines.data,
      "{\"index\":1,\"name\":\"a\",\"ratio\":0.5}\n{\"index\":2,\"name\":\"b,c\",\"ratio\":0.5}\n");
  // The summary is no record, so it goes to the other target and each line of the data parses as a
  // row.
  EXPECT_EQ(lines.aside, "summary: 2 pairs\n");

  Captured csv;
  sink = MakeRecordSink(OutputFormat::csv, csv.Targets());
  sink->Add(Row(1, "a"), "ignored");
  sink->Add(Row(2, "b,c"), "");
  sink->Finish(kSummary);
  // The header comes from the first record's names and is written once.
  EXPECT_EQ(csv.data, "index,name,ratio\n1,a,0.5\n2,\"b,c\",0.5\n");
  EXPECT_EQ(csv.aside, "summary: 2 pairs\n");

  Captured empty;
  sink = MakeRecordSink(OutputFormat::csv, empty.Targets());
  sink->Finish();
  EXPECT_EQ(empty.data, "");  // no record, no header
}

}  // namespace
}  // namespace tarnel_app
