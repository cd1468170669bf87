// SPDX-License-Identifier: MIT
// The batch command end to end: how folders pair and label, what manifests
// it refuses, the warnings of doubtful results in analyze and batch, the
// summary's flagged pairs, names that are not UTF-8, the progress bar.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tool_runner.h"

namespace tarnel_tool_test {
namespace {

// Puts frames, manifests and folders into the fixture's scratch folder, runs the tool there, and
// checks its exit status, standard output and standard error. Run hands back these three as a
// ToolRun; JsonLines, Json::parse, Lines and Count then take the text apart. The pairing tests
// pass --list-pairs, which opens no frame, so empty or absent files serve as input; the measuring
// tests first write real pairs with Synth. The statuses expected are 0 for a run without failures,
// 1 for a failed row or refused input, and 2 for a refused option.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search resumes one character past the start of a match, so overlapping matches count too:
  // "aa" is found twice in "aaa". An empty part would match at each position and give the text's
  // length plus one.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Joins the arguments with spaces for SCOPED_TRACE. Nothing is quoted, so an argument holding
// spaces reads like several; the result is for display and is not run.
std::string Shown(const std::vector<std::string>& arguments) {
  std::string shown;
  for (const std::string& argument : arguments) shown += argument + " ";
  return shown;
}

void WriteText(const fs::path& path, const std::string& text) {
  // Makes the parent folders first, so a test can name a nested file such as
  // fake/silicone/x/e-ref.raw directly; folders that exist already are no error. Binary mode keeps
  // line breaks and the byte-order mark exactly as given, and the stream closes on return, before
  // the tool is started.
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file << text;
}

// Keeps the codes in the order of the row, so comparing the result with a list checks their order
// as well. A row without the key makes at() throw, which fails the test.
std::vector<std::string> Codes(const Json& row) {
  return row.at("warnings").get<std::vector<std::string>>();
}

using BatchTest = ToolFolderTest;

// ---- pairing and labels ---------------------------------------------------

struct ListedPair {
  // The names are compared without their folders, so two files of one name in different folders
  // would look alike here.
  std::string reference;  // file name, "" when the row has none
  std::string probe;
  std::string label;
  std::string species;
  std::string error;  // a part of the error, "" for a pair
};

struct PairingCase {
  const char* what;
  // Listed in an order that often differs from the expected rows, so that a result in creation
  // order would not pass.
  std::vector<std::string> files;  // below the folder "in"
  std::vector<std::string> options;
  // In the order the rows must come out; row i is compared with pair i.
  std::vector<ListedPair> pairs;
};

TEST_F(BatchTest, FoldersPairByRoleTokensThenInNaturalOrder) {
  // A name is split into tokens at - _ . and spaces. A whole token naming a role, in any case,
  // makes the file a reference or a probe, and the tokens left over tie the two together:
  // Finger_A.REF.png meets finger_a.Probe.pgm. preference1.raw holds "reference" inside a longer
  // token, so it has no role and is paired with its neighbour in natural order, where 2 comes
  // before 10.
  const PairingCase cases[] = {
      {"synth names, probe sorting before reference and s10 after s2",
       {"s10-probe.raw", "s10-reference.raw", "s01-probe.raw", "s01-reference.raw",
        "s2-reference.raw", "s2-probe.raw"},
       {},
       {{"s01-reference.raw", "s01-probe.raw", "", "", ""},
        {"s2-reference.raw", "s2-probe.raw", "", "", ""},
        {"s10-reference.raw", "s10-probe.raw", "", "", ""}}},
      {"whole tokens in any case and any format; a token inside a word does not count",
       {"finger_a.Probe.pgm", "Finger_A.REF.png", "preference2.raw", "preference1.raw",
        "notes.txt"},
       {},
       {{"Finger_A.REF.png", "finger_a.Probe.pgm", "", "", ""},
        {"preference1.raw", "preference2.raw", "", "", ""}}},
      {"files without tokens in natural order, case ignored",
       {"frame10.raw", "Frame1.raw", "frame3.raw", "frame2.raw"},
       {},
       {{"Frame1.raw", "frame2.raw", "", "", ""}, {"frame3.raw", "frame10.raw", "", "", ""}}},
      {"a reference without its probe fails alone",
       {"s1-ref.raw", "s1-probe.raw", "s2-ref.raw", "s3-ref.raw", "s3-probe.raw"},
       {},
       {{"s1-ref.raw", "s1-probe.raw", "", "", ""},
        {"s2-ref.raw", "", "", "", "s2-ref.raw: no probe frame"},
        {"s3-ref.raw", "s3-probe.raw", "", "", ""}}},
      {"two references for one stem fail together, naming both",
       {"s1-ref.raw", "s1-reference.png", "s1-probe.raw", "s2-probe.raw", "s2-ref.raw"},
       {},
       {{"s1-ref.raw", "s1-probe.raw", "", "", "s1-reference.png: more than one reference"},
        {"s2-ref.raw", "s2-probe.raw", "", "", ""}}},
      {"two references and two probes for one stem fail together, naming all four",
       {"s1-ref.raw", "s1_ref.raw", "s1-probe.raw", "s1_probe.raw"},
       {},
       {{"s1-ref.raw", "s1-probe.raw", "", "", "s1_probe.raw: more than one reference and"}}},
      {"an odd file without tokens fails",
       {"c.raw", "a.raw", "b.raw"},
       {},
       {{"a.raw", "b.raw", "", "", ""}, {"c.raw", "", "", "", "c.raw: no partner"}}},
      {"--pair-by names other tokens",
       {"x1-after.raw", "x1-before.raw"},
       {"--pair-by", "Before,after"},
       {{"x1-before.raw", "x1-after.raw", "", "", ""}}},
      {"labels and species from the folder tree",
       {"other/d-ref.raw", "other/d-probe.raw", "live/a-probe.raw", "live/a-ref.raw",
        "fake/gelatin/b-ref.raw", "fake/gelatin/b-probe.raw", "fake/c-ref.raw", "fake/c-probe.raw",
        "fake/silicone/x/e-ref.raw", "fake/silicone/x/e-probe.raw"},
       {},
       {{"c-ref.raw", "c-probe.raw", "fake", "", ""},
        {"b-ref.raw", "b-probe.raw", "fake", "gelatin", ""},
        {"e-ref.raw", "e-probe.raw", "fake", "silicone", ""},
        {"a-ref.raw", "a-probe.raw", "live", "", ""},
        {"d-ref.raw", "d-probe.raw", "", "", ""}}},
      {"spaces split tokens like - _ and .",
       {"finger one probe.raw", "finger one ref.raw", "finger two.probe.raw", "finger two ref.raw"},
       {},
       {{"finger one ref.raw", "finger one probe.raw", "", "", ""},
        {"finger two ref.raw", "finger two.probe.raw", "", "", ""}}},
      {"folder labels in any case; the species in its one spelling",
       {"LIVE/a-ref.raw", "LIVE/a-probe.raw", "Fake/Gelatin/b-ref.raw", "Fake/Gelatin/b-probe.raw"},
       {},
       {{"b-ref.raw", "b-probe.raw", "fake", "gelatin", ""},
        {"a-ref.raw", "a-probe.raw", "live", "", ""}}},
      {"--label gives unlabelled pairs a label, the tree's own labels stay",
       {"a-ref.raw", "a-probe.raw", "live/b-ref.raw", "live/b-probe.raw"},
       {"--label", "fake:latex"},
       {{"a-ref.raw", "a-probe.raw", "fake", "latex", ""},
        {"b-ref.raw", "b-probe.raw", "live", "", ""}}},
  };
  int number = 0;
  for (const PairingCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, in1, in2 and so on: files left by an earlier case would
    // otherwise join the pairs of the next.
    const std::string folder = "in" + std::to_string(++number);
    for (const std::string& file : c.files) WriteText(Path(folder + "/" + file), "");
    std::vector<std::string> arguments = {"batch", folder, "--list-pairs", "--format", "jsonl"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ToolRun run = Run(arguments);
    // One failed pair is enough for status 1, even when the other pairs of the folder are listed
    // as ok.
    const bool anyFailed = std::any_of(c.pairs.begin(), c.pairs.end(),
                                       [](const ListedPair& pair) { return !pair.error.empty(); });
    EXPECT_EQ(run.exitStatus, anyFailed ? 1 : 0) << run.err;
    const std::vector<Json> rows = JsonLines(run.out);
    // Has to stop the test on a mismatch, because the loop below uses the row number as an index
    // into c.pairs.
    ASSERT_EQ(rows.size(), c.pairs.size()) << run.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const ListedPair& expected = c.pairs[i];
      const Json& row = rows[i];
      EXPECT_EQ(row.at("index"), static_cast<int>(i) + 1);
      // A row without a partner holds an empty path, whose filename is empty too, so it matches
      // the "" of the table.
      EXPECT_EQ(fs::path(row.at("reference").get<std::string>()).filename(), expected.reference);
      EXPECT_EQ(fs::path(row.at("probe").get<std::string>()).filename(), expected.probe);
      EXPECT_EQ(row.at("label"), expected.label) << row;
      EXPECT_EQ(row.at("species"), expected.species) << row;
      EXPECT_EQ(row.at("status"), expected.error.empty() ? "ok" : "error") << row;
      // Finding an empty string succeeds at position 0, so for a good pair this line proves
      // nothing; the status check above it is what tells good pairs from failed ones.
      EXPECT_NE(row.at("error").get<std::string>().find(expected.error), std::string::npos) << row;
      // Each failed pair is also one message.
      if (!expected.error.empty()) {
        EXPECT_NE(run.err.find(expected.error), std::string::npos);
      }
    }
  }
}

// Every folder is a row or a failed row: linked class folders are followed,
// a link back up is a failed row naming it, and so is a folder that cannot
// be read (run as nobody: root reads every folder).
TEST_F(BatchTest, NoFolderIsSkippedSilently) {
  // The live pair lies outside "in" and can be reached through the link alone, so its row proves
  // that the link was followed.
  for (const char* file : {"store/live/a-ref.raw", "store/live/a-probe.raw",
                                  "in/fake/b-ref.raw", "in/fake/b-probe.raw",
                                  "in/locked/c-ref.raw", "in/locked/c-probe.raw"}) {
    WriteText(Path(file), "");
  }
  // A relative link target is resolved from the folder holding the link: in/live leads to
  // store/live, and in/fake/up below leads back to "in", which closes the loop.
  fs::create_directory_symlink("../store/live", Path("in/live"));
  fs::create_directory_symlink("..", Path("in/fake/up"));
  fs::permissions(Path("in/locked"), fs::perms::none);
  const std::vector<std::string> arguments = {"batch", "in", "--list-pairs", "--format", "jsonl"};
  ToolRun run;
  // Folder permissions do not stop root, so under root the locked folder would be read and no
  // error would appear. The tool is then started through setpriv as user 65534 instead of by Run.
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv to drop root";
    if (UnderMemcheck()) GTEST_SKIP() << "memcheck cannot write its log as another user";
    // The other user has to pass through the scratch folder to reach "in"; without read and search
    // permission for others the run would fail at the top rather than at in/locked.
    fs::permissions(folder_.path(), fs::perms(0755));
    fs::permissions(Path("in/locked"), fs::perms::none);
    // Supplementary groups are dropped along with the user and group, so no membership inherited
    // from root can still open the folder.
    std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                     "--clear-groups"};
    for (const std::string& argument : ToolArguments(arguments)) argv.push_back(argument);
    // The captured output goes to a folder of its own, apart from the tree that the tool is
    // listing.
    ScratchFolder capture;
    const pid_t child = StartProgram(argv, folder_.path(),
                                     {"/dev/null", (capture / "out").string(),
                                      (capture / "err").string()});
    ASSERT_GT(child, 0);
    const int status = WaitForChild(child);
    // A child ended by a signal has no exit status; -1 stands for that and fails the check for 1
    // below.
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::vector<uint8_t> out = ReadBytes(capture / "out");
    const std::vector<uint8_t> err = ReadBytes(capture / "err");
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
  } else {
    run = Run(arguments);
  }
  // Restored before the checks on the rows, since the ASSERT on their number can leave the test
  // early, and a user other than root cannot empty a folder without permissions when the scratch
  // folder is removed.
  fs::permissions(Path("in/locked"), fs::perms(0755));
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  const std::vector<Json> rows = JsonLines(run.out);
  // Four rows in walking order: the pair in fake, the link inside fake, the pair behind the live
  // link, the locked folder. The two files in in/locked give no row of their own, because their
  // names cannot be read; the folder's failed row stands for them.
  ASSERT_EQ(rows.size(), 4u) << run.out;
  EXPECT_EQ(rows[0].at("reference"), "in/fake/b-ref.raw");
  EXPECT_EQ(rows[1].at("error"), "in/fake/up: a link back to a folder above it (a loop); not "
                                 "followed again");
  EXPECT_EQ(rows[2].at("reference"), "in/live/a-ref.raw");
  EXPECT_EQ(rows[2].at("label"), "live");
  EXPECT_EQ(rows[3].at("error"), "in/locked: cannot read the folder: Permission denied");
  EXPECT_NE(run.err.find("in/locked: cannot read the folder"), std::string::npos) << run.err;
}

