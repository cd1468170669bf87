// SPDX-License-Identifier: MIT
// A batch's rows and summary without the program: the rates per threshold
// set, flagged pairs kept or left out, failed rows with the fields of a
// measured one (from files, with the steps a measurement marks), and the
// readable rows.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_row.h"
#include "batch/batch_runner.h"
#include "batch/batch_summary.h"
#include "io/atomic_file.h"
#include "io/frame_io.h"
#include "measure/measurements.h"
#include "synth/synth.h"

namespace tarnel_app {
namespace {

// Builds a pair by hand, without frames, so that a test chooses the verdict itself. A flagged pair
// is one whose list of warnings is not empty.
PairMeasurements Measured(bool accepted, bool flagged = false) {
  PairMeasurements pair;
  // -1 stands for acceptance here and prints as 0xFFFFFFFF in the readable row; 0x08 serves as a
  // rejection.
  pair.verdict.code = accepted ? -1 : 0x08;
  pair.verdict.accepted = accepted;
  // The fill copies the verdict, so it has to follow the two assignments above. All threshold sets
  // then agree, and their rates come out equal.
  pair.verdictBySet.fill(pair.verdict);
  if (flagged) pair.warnings = {{"blank_probe", "the probe is blank"}};
  return pair;
}

// Three equal copies, so that the summary reports shared limits. The fields not set here stay
// zero.
std::array<ThresholdSet, kThresholdSetCount> SharedSets() {
  ThresholdSet set{};
  set.lowerRatioMax = 0.9f;
  set.middleRatioMin = 0.2f;
  set.middleRatioMax = 1.5f;
  return {set, set, set};
}

// Eight pairs go in: four fake, two live, one unlabelled and one failed. One of the four fakes is
// accepted, giving 0.25, and one of the two lives is rejected, giving 0.5.
TEST(BatchSummary, RatesCountFakesAcceptedAndLivesRejectedOverLabelledMeasuredPairs) {
  BatchSummary summary(false, SharedSets());
  summary.AddMeasured(PairLabel::fake, "gelatin", Measured(true));
  summary.AddMeasured(PairLabel::fake, "gelatin", Measured(false));
  summary.AddMeasured(PairLabel::fake, "gelatin", Measured(false));
  // Flagged, yet still in the rates because the summary was built with false: without this pair
  // the fake rate would be 1 of 3.
  summary.AddMeasured(PairLabel::fake, "gelatin", Measured(false, true));
  summary.AddMeasured(PairLabel::live, "", Measured(false));
  summary.AddMeasured(PairLabel::live, "", Measured(true));
  // An accepted pair without a label raises the measured count to 7 but enters neither rate.
  summary.AddMeasured(PairLabel::none, "", Measured(true));
  // A failed pair counts in the total and among the failures, and under no label.
  summary.AddFailed();
  const OrderedJson json = summary.Json();
  EXPECT_EQ(json["pairs"], 8);
  EXPECT_EQ(json["ok"], 7);
  EXPECT_EQ(json["failed"], 1);
  EXPECT_EQ(json["live_pairs"], 2);
  EXPECT_EQ(json["fake_pairs"], 4);
  EXPECT_EQ(json["unlabelled_pairs"], 1);
  EXPECT_EQ(json["flagged"], 1);
  EXPECT_EQ(json["excluded_flagged"], 0);
  EXPECT_EQ(json["threshold_sets_share_limits"], true);
  ASSERT_EQ(json["sets"].size(), 3u);
  for (const OrderedJson& set : json["sets"]) {
    EXPECT_EQ(set["fake_total"], 4);
    EXPECT_EQ(set["fake_accepted"], 1);
    // 0.25 and 0.5 are exact in binary, so plain equality is enough.
    EXPECT_EQ(set["apcer_pooled"], 0.25);
    EXPECT_EQ(set["apcer_by_species"][0]["species"], "gelatin");
    EXPECT_EQ(set["apcer_by_species"][0]["apcer"], 0.25);
    EXPECT_EQ(set["live_total"], 2);
    EXPECT_EQ(set["live_rejected"], 1);
    EXPECT_EQ(set["bpcer"], 0.5);
  }
  const std::string text = summary.Text();
  EXPECT_NE(text.find("summary: 8 pairs, 7 measured, 1 failed; 2 live, 4 fake, 1 unlabelled\n"),
            std::string::npos);
  EXPECT_NE(text.find("all   25.00 % (1 of 4)"), std::string::npos);
  EXPECT_NE(text.find("50.00 % (1 of 2)"), std::string::npos);
  EXPECT_NE(text.find("set  APCER pooled (fake accepted)"), std::string::npos);
  EXPECT_NE(text.find("\n       APCER gelatin:  25.00 % (1 of 4)\n"), std::string::npos);
  EXPECT_NE(text.find("share their limits (lower/upper up to 0.9, middle/upper 0.2 to 1.5)"),
            std::string::npos);
}

// With true, labelled pairs that carry warnings are left out of the rates. The accepted fake goes,
// so the fake rate falls from 1 of 2 to 0 of 1.
TEST(BatchSummary, ExcludedFlaggedPairsLeaveTheRatesAndAreCounted) {
  BatchSummary summary(true, SharedSets());
  summary.AddMeasured(PairLabel::fake, "gelatin", Measured(true, true));
  summary.AddMeasured(PairLabel::fake, "gelatin", Measured(false));
  summary.AddMeasured(PairLabel::none, "", Measured(false, true));  // flagged, not labelled
  const OrderedJson json = summary.Json();
  EXPECT_EQ(json["flagged"], 2);
  // Two pairs are flagged but one is excluded: the unlabelled pair was not part of a rate to begin
  // with.
  EXPECT_EQ(json["excluded_flagged"], 1);
  EXPECT_EQ(json["excluded_fake_accepted"], 1);
  EXPECT_EQ(json["sets"][0]["fake_total"], 1);
  EXPECT_EQ(json["sets"][0]["apcer_pooled"], 0.0);
  // A rate over no pairs is null in the JSON and a dash in the text, so it cannot be mistaken for
  // a perfect 0.
  EXPECT_TRUE(json["sets"][0]["bpcer"].is_null());  // no live pair
  EXPECT_NE(summary.Text().find("flagged: 2 of 3 measured pairs with warnings, 1 labelled ones "
                                "left out of the rates, 1 of them fake pairs the verdict "
                                "accepted\n"),
            std::string::npos);
  EXPECT_NE(summary.Text().find("-   (no pairs)"), std::string::npos);
}

// One differing limit in one set is enough to end the sharing; the text then has a row for each of
// sets 0, 1 and 2.
TEST(BatchSummary, SetsWithOtherLimitsGetARowEach) {
  std::array<ThresholdSet, kThresholdSetCount> sets = SharedSets();
  sets[2].lowerRatioMax = 0.5f;
  BatchSummary summary(false, sets);
  summary.AddMeasured(PairLabel::live, "", Measured(true));
  EXPECT_EQ(summary.Json()["threshold_sets_share_limits"], false);
  const std::string text = summary.Text();
  EXPECT_EQ(text.find("share their limits"), std::string::npos);
  // The leading newline ties the set number to the start of a line, so a digit elsewhere in the
  // text cannot match.
  for (const char* row : {"\n0  ", "\n1  ", "\n2  "}) EXPECT_NE(text.find(row), std::string::npos);
}

// Derives the file names from the index, so 12 gives r12.raw and p12.raw. They are names only: no
// such files are written.
BatchItem Item(int index, PairLabel label, std::string species = "") {
  BatchItem item;
  item.index = index;
  item.reference = "r" + std::to_string(index) + ".raw";
  item.probe = "p" + std::to_string(index) + ".raw";
  item.label = label;
  item.species = std::move(species);
  return item;
}

// A pair measured by a batch worker from files, so that its row carries the
// steps the measurement really marks.
class BatchRowsFromFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, and folder_
    // can be set only after it has succeeded.
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnel-rows-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    const SynthPair pair = SynthesizePair(SynthRequest{});
    reference_ = (folder_ / "reference.raw").string();
    probe_ = (folder_ / "probe.raw").string();
    WriteFileAtomically(reference_, EncodeFrame(pair.reference, FileFormat::raw));
    WriteFileAtomically(probe_, EncodeFrame(pair.probe, FileFormat::raw));
  }
  // Removes the folder with the frames in it, and runs even when an assertion ended the test
  // early.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
  std::string reference_;
  std::string probe_;
};

