// SPDX-License-Identifier: MIT
// What the tarnel program reports about itself and its measurements: the
// regions each measurement used, field names, help texts, usage messages and
// the man page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "tarnel.h"
#include "tool_runner.h"

namespace tarnel_tool_test {
namespace {

// These sizes are repeated as the text 64x48 in the --size arguments below, so both must change
// together. The regions asked for in the tables lie inside this frame.
constexpr int32_t kFrameWidth = 64;
constexpr int32_t kFrameHeight = 48;

// The member order is the order of X,Y,W,H in the --roi option, and the tables below fill it by
// position, so it can't be rearranged on its own.
struct Rect {
  int32_t x, y, width, height;
};

// Serves twice: as the value handed to --roi and as the form in which two regions are compared,
// which lets a failed expectation print both as readable text such as 2,4,20,10.
std::string RectText(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
         std::to_string(r.height);
}

// Joins the prefix to four suffixes, so "block_roi" reads block_roi_x, block_roi_y,
// block_roi_width and block_roi_height. A missing field makes at() throw, which fails the test
// instead of passing as zero.
Rect RectField(const Json& record, const std::string& prefix) {
  return {record.at(prefix + "_x").get<int32_t>(), record.at(prefix + "_y").get<int32_t>(),
          record.at(prefix + "_width").get<int32_t>(), record.at(prefix + "_height").get<int32_t>()};
}

// A frame whose every neighbourhood differs, so that a region one pixel off
// gives other statistics.
std::vector<uint8_t> VariedFrame() {
  std::vector<uint8_t> frame(static_cast<std::size_t>(kFrameWidth * kFrameHeight));
  // A fixed start gives the same frame in each run, so a failure can be repeated.
  uint32_t state = 12345;
  for (uint8_t& pixel : frame) {
    // Unsigned arithmetic wraps at 2^32 by definition, which this generator relies on; a signed
    // state would overflow.
    state = state * 1103515245u + 12345u;
    // Keeps bits 23 to 30 of the state. The low bits of such a generator repeat after a few steps
    // (bit 0 merely alternates), which would put a regular pattern into the frame.
    pixel = static_cast<uint8_t>(state >> 23);
  }
  return frame;
}

// Holds the six outputs of ComputeAntiData in the order of its output pointers. The tool's JSON
// fields are put into this same order before they are compared.
struct BlockData {
  float values[6] = {};
};

BlockData AntiData(const std::vector<uint8_t>& frame, const Rect& r) {
  BlockData data;
  float* v = data.values;
  ComputeAntiData(frame.data(), kFrameWidth, kFrameHeight, r.x, r.y, r.width, r.height, &v[0],
                  &v[1], &v[2], &v[3], &v[4], &v[5]);
  return data;
}

// Equal as the tool writes them: JSON null for a NaN.
void ExpectSameBlockData(const BlockData& a, const BlockData& b, const std::string& what) {
  for (int k = 0; k < 6; ++k) {
    // NaN compares unequal to itself, so it needs its own branch. A NaN in b alone still fails,
    // through the equality below. That equality is exact, with no tolerance.
    if (std::isnan(a.values[k])) {
      EXPECT_TRUE(std::isnan(b.values[k])) << what << " value " << k;
    } else {
      EXPECT_EQ(a.values[k], b.values[k]) << what << " value " << k;
    }
  }
}

float JsonSingle(const Json& value) {
  // The number is parsed as a double and narrowed to the library's own precision, so that it can
  // be compared exactly with a float. Null becomes NaN, which ExpectSameBlockData matches with a
  // NaN from the library.
  return value.is_null() ? NAN : static_cast<float>(value.get<double>());
}

class ReportsTest : public ToolFolderTest {
 protected:
  // Must run before a command that reads frame.raw. The usage test leaves it out because it
  // expects its folder to stay empty.
  void WriteFrame() { WriteBytes(Path("frame.raw"), frame_); }