// Standard input's rows are read one line at a time, each at most the limit
// long: a line of the limit is a row, one byte more refuses the input.
TEST_F(BatchTest, StandardInputLinesAreBoundedAndRead) {
  // ",b.raw" is 6 bytes, so 65530 letters bring the line to exactly 65536. The line break is not
  // part of that length, and the extra "a" further down makes 65537.
  const std::string atLimit(65536 - std::string(",b.raw").size(), 'a');
  const ToolRun fits = Run({"batch", "-", "--list-pairs", "--format", "jsonl"},
                           atLimit + ",b.raw\nc.raw,d.raw\n");
  EXPECT_EQ(fits.exitStatus, 0) << fits.err;
  // The short second line must come out as a row of its own, which shows that reading goes on
  // correctly after a line that fills the limit.
  EXPECT_EQ(JsonLines(fits.out).size(), 2u);
  const ToolRun over = Run({"batch", "-", "--list-pairs"}, "a" + atLimit + ",b.raw\nc.raw,d.raw\n");
  EXPECT_EQ(over.exitStatus, 1);
  EXPECT_NE(over.err.find("standard input: line 1 is longer than 65536 bytes, the limit for a "
                          "list line"),
            std::string::npos)
      << over.err;
  // The valid second line is not listed either: an overlong line refuses the whole input instead
  // of costing one row.
  EXPECT_EQ(over.out, "");
}