// Rows of one batch must share their field names whether or not the pair could be measured. The
// item's own fields keep their values in a failed row, while the verdict is null.
TEST_F(BatchRowsFromFiles, AFailedRowHasTheFieldsOfAMeasuredOneAllNull) {
  BatchSettings settings;
  settings.centre = kDefaultCentre;
  BatchWorker worker(settings);
  BatchItem item = Item(1, PairLabel::live);
  item.reference = reference_;
  item.probe = probe_;
  const BatchResult ok = worker.Measure(item);
  ASSERT_TRUE(ok.measurements) << ok.error;
  BatchItem missing = Item(2, PairLabel::fake, "gelatin");
  missing.reference = reference_;
  // SetUp does not write this file, so the failure comes from opening the probe while the
  // reference is readable.
  missing.probe = (folder_ / "missing.raw").string();
  const BatchResult failed = worker.Measure(missing);
  ASSERT_FALSE(failed.measurements);
  for (const bool timing : {false, true}) {
    const Record okRow = BatchRowRecord(ok, timing);
    const Record failedRow = BatchRowRecord(failed, timing);
    // The names are compared under the same timing setting, once without and once with it.
    EXPECT_EQ(failedRow.Names(), okRow.Names()) << "timing " << timing;
    const OrderedJson json = ToJson(failedRow);
    EXPECT_EQ(json["status"], "error");
    // Searches from the file name on, because the folder name changes with each run.
    EXPECT_NE(json["error"].get<std::string>().find("missing.raw: cannot open"), std::string::npos);
    EXPECT_EQ(json["label"], "fake");
    EXPECT_EQ(json["species"], "gelatin");
    EXPECT_TRUE(json["verdict_code_set0"].is_null());
    // Warnings stay an empty array and an empty text, not null, unlike the verdict.
    EXPECT_EQ(json["warnings"], OrderedJson::array());
    EXPECT_EQ(json["warnings_text"], "");
    EXPECT_EQ(ToJson(okRow)["status"], "ok");
    // Checks the type and not the value, as the verdict on the synthesized pair is not what this
    // test is about.
    EXPECT_TRUE(ToJson(okRow)["accepted_set2"].is_boolean());
  }
}