  // The same bytes that WriteFrame puts on disk, kept in memory so that the library can be called
  // on exactly what the tool reads.
  std::vector<uint8_t> frame_ = VariedFrame();
};

// The histogram reads the region as given, the raw-block statistics and
// curves its even form; stats reports both, and the library agrees.
TEST_F(ReportsTest, StatsReportsTheRegionEachMeasurementUsed) {
  WriteFrame();
  // The block is the asked region with each of its four numbers rounded down to even. From
  // 7,9,13,7 comes 6,8,12,6: columns 7 to 19 become columns 6 to 17, so the block may start before
  // the region and end before it too. A width of 1 becomes 0.
  struct Case {
    Rect asked;
    Rect block;
  };
  const Case cases[] = {
      {{2, 4, 20, 10}, {2, 4, 20, 10}},  // already even
      {{3, 5, 20, 10}, {2, 4, 20, 10}},  // odd corner
      {{2, 4, 21, 11}, {2, 4, 20, 10}},  // odd size
      {{7, 9, 13, 7}, {6, 8, 12, 6}},    // all odd
      {{5, 1, 1, 3}, {4, 0, 0, 2}},      // one column: an empty block
  };
  for (const Case& c : cases) {
    const std::string roi = RectText(c.asked);
    const ToolRun json =
        Run({"stats", "frame.raw", "--size", "64x48", "--roi", roi, "--format", "json"});
    // An empty block with row pairs: the library refuses its curves.
    const bool curvesRefused = c.block.width == 0 && c.block.height >= 2;
    // The refused case, block 4,0,0,2, ends with status 1 yet must still write a complete JSON
    // record, which is parsed and checked like the others.
    ASSERT_EQ(json.exitStatus, curvesRefused ? 1 : 0) << roi << ": " << json.err;
    const Json stats = Json::parse(json.out);
    EXPECT_EQ(RectText(RectField(stats, "roi")), roi);
    EXPECT_EQ(RectText(RectField(stats, "block_roi")), RectText(c.block)) << roi;

    // The histogram is the given region's.
    int32_t histogram[256];
    // Takes the asked region, not the block: for 2,4,21,11 that is 231 pixels, where the even form
    // has 200.
    ComputeHistogram(frame_.data(), kFrameWidth, kFrameHeight, c.asked.x, c.asked.y,
                     c.asked.width, c.asked.height, histogram);
    EXPECT_EQ(stats.at("histogram").get<std::vector<int32_t>>(),
              std::vector<int32_t>(histogram, histogram + 256))
        << roi;
    // The block statistics are those of the reported block region, which the
    // library measures as it measures the given one.
    const BlockData reported = AntiData(frame_, RectField(stats, "block_roi"));
    // Measuring the already even region must change nothing further, so the reported block and the
    // asked region have to give identical values.
    ExpectSameBlockData(reported, AntiData(frame_, c.asked), roi);
    const char* names[6] = {"block_mean", "red_mean", "blue_mean", "block_deviation",
                            "green_red_ratio", "blue_red_ratio"};
    // Maps each JSON name to its place in BlockData. For instance block_deviation is names[3] but
    // values[1], and red_mean is names[1] but values[2]. Change this together with the names.
    const int order[6] = {0, 2, 3, 1, 4, 5};
    BlockData fromTool;
    for (int k = 0; k < 6; ++k) fromTool.values[order[k]] = JsonSingle(stats.at(names[k]));
    ExpectSameBlockData(fromTool, reported, roi);
    // One curve value per row pair of the block.
    if (curvesRefused) {
      // Just the curve is null here; the region fields and the histogram were already checked
      // above for this case.
      EXPECT_TRUE(stats.at("deviation_curve").is_null()) << roi;
    } else {
      // A block 10 rows high must give 5 values, and one of 6 rows must give 3.
      EXPECT_EQ(stats.at("deviation_curve").size() * 2, static_cast<std::size_t>(c.block.height))
          << roi;
    }

    const ToolRun text = Run({"stats", "frame.raw", "--size", "64x48", "--roi", roi});
    ASSERT_EQ(text.exitStatus, curvesRefused ? 1 : 0) << text.err;
    // The text report has to mention the even region when rounding changed something and stay
    // silent when it did not, as in the first case.
    const bool rounded = RectText(c.asked) != RectText(c.block);
    EXPECT_EQ(text.out.find("even region " + RectText(c.block)) != std::string::npos, rounded)
        << text.out;
    // The curve's rows are the block's.
    if (c.block.height >= 2 && c.block.width > 0) {
      // Looks for a line with index 0 followed by the block's first frame row. For the region
      // 3,5,20,10 that row is 4, not 5. The closing space keeps a 4 from matching 40.
      const std::regex firstRow("\n +0 +" + std::to_string(c.block.y) + " ");
      EXPECT_TRUE(std::regex_search(text.out, firstRow)) << roi << "\n" << text.out;
    }
  }
}

// split names the region its planes came from and their size, in separate
// snake_case fields.
TEST_F(ReportsTest, SplitReportsThePlanesRegionAndSize) {
  WriteFrame();
  struct Case {
    Rect asked;
    Rect planes;
  };
  const Case cases[] = {
      {{2, 4, 20, 10}, {2, 4, 20, 10}},
      {{3, 5, 21, 11}, {2, 4, 20, 10}},
  };
  for (const Case& c : cases) {
    const std::string roi = RectText(c.asked);
    // Raw output lets the plane files be compared byte for byte with the library's buffers below.
    const ToolRun json = Run({"split", "frame.raw", "--size", "64x48", "--roi", roi, "-o", "p",
                              "--to", "raw", "--format", "json"});
    ASSERT_EQ(json.exitStatus, 0) << roi << ": " << json.err;
    const Json split = Json::parse(json.out);
    std::set<std::string> keys;
    for (const auto& item : split.items()) keys.insert(item.key());
    const std::set<std::string> expected = {"frame",        "roi_x",           "roi_y",
                                            "roi_width",    "roi_height",      "plane_width",
                                            "plane_height", "red_plane",       "green_red_row_plane",
                                            "green_blue_row_plane", "blue_plane"};
    // Comparing whole sets catches an extra or renamed field as well as a missing one, so a new
    // field in the split record must be added here.
    EXPECT_EQ(keys, expected) << json.out;
    // Unlike stats, where the roi fields repeat the region as asked, split puts the even region in
    // them.
    EXPECT_EQ(RectText(RectField(split, "roi")), RectText(c.planes)) << roi;
    // Each plane takes one pixel of every two by two cell, so a 20x10 region gives four planes of
    // 10x5, 50 bytes each.
    const int32_t planeWidth = c.planes.width / 2;
    const int32_t planeHeight = c.planes.height / 2;
    EXPECT_EQ(split.at("plane_width").get<int32_t>(), planeWidth);
    EXPECT_EQ(split.at("plane_height").get<int32_t>(), planeHeight);

    // The planes are the library's split of the reported region.
    std::vector<uint8_t> planes[4];
    // SplitBayerData writes through plain pointers, so the buffers need their full size before the
    // call.
    for (auto& plane : planes) plane.resize(static_cast<std::size_t>(planeWidth * planeHeight));
    SplitBayerData(frame_.data(), kFrameWidth, kFrameHeight, c.planes.x, c.planes.y,
                   c.planes.width, c.planes.height, planes[0].data(), planes[1].data(),
                   planes[2].data(), planes[3].data());
    // Same order as the four output pointers above, since planes[k] is compared with the file
    // named by fields[k].
    const char* fields[4] = {"red_plane", "green_red_row_plane", "green_blue_row_plane",
                             "blue_plane"};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(ReadBytes(Path(split.at(fields[k]).get<std::string>())), planes[k])
          << roi << " " << fields[k];
    }

    // Uses the prefix of the JSON run again, so it also has to succeed when the plane files
    // already exist.
    const ToolRun text =
        Run({"split", "frame.raw", "--size", "64x48", "--roi", roi, "-o", "p", "--to", "raw"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find("planes of " + std::to_string(planeWidth) + "x" +
                            std::to_string(planeHeight) + " pixels from the region " +
                            RectText(c.planes)),
              std::string::npos)
        << text.out;
  }
}

// ---- help, usage messages, man page ----------------------------------------

// The command names the program's help lists.
std::vector<std::string> CommandNames(const std::string& help) {
  std::vector<std::string> names;
  bool inCommands = false;
  // The list runs from the line "Commands:" to the next blank line; text outside it is ignored,
  // even if indented alike.
  for (const std::string& line : Lines(help)) {
    if (line == "Commands:") {
      inCommands = true;
    } else if (line.empty()) {
      inCommands = false;
    } else if (inCommands && line.rfind("  ", 0) == 0 && line[2] != ' ') {
      // A name sits after exactly two spaces; deeper indentation is a continued description. The
      // name ends at the next space, or at the end of the line if there is none, because substr
      // clamps the length.
      names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return names;
}

TEST_F(ReportsTest, HelpNamesValuesStatesDefaultsAndFitsEightyColumns) {
  const ToolRun program = Run({"--help"});
  ASSERT_EQ(program.exitStatus, 0);
  const std::vector<std::string> commands = CommandNames(program.out);
  // Adding a command means changing this count and also the command list expected in the usage
  // test below.
  ASSERT_EQ(commands.size(), 9u) << program.out;
  // CLI11's own type and validator wording.
  const std::regex noise(R"(\b(TEXT|INT|UINT|FLOAT|REQUIRED)\b|:\{|in \[)");
  std::map<std::string, std::string> helps;
  for (const std::string& command : commands) {
    const ToolRun help = Run({command, "--help"});
    ASSERT_EQ(help.exitStatus, 0) << command;
    helps[command] = help.out;
    EXPECT_FALSE(std::regex_search(help.out, noise)) << command << ":\n" << help.out;
    for (const std::string& line : Lines(help.out)) {
      // size() counts bytes, so a character outside ASCII would weigh more than the one column it
      // takes.
      EXPECT_LE(line.size(), 80u) << command << ": " << line;
    }
  }
  struct Expectation {
    std::string command;
    std::string text;
    // False means the text must not appear, which guards against wording that would mislead for
    // that command.
    bool present;
  };
  const Expectation expectations[] = {
      {"analyze", "--centre, --center X,Y", true},
      {"analyze", "(default 674,468)", true},
      {"analyze", "--set N", true},
      {"analyze", "--picture FILE", true},
      {"analyze", "- for standard output, and the report then goes to standard error", true},
      {"analyze", "so they give the same verdict", true},
      {"render", "so they give the same verdict", true},
      {"render", "--timing then prints on standard error", true},
      {"batch", "- for standard output (after the rows)", true},
      {"batch", "so they give the same verdict", true},
      {"synth", "an extension .raw, .pgm or .png ends the prefix", true},
      {"stats", "--peak-start N", true},
      {"stats", "(default 80)", true},
      {"stats", "--roi X,Y,W,H", true},
      {"render", "-o, --output FILE", true},
      {"render", "(required)", true},
      {"batch", "-j, --jobs N", true},
      {"batch", "--summary FILE", true},
      {"split", "-o, --output-prefix PREFIX", true},
      {"smooth", "raw, PGM or PNG", true},
      {"smooth", "Smooth a raw frame", false},
      {"smooth", "--colour, --color COLOUR", true},
      {"synth", "--seed N", true},
      {"synth", "0 to 4294967295 (default 1)", true},
      {"synth", "Size of the frames to write (default 1600x1200)", true},
      {"synth", "PGM and PNG files carry their own", false},
      {"synth", "--kind KIND", true},
      {"demo", "--output-dir DIR", true},
      {"demo", "(default: a new folder under $TMPDIR or /tmp)", true},
  };
  for (const Expectation& e : expectations) {
    // Wrapped lines read as one text.
    const std::string flat = std::regex_replace(helps[e.command], std::regex(R"(\s+)"), " ");
    EXPECT_EQ(flat.find(e.text) != std::string::npos, e.present)
        << e.command << ": " << e.text << "\n"
        << helps[e.command];
  }
}

TEST_F(ReportsTest, UsageErrorsAreOneLineWordedForAPerson) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> wording;
  };
  // The frames named here are never created, so these messages must come from checking the
  // arguments before a file is opened. Several numbers sit just past a limit: 4294967296 is 2^32,
  // one above the largest seed; 18446744073709551616 is 2^64, too big even for an unsigned 64-bit
  // integer; 255 and 3 are one above their ranges.
  const Case cases[] = {
      {{"analyse"},
       {"unknown command 'analyse'", "did you mean 'analyze'?",
        "commands: analyze, quality, stats, render, split, smooth, batch, synth, demo"}},
      {{"--format", "json"}, {"unknown option '--format'", "tarnel COMMAND [OPTIONS]"}},
      {{"stats", "f.raw", "--bogus"}, {"unknown option '--bogus'", "see tarnel stats --help"}},
      {{"stats", "a.raw", "b.raw"}, {"unexpected argument 'b.raw'"}},
      {{"analyze", "a.raw", "b.raw", "--set", "1", "--set", "2"}, {"--set given twice"}},
      {{"batch", "in.csv", "--summary", "a", "--summary", "b", "--summary", "c"},
       {"--summary given 3 times"}},
      {{"stats"}, {"the frame argument is missing"}},
      {{"analyze", "a.raw"}, {"the probe argument is missing"}},
      {{"render", "f.raw"}, {"--output is required"}},
      {{"stats", "f.raw", "--roi"}, {"--roi needs a value (X,Y,W,H)"}},
      {{"synth", "-o", "s", "--seed", "-1"},
       {"--seed: '-1' is not a whole number from 0 to 4294967295"}},
      {{"synth", "-o", "s", "--seed", "4294967296"},
       {"--seed: '4294967296' is not a whole number from 0 to 4294967295"}},
      {{"synth", "-o", "s", "--seed", "18446744073709551616"}, {"'18446744073709551616' is not"}},
      {{"demo", "--seed", "seven"}, {"--seed: 'seven' is not a whole number"}},
      {{"stats", "f.raw", "--peak-start", "255"}, {"'255' is not a whole number from 0 to 254"}},
      {{"analyze", "a.raw", "b.raw", "--set", "3"}, {"'3' is not a whole number from 0 to 2"}},
      {{"analyze", "a.raw", "b.raw", "--format", "xml"}, {"'xml' is not text, json, jsonl or csv"}},
      {{"smooth", "f.raw", "-o", "g.raw", "--colour", "red"}, {"'red' is not green or blue"}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    // Adds the command line to each failure in this round, as the expectations below print just
    // the error text.
    SCOPED_TRACE(shown);
    const ToolRun run = Run(c.arguments);
    // Status 2 marks a usage error, apart from the 1 that stats returns for a refused curve.
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // rfind with position 0 can match at the very start alone, so this tests for a prefix.
    EXPECT_EQ(run.err.rfind("tarnel: ", 0), 0u) << run.err;
    for (const std::string& words : c.wording) {
      EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
    }
  }
  // A refused seed writes nothing; the whole range is accepted.
  EXPECT_TRUE(FolderEntries(folder_.path()).empty());
  // Comes after the check of the empty folder because this run succeeds and writes frames there.
  const ToolRun largest = Run({"synth", "-o", "s", "--seed", "4294967295", "--format", "json",
                               "--size", "64x48", "--centre", "32,24"});
  ASSERT_EQ(largest.exitStatus, 0) << largest.err;
  // Read as 64 bits because 4294967295 does not fit a signed 32-bit integer.
  EXPECT_EQ(Json::parse(largest.out).at("seed").get<int64_t>(), 4294967295);
}

// The man page is real roff, with every field each command reports.
TEST_F(ReportsTest, ManPageHasTheSectionsAndEveryReportedField) {
  const ToolRun written = Run({"--write-man-page", "tarnel.1"});
  ASSERT_EQ(written.exitStatus, 0) << written.err;
  const std::vector<uint8_t> bytes = ReadBytes(Path("tarnel.1"));
  // The added newline lets the first heading be found like the others, as a newline followed by
  // the section.
  const std::string page = "\n" + std::string(bytes.begin(), bytes.end());
  std::size_t at = 0;
  for (const std::string section :
       {".TH TARNEL 1", ".SH NAME", ".SH SYNOPSIS", ".SH DESCRIPTION", ".SH COMMANDS",
        ".SH OPTIONS", ".SH FIELDS", ".SH EXIT STATUS", ".SH EXAMPLES", ".SH FILES"}) {
    // Starting from the previous match makes the order of the sections part of the test, not just
    // their presence.
    const std::size_t found = page.find("\n" + section, at);
    ASSERT_NE(found, std::string::npos) << section;
    at = found + 1;
  }
  // Filled text: no-fill only for the examples' command lines.
  const std::string beforeExamples = page.substr(0, page.find("\n.SH EXAMPLES"));
  EXPECT_EQ(beforeExamples.find("\n.nf"), std::string::npos);
  // In roff a literal minus is written with a backslash, so the option name appears escaped, in
  // bold, with its value in italics.
  EXPECT_NE(page.find("\n.TP\n\\fB\\-\\-roi\\fR \\fIX,Y,W,H\\fR\n"), std::string::npos);

  // Every field of each command's JSON output is listed.
  const std::string fields = page.substr(page.find("\n.SH FIELDS"));
  WriteFrame();
  // The order matters: synth writes s-reference.raw and s-probe.raw, which analyze then reads, as
  // does the batch run further down.
  const std::vector<std::vector<std::string>> commands = {
      {"stats", "frame.raw", "--size", "64x48"},
      {"split", "frame.raw", "--size", "64x48", "-o", "p"},
      {"quality", "frame.raw", "--size", "64x48"},
      {"synth", "-o", "s"},
      {"analyze", "s-reference.raw", "s-probe.raw", "--picture", "s.png"},
  };
  // Copied on purpose, since the format arguments are appended to it.
  for (std::vector<std::string> command : commands) {
    command.insert(command.end(), {"--format", "json"});
    const ToolRun run = Run(command);
    ASSERT_EQ(run.exitStatus, 0) << command[0] << ": " << run.err;
    const Json record = Json::parse(run.out);
    for (const auto& item : record.items()) {
      // The closing \fR is part of the search, so a documented roi_x cannot stand in for a field
      // called roi.
      EXPECT_NE(fields.find("\\fB" + item.key() + "\\fR"), std::string::npos)
          << command[0] << ": " << item.key();
    }
  }
  const std::string manifest = "s-reference.raw,s-probe.raw,live\n";
  WriteBytes(Path("pairs.csv"), std::vector<uint8_t>(manifest.begin(), manifest.end()));
  const ToolRun batch = Run({"batch", "pairs.csv", "--format", "json", "--quiet"});
  ASSERT_EQ(batch.exitStatus, 0) << batch.err;
  const Json document = Json::parse(batch.out);
  std::vector<std::string> keys;
  // The manifest has one pair, so row 0 exists and supplies the names of the row fields.
  for (const auto& item : document.at("rows").at(0).items()) keys.push_back(item.key());
  for (const auto& item : document.at("summary").items()) {
    keys.push_back(item.key());
    // A summary field may itself be a list of records, whose member names need documenting too.
    // The first element stands for the rest; the empty check must come before [0], which is
    // undefined on an empty constant array.
    if (item.value().is_array() && !item.value().empty() && item.value()[0].is_object()) {
      for (const auto& member : item.value()[0].items()) keys.push_back(member.key());
    }
  }
  for (const std::string& key : keys) {
    EXPECT_NE(fields.find("\\fB" + key + "\\fR"), std::string::npos) << "batch: " << key;
  }
}

}  // namespace
}  // namespace tarnel_tool_test