// A folder written by synth and the manifest of the same pairs give the
// same rows and the same rates.
TEST_F(BatchTest, ASynthFolderMeasuresAsTheManifestOfItsPairs) {
  Synth("live", 2, "tree/live/s2");
  Synth("live", 10, "tree/live/s10");
  Synth("fake", 1, "tree/fake/gelatin/f1");
  // The lines follow the order in which the folder is walked, fake before live and s2 before s10.
  // The rows are compared whole, index included, so another order here would break the equality.
  WriteText(Path("tree.csv"),
            "reference,probe,label\n"
            "tree/fake/gelatin/f1-reference.raw,tree/fake/gelatin/f1-probe.raw,fake:gelatin\n"
            "tree/live/s2-reference.raw,tree/live/s2-probe.raw,live\n"
            "tree/live/s10-reference.raw,tree/live/s10-probe.raw,live\n");
  // Two jobs here and the default number below: the comparison also requires that rows come out in
  // pair order, whichever job finishes first.
  const ToolRun folder = Run({"batch", "tree", "--format", "json", "--jobs", "2"});
  const ToolRun manifest = Run({"batch", "tree.csv", "--format", "json"});
  ASSERT_EQ(folder.exitStatus, 0) << folder.err;
  ASSERT_EQ(manifest.exitStatus, 0) << manifest.err;
  const Json fromFolder = Json::parse(folder.out);
  const Json fromManifest = Json::parse(manifest.out);
  EXPECT_EQ(fromFolder.at("summary"), fromManifest.at("summary"));
  EXPECT_EQ(fromFolder.at("rows"), fromManifest.at("rows"));
  const Json& summary = fromFolder.at("summary");
  EXPECT_EQ(summary.at("live_pairs"), 2);
  EXPECT_EQ(summary.at("fake_pairs"), 1);
  EXPECT_EQ(summary.at("flagged"), 0);
  for (const Json& set : summary.at("sets")) {
    // Both rates are 0 because the one fake is rejected and the two live pairs are accepted in
    // each threshold set.
    EXPECT_EQ(set.at("apcer_pooled"), 0.0);
    EXPECT_EQ(set.at("bpcer"), 0.0);
  }
  const Json& rows = fromFolder.at("rows");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].at("species"), "gelatin");
  EXPECT_EQ(rows[1].at("species"), "");
  // A pair without warnings carries an empty array and an empty text, not null or a missing key,
  // so readers of the rows need no special case.
  EXPECT_EQ(rows[2].at("warnings"), Json::array());
  EXPECT_EQ(rows[2].at("warnings_text"), "");
}

