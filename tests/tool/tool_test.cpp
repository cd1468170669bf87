// SPDX-License-Identifier: MIT
// End-to-end tests of the tarnel program.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ortova.h"
#include "tarnel.h"
#include "tool_runner.h"

namespace tarnel_tool_test {
namespace {

// Runs the tarnel program as a user would and checks its exit status, its output and the files it
// leaves. Tests build their input in a scratch folder of their own, often with synth, run commands
// there and parse what comes back. For the numbers, the same library functions are called in this
// process on the same bytes and must give equal values. Pictures are read back through libpng, so
// a file counts as valid only when its pixels decode, not just its header.
struct DecodedPng {
  bool valid = false;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;
};

// Decodes in the format the file itself has, because image.format is left as the header set it; a
// test can therefore check that a picture really is RGB. If the header cannot be read, the result
// stays invalid with zero sizes. If only the pixels fail, the sizes are filled in but valid is
// false.
DecodedPng DecodePng(const fs::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  DecodedPng result;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
  result.width = image.width;
  result.height = image.height;
  result.format = image.format;
  // PNG_IMAGE_SIZE depends on the width, height and format, so the buffer can be sized only after
  // the header has been read.
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  result.valid = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return result;
}

// The two zeros mean no conversion to 8 bits and a row stride worked out from the width. With
// PNG_FORMAT_LINEAR_Y each pixel takes two bytes and the file keeps a bit depth of 16, which the
// bad input test relies on.
bool WritePng(const fs::path& path, const std::vector<uint8_t>& pixels, uint32_t width,
              uint32_t height, uint32_t format) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

// The comment line in the header makes the program's reader cope with one. The pixel count is not
// checked against the width and height, so callers must pass matching data, or cut the result
// afterwards when they want a broken file.
std::vector<uint8_t> PgmBytes(const std::vector<uint8_t>& pixels, int32_t width, int32_t height,
                              int maxValue = 255) {
  const std::string header = "P5\n# written by the test\n" + std::to_string(width) + " " +
                             std::to_string(height) + "\n" + std::to_string(maxValue) + "\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return bytes;
}

// Counts newline characters, so a last line without one is not counted. A result of 1 for an error
// message therefore also shows that the message ends its line.
int LineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The library computes in float while JSON numbers are read as double. Rounding back to float
// allows an exact comparison, provided the report printed enough digits to identify the float.
float Single(const Json& value) { return static_cast<float>(value.get<double>()); }

using ToolTest = ToolFolderTest;

// ---- The library called directly, for comparison -------------------------

struct DirectAnalysis {
  // Holds the verdict; -1 means accepted as live.
  int32_t code = 0;
  // A copy of the context's fields, taken before the context is freed, so that they can be
  // compared later.
  AntiFakeContext context{};
  int32_t mainFiq = 0;
  int32_t centreUpper = 0;
  int32_t centreLower = 0;
  // In the order left, right, upper, lower, matching the report's window_ fields.
  int32_t windows[4] = {};
  int32_t windowTotal = 0;
};

// Repeats the analysis with direct library calls: both images are set before the status is asked
// for, and the quality figures are taken from the probe alone. It returns a value, so it cannot
// use the ASSERT macros; it records failures with EXPECT and returns early when there is no
// context. Both frames must have the sensor's full size.
DirectAnalysis AnalyseDirectly(const std::vector<uint8_t>& reference,
                               const std::vector<uint8_t>& probe) {
  DirectAnalysis result;
  // The finger centre used here, x 674 and y 468, has to match the program's default, since the
  // tests compare with an analyze run that gives no --centre.
  AntiFakeContext* context = AntiFake_Init(674, 468);
  EXPECT_NE(context, nullptr);
  if (context == nullptr) return result;
  EXPECT_EQ(AntiFake_SetImage(context, reference.data(), kSensorWidth, kSensorHeight, 1), 1);
  EXPECT_EQ(AntiFake_SetImage(context, probe.data(), kSensorWidth, kSensorHeight, 0), 1);
  EXPECT_EQ(AntiFake_GetStatus(context, &result.code, 0), 1);
  // Has to come before AntiFake_Free, after which the context may not be read.
  result.context = *context;
  result.mainFiq = ComputeMainFIQ(context, probe.data(), kSensorWidth, kSensorHeight);
  int32_t middle = 0;
  ComputeFingerCenterFIQ(context, probe.data(), kSensorWidth, kSensorHeight, &result.centreUpper,
                         &middle, &result.centreLower);
  AntiFake_Free(context);

  // The documented window area: an upright 250 x 250 square centred on the centre.
  ortova_rectifier* handle = nullptr;
  EXPECT_EQ(ortova_init(&handle), 0);
  ortova_quality(handle, 0);
  ortova_size_origin(handle, kSensorWidth, kSensorHeight);
  // The corners follow from the centre (674, 468) and half the side, 125: x runs from 674 - 125 =
  // 549 to 549 + 250 = 799, and y from 468 - 125 = 343 to 343 + 250 = 593. They are given as upper
  // left, upper right, lower left, lower right. A changed centre means new corners here.
  ortova_grid(handle, 549, 343, 799, 343, 549, 593, 799, 593);
  ortova_size_target(handle, 250, 250);
  result.windowTotal =
      ComputeMainFIQEx(handle, probe.data(), kSensorWidth, kSensorHeight, 250, 250, result.windows);
  ortova_free(handle);
  return result;
}

// Compares floats for exact equality, not within a tolerance, because both sides come from the
// same calculation on the same bytes. A missing field makes at() throw, which fails the test as
// well.
void ExpectAgreesWithLibrary(const Json& report, const DirectAnalysis& direct) {
  // The order is that of the context's arrays: index 0 is upper, 1 middle and 2 lower.
  const char* regions[3] = {"upper", "middle", "lower"};
  EXPECT_EQ(report.at("verdict_code").get<int32_t>(), direct.code);
  EXPECT_EQ(report.at("accepted").get<bool>(), direct.code == -1);
  for (int k = 0; k < 3; ++k) {
    const std::string region = regions[k];
    EXPECT_EQ(Single(report.at("blue_contrast_" + region)), direct.context.blueContrast[k])
        << region;
    EXPECT_EQ(Single(report.at("ref_blue_mean_" + region)), direct.context.refBlueMean[k])
        << region;
    EXPECT_EQ(Single(report.at("ref_red_mean_" + region)), direct.context.refRedMean[k]) << region;
    EXPECT_EQ(report.at("ref_blue_peak_" + region).get<int32_t>(), direct.context.refBluePeak[k]);
    EXPECT_EQ(report.at("region_" + region + "_x").get<int32_t>(), direct.context.regionRect[k].x);
  }
  // Both ratios divide by the upper region's contrast. The division is done in float, as the
  // reported values are compared as floats.
  const float* c = direct.context.blueContrast;
  EXPECT_EQ(Single(report.at("lower_ratio")), c[2] / c[0]);
  EXPECT_EQ(Single(report.at("middle_ratio")), c[1] / c[0]);
  EXPECT_EQ(report.at("red_high_level").get<int32_t>(), direct.context.redHighLevel);
  EXPECT_EQ(report.at("main_fiq").get<int32_t>(), direct.mainFiq);
  // The eight scan lines are not compared one by one; their sum must equal the main figure, which
  // ties the reported parts to the library's total.
  int32_t lineSum = 0;
  for (int line = 1; line <= 8; ++line) {
    lineSum += report.at("scan_line_" + std::to_string(line)).get<int32_t>();
  }
  EXPECT_EQ(lineSum, direct.mainFiq);
  EXPECT_EQ(report.at("centre_line_upper").get<int32_t>(), direct.centreUpper);
  EXPECT_EQ(report.at("centre_line_lower").get<int32_t>(), direct.centreLower);
  const char* windows[4] = {"left", "right", "upper", "lower"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(report.at(std::string("window_") + windows[k]).get<int32_t>(), direct.windows[k]);
  }
  EXPECT_EQ(report.at("window_total").get<int32_t>(), direct.windowTotal);
}

// ---- demo and analyze ----------------------------------------------------

TEST_F(ToolTest, DemoShowsBothVerdictsAndWritesPictures) {
  // Runs demo twice, into different folders: once for the wording a person reads and once as JSON
  // for the fields and pictures.
  const ToolRun text = Run({"demo", "--output-dir", "shown"});
  ASSERT_EQ(text.exitStatus, 0) << text.err;
  EXPECT_NE(text.out.find("ACCEPTED as a live finger"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("REJECTED as a fake"), std::string::npos) << text.out;

  const ToolRun run = Run({"demo", "--output-dir", "demo", "--format", "json"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const Json reports = Json::parse(run.out);
  // Stops the test before the entries are indexed if there are not exactly two.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].at("pair"), "live");
  EXPECT_EQ(reports[0].at("verdict_code"), -1);
  EXPECT_EQ(reports[1].at("pair"), "fake");
  EXPECT_FALSE(reports[1].at("accepted").get<bool>());
  for (const Json& report : reports) {
    // The picture field holds a path as the program sees it from its working folder, so Path turns
    // it into one this process can open.
    const DecodedPng picture = DecodePng(Path(report.at("picture").get<std::string>()));
    EXPECT_TRUE(picture.valid);
    EXPECT_EQ(picture.width, 1600u);
    EXPECT_EQ(picture.height, 1200u);
    EXPECT_EQ(picture.format, static_cast<uint32_t>(PNG_FORMAT_RGB));
  }
}

// The main check of the numbers: one synthetic pair of each kind is analysed by the program and by
// AnalyseDirectly, and the whole report must agree.
TEST_F(ToolTest, AnalyzeAgreesWithTheLibraryCalledDirectly) {
  for (const std::string kind : {"live", "fake"}) {
    SCOPED_TRACE(kind);
    Synth(kind, 5, kind);
    const ToolRun run =
        Run({"analyze", kind + "-reference.raw", kind + "-probe.raw", "--format", "json"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Json report = Json::parse(run.out);
    const DirectAnalysis direct = AnalyseDirectly(ReadBytes(Path(kind + "-reference.raw")),
                                                  ReadBytes(Path(kind + "-probe.raw")));
    ExpectAgreesWithLibrary(report, direct);
    // Agreement alone would also hold if both sides gave the same wrong verdict, so the verdict is
    // checked against the kind that was synthesised.
    EXPECT_EQ(direct.code == -1, kind == "live");
  }
}

// The same two frames are given as raw, PGM and PNG files. A reader that trusted the extension
// would fail, as reference.png holds a PGM, probe.pgm holds a PNG and probe.dat holds raw bytes.
TEST_F(ToolTest, FramesAreReadByContentNotByName) {
  Synth("live", 9, "pair");
  const std::vector<uint8_t> reference = ReadBytes(Path("pair-reference.raw"));
  const std::vector<uint8_t> probe = ReadBytes(Path("pair-probe.raw"));
  // Written here, not by the tool, and named against their content.
  WriteBytes(Path("reference.png"), PgmBytes(reference, kSensorWidth, kSensorHeight));
  ASSERT_TRUE(WritePng(Path("probe.pgm"), probe, kSensorWidth, kSensorHeight, PNG_FORMAT_GRAY));
  WriteBytes(Path("probe.dat"), probe);

  const auto verdictFields = [&](const std::string& ref, const std::string& prb) {
    const ToolRun run = Run({"analyze", ref, prb, "--format", "json"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // An empty output becomes an empty object, so a failed run is reported by the check above and
    // not by a parse error.
    Json report = Json::parse(run.out.empty() ? "{}" : run.out);
    // These two fields differ between the runs because the file names do; without them the whole
    // reports can be compared, the measured numbers included.
    report.erase("reference");
    report.erase("probe");
    return report;
  };
  const Json fromRaw = verdictFields("pair-reference.raw", "pair-probe.raw");
  EXPECT_EQ(fromRaw.at("verdict_code"), -1);
  EXPECT_EQ(verdictFields("reference.png", "probe.pgm"), fromRaw);
  EXPECT_EQ(verdictFields("reference.png", "probe.dat"), fromRaw);
}

// Only the verdict and the presence of the timing fields are compared between formats, since each
// format comes from a separate run and the times differ from run to run.
TEST_F(ToolTest, EveryFormatCarriesTheSameVerdict) {
  Synth("fake", 2, "f");
  const std::vector<std::string> pair = {"analyze", "f-reference.raw", "f-probe.raw", "--timing"};
  auto with = [&](const std::string& format) {
    std::vector<std::string> arguments = pair;
    arguments.insert(arguments.end(), {"--format", format});
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return run.out;
  };
  const Json object = Json::parse(with("json"));
  const std::vector<Json> lines = JsonLines(with("jsonl"));
  ASSERT_EQ(lines.size(), 1u);
  // verdict_hex is the code's 32-bit pattern: -17 is 2^32 - 17, which is 0xFFFFFFEF, the value
  // looked for in the CSV and text forms below.
  EXPECT_EQ(lines[0].at("verdict_hex"), object.at("verdict_hex"));
  EXPECT_TRUE(object.contains("time_comparison_pass_ms"));
  const std::string csv = with("csv");
  // One header line and one row.
  ASSERT_EQ(LineCount(csv), 2);
  // A search from position 0 backwards can only match at the start, so this is a test for a
  // prefix: the columns must begin in this order.
  EXPECT_EQ(csv.rfind("reference,probe,threshold_set,verdict_code,verdict_hex,", 0), 0u) << csv;
  EXPECT_NE(csv.find(",0xFFFFFFEF,"), std::string::npos);
  const std::string text = with("text");
  EXPECT_NE(text.find("0xFFFFFFEF (-17)"), std::string::npos) << text;
  EXPECT_NE(text.find("timing:"), std::string::npos);
}

// Every command that works on frames reports its steps' times on request,
// and those that write files print nothing without it.
TEST_F(ToolTest, TimingIsOfferedByEveryFrameCommand) {
  Synth("live", 4, "t");
  const std::vector<std::vector<std::string>> commands = {
      {"quality", "t-probe.raw"},
      {"stats", "t-probe.raw"},
      {"render", "t-probe.raw", "-o", "t.png"},
      {"render", "t-probe.raw", "--reference", "t-reference.raw", "-o", "t-pair.png"},
      {"split", "t-probe.raw", "-o", "t-planes"},
      {"smooth", "t-probe.raw", "--colour", "green", "-o", "t-green.raw"},
      {"synth", "--kind", "fake", "--seed", "5", "-o", "t-synth"},
  };
  // Copies each entry, so the options appended here do not change the table.
  for (std::vector<std::string> arguments : commands) {
    arguments.insert(arguments.end(), {"--timing", "--format", "json"});
    const ToolRun run = Run(arguments);
    ASSERT_EQ(run.exitStatus, 0) << arguments[0] << ": " << run.err;
    const Json object = Json::parse(run.out);
    EXPECT_TRUE(object.contains("time_total_ms")) << arguments[0] << ": " << run.out;
  }
  // The same kind of command without --timing or --format has to leave standard output empty, so
  // that it can be used in scripts without stray text.
  for (const std::vector<std::string>& quiet :
       {std::vector<std::string>{"render", "t-probe.raw", "-o", "quiet.png"},
        std::vector<std::string>{"smooth", "t-probe.raw", "--colour", "blue", "-o", "quiet.raw"}}) {
    const ToolRun run = Run(quiet);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "") << quiet[0];
  }
}

// ---- batch ---------------------------------------------------------------

TEST_F(ToolTest, BatchKeepsOrderReportsTheBrokenPairAndComputesRates) {
  Synth("live", 1, "live1");
  Synth("live", 2, "live2");
  Synth("fake", 1, "fake1");
  Synth("fake", 2, "fake2");
  WriteBytes(Path("cut.raw"), std::vector<uint8_t>(1000, 7));
  // live2 is labelled fake and fake2 live: one fake accepted, one live rejected.
  const std::string manifest =
      "reference,probe,label\n"
      "live1-reference.raw,live1-probe.raw,live\n"
      "fake1-reference.raw,fake1-probe.raw,fake\n"
      "cut.raw,fake1-probe.raw,fake\n"
      "live2-reference.raw,live2-probe.raw,fake\n"
      "fake2-reference.raw,fake2-probe.raw,live\n";
  // Paths in a manifest are taken from the manifest's own folder.
  fs::create_directory(Path("set"));
  {
    std::ofstream file(Path("set/manifest.csv"));
    std::istringstream rows(manifest);
    std::string row;
    std::getline(rows, row);
    file << row << "\n";
    while (std::getline(rows, row)) {
      const std::size_t comma = row.find(',');
      file << "../" << row.substr(0, comma + 1) << "../" << row.substr(comma + 1) << "\n";
    }
  }
  const ToolRun run = Run({"batch", "set/manifest.csv", "--jobs", "3", "--format", "jsonl",
                           "--summary", "summary.json"});
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  const std::vector<Json> rows = JsonLines(run.out);
  ASSERT_EQ(rows.size(), 5u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].at("index"), static_cast<int>(i) + 1);
    EXPECT_EQ(rows[i].at("status"), i == 2 ? "error" : "ok");
  }
  EXPECT_NE(rows[2].at("error").get<std::string>().find("cut.raw: truncated raw frame"),
            std::string::npos);
  EXPECT_TRUE(rows[2].at("verdict_code_set0").is_null());
  EXPECT_EQ(rows[0].at("accepted_set0"), true);
  EXPECT_EQ(rows[1].at("accepted_set0"), false);
  EXPECT_EQ(rows[3].at("probe"), "live2-probe.raw");

  const Json summary = Json::parse(ReadBytes(Path("summary.json")));
  EXPECT_EQ(summary.at("failed"), 1);
  for (const Json& set : summary.at("sets")) {
    EXPECT_EQ(set.at("fake_total"), 2);
    EXPECT_EQ(set.at("fake_accepted"), 1);
    EXPECT_EQ(set.at("apcer_pooled"), 0.5);
    EXPECT_EQ(set.at("live_total"), 2);
    EXPECT_EQ(set.at("live_rejected"), 1);
    EXPECT_EQ(set.at("bpcer"), 0.5);
  }
  // The same rows, in the same order, with one worker and from standard input.
  const ToolRun serial = Run({"batch", "-", "--format", "jsonl"}, manifest);
  EXPECT_EQ(JsonLines(serial.out), rows);
}

TEST_F(ToolTest, BatchTakesAFolderLabelledByItsSubfolders) {
  Synth("live", 3, "l");
  Synth("fake", 3, "f");
  fs::create_directories(Path("captures/live"));
  fs::create_directories(Path("captures/fake"));
  fs::rename(Path("l-reference.raw"), Path("captures/live/001.raw"));
  fs::rename(Path("l-probe.raw"), Path("captures/live/002.raw"));
  fs::rename(Path("f-reference.raw"), Path("captures/fake/001.raw"));
  fs::rename(Path("f-probe.raw"), Path("captures/fake/002.raw"));
  const ToolRun run = Run({"batch", "captures", "--format", "json"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const Json document = Json::parse(run.out);
  ASSERT_EQ(document.at("rows").size(), 2u);
  for (const Json& row : document.at("rows")) {
    EXPECT_EQ(row.at("accepted_set0"), row.at("label") == "live") << row.at("reference");
  }
  EXPECT_EQ(document.at("summary").at("sets")[0].at("apcer_pooled"), 0.0);
  EXPECT_EQ(document.at("summary").at("sets")[0].at("bpcer"), 0.0);
}

// ---- bad input -----------------------------------------------------------

TEST_F(ToolTest, BadInputGivesOneLineNamingTheProblem) {
  Synth("live", 4, "ok");
  const std::vector<uint8_t> frame = ReadBytes(Path("ok-probe.raw"));
  WriteBytes(Path("short.raw"), std::vector<uint8_t>(frame.begin(), frame.end() - 1));
  std::vector<uint8_t> longer = frame;
  longer.push_back(0);
  WriteBytes(Path("long.raw"), longer);
  WriteBytes(Path("photo.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'});
  std::vector<uint8_t> cutPgm = PgmBytes(frame, kSensorWidth, kSensorHeight);
  cutPgm.resize(cutPgm.size() - 10);
  WriteBytes(Path("cut.pgm"), cutPgm);
  WriteBytes(Path("deep.pgm"), PgmBytes(std::vector<uint8_t>(8, 0), 2, 2, 65535));
  WriteBytes(Path("small.pgm"), PgmBytes(std::vector<uint8_t>(640 * 480, 9), 640, 480));
  ASSERT_TRUE(WritePng(Path("deep.png"), std::vector<uint8_t>(16 * 16 * 2, 0), 16, 16,
                       PNG_FORMAT_LINEAR_Y));
  fs::create_directory(Path("folder"));

  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string message;
  };
  const Case cases[] = {
      {{"analyze", "absent.raw", "ok-probe.raw"}, 1, "absent.raw: cannot open"},
      {{"analyze", "folder", "ok-probe.raw"}, 1, "folder: is a directory"},
      {{"analyze", "ok-reference.raw", "short.raw"}, 1, "short.raw: truncated raw frame"},
      {{"analyze", "ok-reference.raw", "long.raw"}, 1, "long.raw: oversized raw frame"},
      {{"quality", "photo.jpg"}, 1, "photo.jpg: unsupported format (JPEG)"},
      {{"quality", "ok-probe.raw", "--size", "800x600"}, 1, "ok-probe.raw: oversized raw frame"},
      {{"analyze", "small.pgm", "ok-probe.raw"}, 1, "small.pgm: frame is 640x480"},
      {{"stats", "cut.pgm"}, 1, "cut.pgm: truncated PGM"},
      {{"stats", "deep.pgm"}, 1, "deep.pgm: unsupported PGM: maximum value 65535 is not 255"},
      {{"stats", "deep.png"}, 1, "deep.png: PNG of bit depth 16"},
      {{"analyze", "ok-reference.raw", "ok-probe.raw", "--centre", "674"}, 2, "--centre '674'"},
      {{"quality", "ok-probe.raw", "--centre", "1,2,3"}, 2, "--centre '1,2,3'"},
      {{"stats", "ok-probe.raw", "--roi", "1,2,x,4"}, 2, "--roi '1,2,x,4'"},
      {{"stats", "ok-probe.raw", "--roi", "1500,0,200,10"}, 2, "--roi '1500,0,200,10' lies outside the 1600x1200 frame"},
      {{"quality", "ok-probe.raw", "--size", "0x5"}, 2, "--size '0x5'"},
      {{"render", "ok-probe.raw", "-o", "absent/picture.png"},
       1,
       "absent/picture.png: cannot be written"},
      {{"render", "ok-probe.raw", "-o", "folder"}, 1, "folder: is a directory"},
      {{"analyze", "a.raw", "b.raw", "--frobnicate"}, 2, "--frobnicate"},
      {{"batch", "absent.csv"}, 1, "absent.csv: cannot open: No such file"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    SCOPED_TRACE(shown);
    const ToolRun run = Run(c.arguments);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind("tarnel: ", 0), 0u) << run.err;
  }
  for (const std::string& name : FolderEntries(folder_.path())) {
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
  }
  EXPECT_TRUE(FolderEntries(Path("folder")).empty());
}

// The old file holds three recognisable bytes instead of a real picture, so even a partial
// overwrite would show.
TEST_F(ToolTest, AFailedAnalysisLeavesTheOldPictureUntouched) {
  Synth("live", 6, "p");
  WriteBytes(Path("picture.png"), {'o', 'l', 'd'});
  // The reference is truncated: the analysis fails before the picture is complete.
  WriteBytes(Path("cut.raw"), std::vector<uint8_t>(10, 1));
  const ToolRun run = Run({"analyze", "cut.raw", "p-probe.raw", "--picture", "picture.png"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(ReadBytes(Path("picture.png")), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// ---- pictures, Bayer utilities, statistics -------------------------------

TEST_F(ToolTest, RenderWritesAPngOfTheFrameSize) {
  Synth("live", 7, "r");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"render", "r-probe.raw", "-o", "single.png"},
        std::vector<std::string>{"render", "r-probe.raw", "--reference", "r-reference.raw", "-o",
                                 "pair.png"}}) {
    const ToolRun run = Run(arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // The output name is the last argument in both commands.
    const DecodedPng picture = DecodePng(Path(arguments[arguments.size() - 1]));
    EXPECT_TRUE(picture.valid);
    EXPECT_EQ(picture.width, 1600u);
    EXPECT_EQ(picture.height, 1200u);
  }
  // render is not tied to the sensor's size: the picture takes its dimensions from the frame
  // given.
  WriteBytes(Path("odd.pgm"), PgmBytes(std::vector<uint8_t>(640 * 480, 90), 640, 480));
  const ToolRun odd = Run({"render", "odd.pgm", "-o", "odd.png"});
  ASSERT_EQ(odd.exitStatus, 0) << odd.err;
  const DecodedPng picture = DecodePng(Path("odd.png"));
  EXPECT_TRUE(picture.valid);
  EXPECT_EQ(picture.width, 640u);
  EXPECT_EQ(picture.height, 480u);
}

// Uses a small frame, 64 x 48, so --size must be given: a raw file does not state its dimensions.
TEST_F(ToolTest, SplitAndSmoothMatchTheLibrary) {
  constexpr int32_t w = 64;
  constexpr int32_t h = 48;
  std::vector<uint8_t> frame(static_cast<std::size_t>(w * h));
  // A fixed pattern in which neighbouring pixels differ, so a shifted or swapped plane does not go
  // unnoticed. The cast keeps the low 8 bits: i = 8 gives 296 ^ 1 = 297, stored as 41.
  for (std::size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<uint8_t>((i * 37) ^ (i >> 3));
  WriteBytes(Path("frame.raw"), frame);

  const ToolRun split = Run({"split", "frame.raw", "--size", "64x48", "--roi", "2,4,20,10", "-o",
                             "plane", "--to", "pgm"});
  ASSERT_EQ(split.exitStatus, 0) << split.err;
  std::vector<uint8_t> planes[4];
  // Each plane takes one pixel of every 2 x 2 block, so a region of 20 x 10 gives 10 x 5 = 50
  // bytes.
  for (auto& plane : planes) plane.resize(10 * 5);
  SplitBayerData(frame.data(), w, h, 2, 4, 20, 10, planes[0].data(), planes[1].data(),
                 planes[2].data(), planes[3].data());
  // Must stay in the order of the four output pointers passed to SplitBayerData.
  const char* names[4] = {"red", "green-red-row", "green-blue-row", "blue"};
  for (int k = 0; k < 4; ++k) {
    // The header is spelled out byte by byte, "P5", "10 5" and "255" with a newline after each,
    // since the whole file is compared.
    std::vector<uint8_t> expected = {'P', '5', '\n', '1', '0', ' ', '5', '\n', '2', '5', '5', '\n'};
    expected.insert(expected.end(), planes[k].begin(), planes[k].end());
    EXPECT_EQ(ReadBytes(Path(std::string("plane-") + names[k] + ".pgm")), expected) << names[k];
  }

  for (const std::string colour : {"green", "blue"}) {
    const ToolRun smooth =
        Run({"smooth", "frame.raw", "--size", "64x48", "--colour", colour, "-o", "smooth.raw"});
    ASSERT_EQ(smooth.exitStatus, 0) << smooth.err;
    // The library smooths in place, so each colour starts from a fresh copy of the frame. The
    // program must likewise start from frame.raw, not from the smooth.raw left by the colour
    // before.
    std::vector<uint8_t> expected = frame;
    if (colour == "green") {
      BayerSmoothWithGreenOnly(expected.data(), w, h);
    } else {
      BayerSmoothWithBlueOnly(expected.data(), w, h);
    }
    EXPECT_EQ(ReadBytes(Path("smooth.raw")), expected) << colour;
  }
}

// The region 600,400,120,60 is passed to the program and to each library call; changing it in one
// place means changing it in all of them.
TEST_F(ToolTest, StatsMatchTheLibrary) {
  Synth("fake", 8, "s");
  const std::vector<uint8_t> frame = ReadBytes(Path("s-probe.raw"));
  const ToolRun run = Run({"stats", "s-probe.raw", "--roi", "600,400,120,60", "--format", "json"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const Json stats = Json::parse(run.out);
  float mean = 0, deviation = 0, red = 0, blue = 0, greenRed = 0, blueRed = 0;
  ComputeAntiData(frame.data(), kSensorWidth, kSensorHeight, 600, 400, 120, 60, &mean, &deviation,
                  &red, &blue, &greenRed, &blueRed);
  EXPECT_EQ(Single(stats.at("block_mean")), mean);
  EXPECT_EQ(Single(stats.at("block_deviation")), deviation);
  EXPECT_EQ(Single(stats.at("blue_red_ratio")), blueRed);
  int32_t histogram[256];
  ComputeHistogram(frame.data(), kSensorWidth, kSensorHeight, 600, 400, 120, 60, histogram);
  // Compared as a whole vector, so the length of 256 is checked along with the counts.
  EXPECT_EQ(stats.at("histogram").get<std::vector<int32_t>>(),
            std::vector<int32_t>(histogram, histogram + 256));
  float deviations[30];
  float ratios[30];
  ComputeAntiCurve(frame.data(), kSensorWidth, kSensorHeight, 600, 400, 120, 60, deviations,
                   ratios);
  // Indexing a constant JSON array does no bounds check, so the length is settled before the loop.
  ASSERT_EQ(stats.at("blue_red_curve").size(), 30u);
  for (int k = 0; k < 30; ++k) {
    EXPECT_EQ(Single(stats.at("deviation_curve")[static_cast<std::size_t>(k)]), deviations[k]);
    EXPECT_EQ(Single(stats.at("blue_red_curve")[static_cast<std::size_t>(k)]), ratios[k]);
  }
}

// A region the raw-block curves refuse (no whole column pair): the program
// says so, shows no curves and fails; the histogram part stays.  A block of
// one column pair is measured (the edge of the refusal).
TEST_F(ToolTest, StatsSayWhatTheLibraryRefusedAndShowNoNumbersForIt) {
  Synth("live", 8, "s");
  const ToolRun text = Run({"stats", "s-probe.raw", "--roi", "100,100,1,10"});
  EXPECT_EQ(text.exitStatus, 1);
  EXPECT_NE(text.out.find("raw-block curves: refused: the even region 100,100,0,10 is too "
                          "narrow"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("row pair  row  deviation"), std::string::npos) << text.out;
  EXPECT_NE(text.err.find("s-probe.raw: the raw-block curves of --roi 100,100,1,10: refused"),
            std::string::npos)
      << text.err;
  const ToolRun json = Run({"stats", "s-probe.raw", "--roi", "100,100,1,10", "--format", "json"});
  EXPECT_EQ(json.exitStatus, 1);
  const Json refused = Json::parse(json.out);
  EXPECT_TRUE(refused.at("deviation_curve").is_null());
  EXPECT_TRUE(refused.at("blue_red_curve").is_null());
  EXPECT_EQ(refused.at("pixel_count"), 10);
  const ToolRun pair = Run({"stats", "s-probe.raw", "--roi", "100,100,2,10", "--format", "json"});
  EXPECT_EQ(pair.exitStatus, 0) << pair.err;
  EXPECT_EQ(Json::parse(pair.out).at("deviation_curve").size(), 5u);
}

// ---- command line ----------------------------------------------------------

TEST_F(ToolTest, VersionHelpAndUsage) {
  const ToolRun version = Run({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  // The two literals are joined at compile time, so the library's version macro must be a string
  // literal. The other library offers numbers, from which the string is put together below.
  EXPECT_NE(version.out.find("libtarnel " TARNEL_VERSION_STRING), std::string::npos) << version.out;
  const std::string ortova = "libortova " + std::to_string(ORTOVA_VERSION_MAJOR) + "." +
                             std::to_string(ORTOVA_VERSION_MINOR) + "." +
                             std::to_string(ORTOVA_VERSION_PATCH);
  EXPECT_NE(version.out.find(ortova), std::string::npos) << version.out;
  // A new command has to be added to this list to have its help checked.
  for (const std::string command :
       {"analyze", "quality", "stats", "render", "split", "smooth", "batch", "synth", "demo"}) {
    const ToolRun help = Run({command, "--help"});
    EXPECT_EQ(help.exitStatus, 0) << command;
    EXPECT_NE(help.out.find("Usage: tarnel " + command), std::string::npos) << command;
  }
  const ToolRun manual = Run({"--write-man-page", "tarnel.1"});
  ASSERT_EQ(manual.exitStatus, 0) << manual.err;
  const std::vector<uint8_t> page = ReadBytes(Path("tarnel.1"));
  const std::string pageText(page.begin(), page.end());
  for (const std::string command : {"analyze", "batch", "demo"}) {
    // .SS starts a subsection in a man page; the newline after the name keeps a longer command
    // name from matching.
    EXPECT_NE(pageText.find(".SS " + command + "\n"), std::string::npos) << command;
  }
  // No command and an unknown command are both usage errors and share the status 2.
  EXPECT_EQ(Run({}).exitStatus, 2);
  EXPECT_EQ(Run({"analyse-this"}).exitStatus, 2);
}

// Other tests depend on this: they name a seed and expect the same frames on each run. The third
// pair, with another seed, shows that the seed is really used.
TEST_F(ToolTest, SynthIsDeterministicFromTheSeed) {
  Synth("live", 11, "a");
  Synth("live", 11, "b");
  Synth("live", 12, "c");
  EXPECT_EQ(ReadBytes(Path("a-probe.raw")), ReadBytes(Path("b-probe.raw")));
  EXPECT_NE(ReadBytes(Path("a-probe.raw")), ReadBytes(Path("c-probe.raw")));
  // One byte a pixel and no header: 1600 x 1200 = 1920000 bytes.
  EXPECT_EQ(ReadBytes(Path("a-reference.raw")).size(),
            static_cast<std::size_t>(kSensorWidth * kSensorHeight));
}

}  // namespace
}  // namespace tarnel_tool_test