// Indexes are right-aligned in five columns, and labels are padded to the widest one, the 12
// characters of "fake:gelatin". "live" therefore gets eight spaces of padding before the two that
// separate columns.
TEST(BatchRows, ReadableRowsAlignTheirLabelsAndListWarnings) {
  const std::vector<BatchItem> items = {Item(1, PairLabel::live),
                                        Item(12, PairLabel::fake, "gelatin")};
  const std::size_t width = LabelWidth(items);
  EXPECT_EQ(width, std::string("fake:gelatin").size());
  BatchResult ok;
  ok.item = items[0];
  ok.measurements = Measured(true, true);
  EXPECT_EQ(
      BatchRowText(ok, width),
      "    1  ok     live          accepted  0xFFFFFFFF  sets 0/1/2: A/A/A  r1.raw -> p1.raw\n"
      "       WARNING  the probe is blank [blank_probe]\n");
  // The measurements stay unset, so the row shows the error in place of the verdict and the file
  // names.
  BatchResult failed;
  failed.item = items[1];
  failed.error = "p12.raw: cannot open";
  EXPECT_EQ(BatchRowText(failed, width), "   12  ERROR  fake:gelatin  p12.raw: cannot open\n");
  BatchItem lone = Item(3, PairLabel::none);
  // An input error turns the listed pair into an ERROR row. Its empty label still takes the full
  // 12 columns, which keeps the messages aligned.
  lone.inputError = "lone.raw: no partner";
  EXPECT_EQ(PairListText(items[0], width), "    1  pair   live          r1.raw -> p1.raw\n");
  EXPECT_EQ(PairListText(lone, width), "    3  ERROR                lone.raw: no partner\n");
  // Comparing the dumped string checks the order of the fields as well as their values. The
  // reference and probe names remain in the record despite the error.
  EXPECT_EQ(ToJson(PairListRecord(lone)).dump(),
            R"({"index":3,"reference":"r3.raw","probe":"p3.raw","label":"","species":"",)"
            R"("subject":"","status":"error","error":"lone.raw: no partner"})");
}

}  // namespace
}  // namespace tarnel_app