// ---- input that is refused or odd ------------------------------------------

TEST_F(BatchTest, InputsWithoutPairsOrTextAreRefusedInOneLine) {
  Synth("live", 1, "s");
  fs::create_directories(Path("empty"));
  // The folder is not empty, but a .txt file is no frame and is passed over without a message of
  // its own; the one line expected is about missing pairs.
  WriteText(Path("empty/readme.txt"), "no frames here\n");
  WriteText(Path("comments.csv"), "reference,probe,label\n# nothing yet\n\n");
  // A raw frame is fed both as a file and through standard input, since the two routes word their
  // refusal differently: "not a manifest" and "not a list".
  const std::vector<uint8_t> frame = ReadBytes(Path("s-probe.raw"));
  const std::string frameText(frame.begin(), frame.end());
  struct Case {
    std::vector<std::string> arguments;
    std::string stdinText;
    // The start of the message after "tarnel: "; text that follows it is not compared.
    std::string message;
  };
  const Case cases[] = {
      {{"batch", "s-probe.raw"}, "", "s-probe.raw: not a manifest: binary content"},
      {{"batch", "-"}, frameText, "standard input: not a list: binary content"},
      {{"batch", "empty"}, "", "empty: no pairs to measure"},
      {{"batch", "comments.csv"}, "", "comments.csv: no pairs to measure"},
      {{"batch", "-"}, "", "-: no pairs to measure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.arguments));
    const ToolRun run = Run(c.arguments, c.stdinText);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
    // rfind with position 0 can match at the very start alone, so this tests for a prefix without
    // searching the rest of the line.
    EXPECT_EQ(run.err.rfind("tarnel: " + c.message, 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// Splits bad input from bad options: a wrong label in the manifest fails its own row and gives
// status 1, while a wrong option refuses the run with status 2.
TEST_F(BatchTest, ManifestLabelsAndOptionsAreChecked) {
  // A byte-order mark before the header, as spreadsheets write it.
  WriteText(Path("labels.csv"),
            "\xEF\xBB\xBFreference,probe,label\n"
            "a.raw,b.raw,FAKE:Gelatin\n"
            "a.raw,b.raw,live\n"
            "a.raw,b.raw,\n"
            "a.raw,b.raw,live:gelatin\n"
            "a.raw,b.raw,fake:\n");
  const ToolRun run = Run({"batch", "labels.csv", "--list-pairs", "--format", "jsonl"});
  EXPECT_EQ(run.exitStatus, 1);
  const std::vector<Json> rows = JsonLines(run.out);
  ASSERT_EQ(rows.size(), 5u) << run.out;
  // The third row, with an empty label, is valid and unlabelled. The last two fail, since a
  // species goes with fake alone and may not be empty after the colon; their label and species
  // come out blank rather than half filled.
  const std::pair<std::string, std::string> labels[] = {
      {"fake", "gelatin"}, {"live", ""}, {"", ""}, {"", ""}, {"", ""}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].at("label"), labels[i].first) << rows[i];
    EXPECT_EQ(rows[i].at("species"), labels[i].second) << rows[i];
    EXPECT_EQ(rows[i].at("status"), i < 3 ? "ok" : "error") << rows[i];
  }
  EXPECT_NE(rows[3].at("error").get<std::string>().find("labels.csv line 5: label 'live:gelatin'"),
            std::string::npos);
  EXPECT_EQ(Lines(run.err).size(), 2u) << run.err;

  // In turn: one token where two are needed; two tokens that are equal once case is ignored; a
  // token holding a separator, which no split name could contain; a word that is no label; a score
  // just above 400, which the analyze test below uses as a valid value.
  for (const std::vector<std::string>& options : {std::vector<std::string>{"--pair-by", "ref"},
                                                  {"--pair-by", "a,A"},
                                                  {"--pair-by", "ref-x,probe"},
                                                  {"--label", "maybe"},
                                                  {"--min-fiq", "401"}}) {
    std::vector<std::string> arguments = {"batch", "labels.csv", "--list-pairs"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    SCOPED_TRACE(Shown(arguments));
    const ToolRun refused = Run(arguments);
    EXPECT_EQ(refused.exitStatus, 2);
    // The manifest still holds its two bad rows, yet one line is expected: the option is refused
    // before any row is reported.
    EXPECT_EQ(Lines(refused.err).size(), 1u) << refused.err;
    EXPECT_NE(refused.err.find(options[0]), std::string::npos) << refused.err;
  }
}

TEST_F(BatchTest, FailedPairsAreNamedOnStandardErrorToo) {
  Synth("live", 1, "s");
  // One good row, one whose reference does not exist and one with too few fields: a failure on
  // opening and a failure on parsing, both after a pair that is measured.
  WriteText(Path("pairs.csv"),
            "s-reference.raw,s-probe.raw,live\n"
            "absent.raw,s-probe.raw,live\n"
            "s-reference.raw\n");
  const ToolRun run = Run({"batch", "pairs.csv", "--format", "json"});
  EXPECT_EQ(run.exitStatus, 1);
  const std::vector<std::string> messages = Lines(run.err);
  ASSERT_EQ(messages.size(), 2u) << run.err;
  EXPECT_EQ(messages[0].rfind("tarnel: absent.raw: cannot open", 0), 0u) << messages[0];
  EXPECT_EQ(messages[1].rfind("tarnel: pairs.csv line 3: expected reference,probe", 0), 0u)
      << messages[1];
  const Json rows = Json::parse(run.out).at("rows");
  // Failed rows stay in the output with their index and the same warning keys as a good row, so
  // the row count equals the number of lines in the manifest.
  ASSERT_EQ(rows.size(), 3u);
  for (const Json& row : rows) {
    EXPECT_EQ(row.at("status"), row.at("index") == 1 ? "ok" : "error");
    EXPECT_EQ(row.at("warnings"), Json::array());
    EXPECT_EQ(row.at("warnings_text"), "");
  }
}

// The label column is as wide as its widest label, in the rows and in the
// list of pairs (no frame is needed: the rows fail, the list measures none).
TEST_F(BatchTest, TextRowsStayAlignedWhateverTheLabel) {
  WriteText(Path("pairs.csv"),
            "a1.raw,b1.raw,live\n"
            "a2.raw,b2.raw,fake:gelatin\n"
            "a3.raw,b3.raw\n"
            "a4.raw,b4.raw,fake\n");
  // Listing opens no frame and ends with 0; measuring with -q finds none of the files, so the four
  // rows fail and the status is 1. Both print the label column.
  for (const std::string option : {"--list-pairs", "-q"}) {
    SCOPED_TRACE(option);
    const ToolRun run = Run({"batch", "pairs.csv", option});
    EXPECT_EQ(run.exitStatus, option == "-q" ? 1 : 0) << run.err;
    std::vector<std::size_t> columns;
    for (const std::string& line : Lines(run.out)) {
      if (line.find(".raw") == std::string::npos) continue;
      // The first ".raw" in a line belongs to the reference, and the two characters before it are
      // its letter and digit: with ".raw" at 20, a1 starts at 18. Lines without a file name were
      // skipped above.
      columns.push_back(line.find(".raw") - 2);  // where a or b and its number start
    }
    // Must hold before columns[0] is read, which would be out of bounds if no row had been
    // printed.
    ASSERT_EQ(columns.size(), 4u) << run.out;
    EXPECT_EQ(std::count(columns.begin(), columns.end(), columns[0]), 4) << run.out;
  }
}

// Every format writes every row of a name that is not UTF-8, with U+FFFD in
// place of the bad byte, and says so once.
TEST_F(BatchTest, NamesThatAreNotUtf8AreWrittenWithReplacements) {
  // The byte E9 opens a three-byte sequence in UTF-8, but a hyphen follows instead of a
  // continuation byte, so the name is invalid. The three bytes EF BF BD in the next string are
  // U+FFFD itself.
  Synth("live", 1, "odd/caf\xE9-1");
  const std::string shown = "caf\xEF\xBF\xBD-1-reference.raw";
  const std::vector<std::vector<std::string>> runs = {
      {"batch", "odd", "--format", "json"},
      {"batch", "odd", "--format", "jsonl"},
      {"batch", "odd", "--format", "csv"},
      {"batch", "odd"},
      {"analyze", "odd/caf\xE9-1-reference.raw", "odd/caf\xE9-1-probe.raw", "--format", "json"},
      {"analyze", "odd/caf\xE9-1-reference.raw", "odd/caf\xE9-1-probe.raw", "--format", "csv"},
  };
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(arguments[0] + " " + arguments.back());
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find(shown), std::string::npos) << run.out;
    // Reference and probe both carry the bad byte, and still one notice is expected for the run,
    // not one for each name.
    EXPECT_EQ(Count(run.err, "not valid UTF-8"), 1u) << run.err;
    if (arguments.back() == "json") {
      // The parser rejects strings that are not valid UTF-8, so this fails if the raw byte reaches
      // the document in any field.
      EXPECT_TRUE(Json::accept(run.out));
    }
    if (arguments.back() == "jsonl") {
      EXPECT_EQ(JsonLines(run.out).size(), 1u);
    }
  }
}

// A name holding a line break and a terminal escape: the text output and
// the messages show them escaped, one line a row; JSON and CSV escape them
// as their formats do.
TEST_F(BatchTest, ControlCharactersInNamesAreShownEscaped) {
  // Printed as it stands, the line break would put a false "verdict" line into the output, and the
  // sequence after it would clear the terminal.
  const std::string forged = "x\nverdict 0xFFFFFFFF  ACCEPTED\x1b[2J";
  Synth("fake", 2, "f/" + forged);
  const ToolRun text = Run({"batch", "f", "-q"});
  EXPECT_EQ(text.exitStatus, 0) << text.err;
  const std::string shown = "x\\nverdict 0xFFFFFFFF  ACCEPTED\\e[2J";
  EXPECT_NE(text.out.find("f/" + shown + "-reference.raw -> f/" + shown + "-probe.raw"),
            std::string::npos)
      << text.out;
  // The output prefix comes from the command line rather than from a folder, so this covers names
  // the tool is about to write as well as names it reads.
  const ToolRun split = Run({"split", "f/" + forged + "-reference.raw", "-o", "p\x1b[2J"});
  EXPECT_EQ(split.exitStatus, 0) << split.err;
  EXPECT_NE(split.out.find("red plane: p\\e[2J-red.raw"), std::string::npos) << split.out;
  EXPECT_EQ(split.out.find('\x1b'), std::string::npos);
  // The escape sequence in this name sets a terminal's window title and ends with the bell
  // character, which is why the loop below looks for \x07 too.
  const ToolRun missing = Run({"analyze", "gone\x1b]0;t\x07.raw", "b\\.raw"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_NE(missing.err.find("gone\\e]0;t\\x07.raw"), std::string::npos) << missing.err;
  for (const std::string* out : {&text.out, &text.err, &missing.err}) {
    EXPECT_EQ(out->find('\x1b'), std::string::npos);
    EXPECT_EQ(out->find('\x07'), std::string::npos);
    for (const std::string& line : Lines(*out)) EXPECT_NE(line.rfind("verdict", 0), 0u) << line;
  }
  const ToolRun json = Run({"batch", "f", "-q", "--format", "json"});
  // Parsing undoes the JSON escapes, so the name must come back byte for byte, unlike in the text
  // output, where it is altered for display.
  EXPECT_EQ(Json::parse(json.out).at("rows").at(0).at("reference"),
            "f/" + forged + "-reference.raw");
  const ToolRun csv = Run({"batch", "f", "-q", "--format", "csv"});
  // CSV keeps the line break as it is inside a quoted field, so one record may span two lines of
  // the file.
  EXPECT_NE(csv.out.find("\"f/x\nverdict"), std::string::npos) << csv.out;
}

// ---- warnings --------------------------------------------------------------

// Sets a box of both frames of a synth pair to one level.
void FillBox(const fs::path& path, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t level) {
  // Changes one frame file in place. x1 and y1 are exclusive, and the bounds are cut to the
  // sensor, so a box reaching over the edge fills just the part inside. The file must hold a whole
  // frame of one byte a pixel, row after row.
  std::vector<uint8_t> frame = ReadBytes(path);
  for (int32_t y = std::max(y0, 0); y < std::min(y1, kSensorHeight); ++y) {
    for (int32_t x = std::max(x0, 0); x < std::min(x1, kSensorWidth); ++x) {
      frame[static_cast<std::size_t>(y * kSensorWidth + x)] = level;
    }
  }
  WriteBytes(path, frame);
}

TEST_F(BatchTest, AnalyzeWarnsOfDoubtfulResultsAndKeepsTheVerdict) {
  Synth("live", 1, "s");
  WriteBytes(Path("black.raw"), std::vector<uint8_t>(kSensorWidth * kSensorHeight, 0));
  WriteBytes(Path("white.raw"), std::vector<uint8_t>(kSensorWidth * kSensorHeight, 255));
  // The upper region (100 x 75 from 690,393, turned by 10 degrees) blanked or
  // saturated in both frames, the rest of the finger kept.
  for (const auto& [name, level] : {std::pair<std::string, uint8_t>{"dark", 0}, {"bright", 255}}) {
    for (const std::string role : {"reference", "probe"}) {
      fs::copy_file(Path("s-" + role + ".raw"), Path(name + "-" + role + ".raw"));
      // The box is 130 x 120, larger than the region's 100 x 75, to leave room for the turn: 75 x
      // sin 10° alone moves a corner sideways by about 13 pixels.
      FillBox(Path(name + "-" + role + ".raw"), 670, 380, 800, 500, level);
    }
  }
  struct Case {
    std::vector<std::string> arguments;
    bool accepted;
    // Codes in the order the report must list them.
    std::vector<std::string> warnings;
  };
  // The first three cases use the same frames and differ in the score limit alone: raising it to
  // 400 adds low_fiq and leaves the verdict accepted. Blanking the upper region alone makes the
  // lower and middle ratios not finite, since both are taken relative to the upper region.
  const Case cases[] = {
      {{"s-reference.raw", "s-probe.raw"}, true, {}},
      {{"s-reference.raw", "s-probe.raw", "--min-fiq", "0"}, true, {}},
      {{"s-reference.raw", "s-probe.raw", "--min-fiq", "400"}, true, {"low_fiq"}},
      {{"black.raw", "black.raw"},
       true,
       {"blank_reference", "blank_probe", "lower_ratio_not_finite", "middle_ratio_not_finite"}},
      {{"white.raw", "white.raw"}, false, {"saturated_reference", "saturated_probe"}},
      {{"dark-reference.raw", "dark-probe.raw"},
       false,
       {"blank_region_upper", "lower_ratio_not_finite", "middle_ratio_not_finite"}},
      {{"bright-reference.raw", "bright-probe.raw"}, true, {"saturated_region_upper"}},
      // The library takes a centre on the last row; the regions and lines below it are read
      // from the frame's edge.
      {{"s-reference.raw", "s-probe.raw", "--centre", "674,1200"},
       false,
       {"blank_region_upper", "blank_region_middle", "blank_region_lower", "region_outside_frame",
        "scan_line_outside_frame"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"analyze", "--format", "json"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(Shown(arguments));
    const ToolRun run = Run(arguments);
    // Status 0 also for pairs that are rejected or flagged: a doubtful result is still a result,
    // and the status reports failures of the run.
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Json report = Json::parse(run.out);
    EXPECT_EQ(report.at("accepted"), c.accepted);
    EXPECT_EQ(Codes(report), c.warnings);
    const std::string sentences = report.at("warnings_text");
    EXPECT_EQ(sentences.empty(), c.warnings.empty());
    // The sentences are joined by "; ", so n warnings need n - 1 separators: four for the black
    // pair give three. This also requires that no sentence contains the separator itself.
    EXPECT_EQ(Count(sentences, "; "), c.warnings.empty() ? 0 : c.warnings.size() - 1) << sentences;
  }
  // The text form shows each warning with its code, or says there is none.
  const ToolRun clean = Run({"analyze", "s-reference.raw", "s-probe.raw"});
  EXPECT_NE(clean.out.find("warnings     none"), std::string::npos) << clean.out;
  const ToolRun text = Run({"analyze", "black.raw", "black.raw"});
  EXPECT_EQ(Count(text.out, "WARNING"), 4u) << text.out;
  EXPECT_NE(text.out.find("WARNING      the reference frame is blank (0 of 1920000 pixels at "
                          "level 16 or above, fewer than 2 %) [blank_reference]"),
            std::string::npos)
      << text.out;
  std::vector<std::string> csv = {"analyze", "black.raw", "black.raw", "--format", "csv"};
  const std::vector<std::string> lines = Lines(Run(csv).out);
  ASSERT_EQ(lines.size(), 2u);
  // The codes share one CSV column, joined by semicolons; the commas at both ends of the expected
  // text show that the column holds nothing else.
  EXPECT_NE(lines[1].find(",blank_reference;blank_probe;lower_ratio_not_finite;"
                          "middle_ratio_not_finite,"),
            std::string::npos)
      << lines[1];
}

TEST_F(BatchTest, TheSummaryCountsFlaggedPairsAndCanLeaveThemOut) {
  Synth("live", 1, "s");
  WriteBytes(Path("black.raw"), std::vector<uint8_t>(kSensorWidth * kSensorHeight, 0));
  // The blank pair passes both tests (NaN ratios) and so counts as a fake accepted.
  WriteText(Path("pairs.csv"),
            "s-reference.raw,s-probe.raw,live\n"
            "black.raw,black.raw,fake:gelatin\n");
  for (const bool exclude : {false, true}) {
    SCOPED_TRACE(exclude ? "excluded" : "counted");
    std::vector<std::string> arguments = {"batch", "pairs.csv", "--format",
                                          "json",  "--summary", "summary.json"};
    if (exclude) arguments.push_back("--exclude-flagged");
    const ToolRun run = Run(arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Json document = Json::parse(run.out);
    const Json& summary = document.at("summary");
    // The file named by --summary must hold the same object as the document on standard output,
    // whether or not flagged pairs are left out.
    EXPECT_EQ(Json::parse(ReadBytes(Path("summary.json"))), summary);
    EXPECT_EQ(Codes(document.at("rows")[1]).front(), "blank_reference");
    EXPECT_EQ(summary.at("flagged"), 1);
    EXPECT_EQ(summary.at("excluded_flagged"), exclude ? 1 : 0);
    // fake_pairs counts the labelled pairs and stays 1 when the flagged one is left out;
    // fake_total below is the number the rate is divided by, and that drops to 0.
    EXPECT_EQ(summary.at("fake_pairs"), 1);
    EXPECT_EQ(summary.at("threshold_sets_share_limits"), true);
    for (const Json& set : summary.at("sets")) {
      EXPECT_EQ(set.at("fake_total"), exclude ? 0 : 1);
      // Counted, the one fake is accepted: 1 / 1 = 1.0. Left out, there is nothing to divide by,
      // and the rate must be null, since 0.0 would read as a perfect result.
      EXPECT_EQ(set.at("apcer_pooled"), exclude ? Json(nullptr) : Json(1.0));
      EXPECT_EQ(set.at("bpcer"), 0.0);
    }
  }
  const ToolRun text = Run({"batch", "pairs.csv", "--exclude-flagged"});
  EXPECT_NE(text.out.find("WARNING  the reference frame is blank"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("flagged: 1 of 2 measured pairs with warnings, 1 labelled ones left out"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("the three threshold sets share their limits"), std::string::npos);
  EXPECT_EQ(Count(text.out, "(no pairs)"), 1u) << text.out;  // one row of rates, not three
}

// ---- the progress bar on a terminal -----------------------------------------

TEST_F(BatchTest, TheProgressBarKeepsOffTheRowsAndFitsTheTerminal) {
  // Three pairs make the bar be redrawn and removed between rows. Bar and rows arrive in one
  // stream here, as they would on a real terminal, so the test has to tell them apart by their
  // first character.
  Synth("live", 1, "s");
  WriteText(Path("pairs.csv"),
            "s-reference.raw,s-probe.raw\ns-reference.raw,s-probe.raw\n"
            "s-reference.raw,s-probe.raw\n");
  constexpr unsigned short kColumns = 40;
  const TerminalRun run =
      RunOnTerminal({"batch", "pairs.csv", "--format", "jsonl"}, folder_.path(), kColumns, 24);
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  int rows = 0;
  bool barSeen = false;
  for (std::string line : Lines(run.output)) {
    // A terminal turns each line feed into a carriage return and a line feed; the return at the
    // end of the line is no redraw and is dropped first.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // What each carriage return starts: a drawing of the bar, its removal, or a row.
    std::size_t start = 0;
    // Splits the line at its carriage returns: "[# ]", a return, the erase sequence and "{...}"
    // become the bar and, with the sequence removed, a row. A return in last place leaves an empty
    // part, which is ignored.
    for (std::size_t end = line.find('\r'); start <= line.size();
         start = end + 1, end = line.find('\r', start)) {
      std::string part = line.substr(start, end == std::string::npos ? end : end - start);
      const std::size_t erase = part.find("\033[K");
      if (erase != std::string::npos) part.erase(erase, 3);
      if (!part.empty() && part.front() == '[') {
        barSeen = true;
        // Strictly less than the width: a bar that filled the last column could wrap, and the next
        // carriage return would then go back to the start of the wrong line.
        EXPECT_LT(part.size(), kColumns) << part.substr(0, 80);
        EXPECT_EQ(part.find('{'), std::string::npos)
            << "a row on the bar's line: " << part.substr(0, 80);
      } else if (part.find('{') != std::string::npos) {
        // A row must begin its part; text in front of the brace would mean that the bar had not
        // been cleared before the row was written.
        EXPECT_EQ(part.front(), '{') << part.substr(0, 80);
        ++rows;
      }
      // Needed to end the loop: npos + 1 wraps to 0, so the step would start again at the
      // beginning of the line.
      if (end == std::string::npos) break;
    }
  }
  // Without this check, a run that drew no bar would pass the checks in the loop without testing
  // them.
  EXPECT_TRUE(barSeen);
  EXPECT_EQ(rows, 3);
}

}  // namespace
}  // namespace tarnel_tool_test
