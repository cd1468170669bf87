// SPDX-License-Identifier: MIT
// Tests of synth: variation from the seed, species, labelled sets written
// whole or not at all, and the refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tool_runner.h"

namespace tarnel_tool_test {
namespace {

// Drives synth as a separate process and judges it by the files it leaves. The tests compare
// single pairs and whole sets byte for byte, feed a generated set back through batch to see how
// its ratios are distributed, and try arguments and folders that must be refused. The last test
// limits or interrupts a running child and then expects an empty folder. Folder listings are the
// common evidence, so each test depends on its scratch folder starting empty.
constexpr std::size_t kFrameBytes = std::size_t{kSensorWidth} * kSensorHeight;

// Every file below folder, as paths from it, sorted.
std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Folders are skipped, so an empty species folder would not show up in a comparison. Paths
    // relative to the set let two sets with different names be compared.
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
  }
  // Directory iteration has no defined order, so sorting is what makes two listings comparable.
  std::sort(files.begin(), files.end());
  return files;
}

// A manifest of a set's pairs, labelled by their folder.
std::string ManifestOf(const fs::path& set) {
  std::string manifest = "reference,probe,label\n";
  for (const std::string& file : FilesBelow(set)) {
    const std::size_t token = file.find("-reference.raw");
    // Probe files are passed over, so each pair gives one row: live/0001-reference.raw has the
    // stem live/0001, from which the probe's name is built.
    if (token == std::string::npos) continue;
    const std::string stem = file.substr(0, token);
    manifest +=
        file + "," + stem + "-probe.raw," + (file.rfind("live/", 0) == 0 ? "live" : "fake") + "\n";
  }
  return manifest;
}

class SynthTest : public ToolFolderTest {
 protected:
  // Nothing but the names given is in the scratch folder: no temporary left.
  void ExpectOnly(const std::vector<std::string>& names) const {
    EXPECT_EQ(FolderEntries(folder_.path()), names);
  }
};

TEST_F(SynthTest, APairDependsOnItsSeedAndSpeciesAlone) {
  // Each call uses its own output name, so no pair overwrites another. The lambda returns a value,
  // which rules out ASSERT macros; hence EXPECT.
  const auto pair = [&](const std::vector<std::string>& options, const std::string& name) {
    std::vector<std::string> arguments = {"synth", "-o", name};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return ReadBytes(Path(name + "-probe.raw"));
  };
  const std::vector<uint8_t> silicone = pair({"--kind", "fake", "--seed", "21"}, "a");
  EXPECT_EQ(silicone.size(), kFrameBytes);
  // Leaving out --species must mean silicone: the same seed gives identical bytes whether or not
  // it is named.
  EXPECT_EQ(pair({"--kind", "fake", "--species", "silicone", "--seed", "21"}, "b"), silicone);
  EXPECT_NE(pair({"--kind", "fake", "--species", "gelatin", "--seed", "21"}, "c"), silicone);
  EXPECT_NE(pair({"--kind", "fake", "--seed", "21", "--typical"}, "d"), silicone);

  const ToolRun described = Run({"synth", "--kind", "fake", "--species", "print", "--seed", "3",
                                 "-o", "e", "--format", "json"});
  ASSERT_EQ(described.exitStatus, 0) << described.err;
  const Json record = Json::parse(described.out);
  EXPECT_EQ(record.at("species"), "print");
  EXPECT_EQ(record.at("kind"), "fake");
}

// The set's bytes come from its seed, whatever the number of threads.
TEST_F(SynthTest, ASetIsTheSameForTheSameSeedOnAnyNumberOfThreads) {
  const std::vector<std::string> set = {"synth", "--pairs", "3", "--live-fraction", "0.34"};
  const auto write = [&](const std::string& folder, const std::string& seed,
                         const std::string& jobs) {
    std::vector<std::string> arguments = set;
    arguments.insert(arguments.end(), {"--dataset", folder, "--seed", seed, "--jobs", jobs});
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
  };
  write("one", "5", "1");
  // Differs from the first set in its thread count alone, while the next differs from this one in
  // its seed alone, so each comparison tests one cause.
  write("three", "5", "3");
  write("other", "6", "3");
  const std::vector<std::string> files = FilesBelow(Path("one"));
  // The names must match before the loop, which opens each file of the first set in the other two.
  ASSERT_EQ(files, FilesBelow(Path("three")));
  ASSERT_EQ(files, FilesBelow(Path("other")));
  bool anyDiffers = false;
  for (const std::string& file : files) {
    EXPECT_EQ(ReadBytes(Path("one") / file), ReadBytes(Path("three") / file)) << file;
    // One differing file is enough, since a new seed need not change each frame. Once one is
    // found, the remaining files skip this comparison.
    anyDiffers = anyDiffers || ReadBytes(Path("one") / file) != ReadBytes(Path("other") / file);
  }
  EXPECT_TRUE(anyDiffers);
}

// A set looks like a study: labelled folders, ratios that spread, most
// pairs on the right side of the built-in limits.
TEST_F(SynthTest, ASetIsALabelledTreeWhoseRatiosSpread) {
  const ToolRun run = Run({"synth", "--dataset", "set", "--pairs", "20", "--live-fraction", "0.4",
                           "--seed", "3", "--format", "json"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ExpectOnly({"set"});
  const Json summary = Json::parse(run.out);
  EXPECT_EQ(summary.at("pairs"), 20);
  // 0.4 of 20 pairs is 8, which leaves 12 fakes. Each pair is two frames, hence the 40 frames in
  // the byte count.
  EXPECT_EQ(summary.at("live_pairs"), 8);
  EXPECT_EQ(summary.at("fake_pairs"), 12);
  EXPECT_EQ(summary.at("bytes"), 40 * kFrameBytes);

  // Live first, then the fakes' species in turn, one number per pair.
  std::vector<std::string> expected;
  const char* species[] = {"gelatin", "silicone", "latex", "print"};
  for (int number = 1; number <= 20; ++number) {
    // Numbering runs on from the live pairs, so the first fake is 9: (9 - 9) % 4 picks gelatin, 10
    // picks silicone, and 13 returns to gelatin. The 12 fakes give three of each species.
    const std::string folder =
        number <= 8 ? "live" : std::string("fake/") + species[(number - 9) % 4];
    char stem[8];
    std::snprintf(stem, sizeof stem, "%04d", number);
    expected.push_back(folder + "/" + stem + "-probe.raw");
    expected.push_back(folder + "/" + stem + "-reference.raw");
  }
  // Built in number order, while FilesBelow sorts by path, which puts fake/ before live/ and probe
  // before reference.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesBelow(Path("set")), expected);
  for (const char* name : species) EXPECT_EQ(summary.at(std::string("fake_pairs_") + name), 3);

  // The manifest goes in through standard input, and the tool runs inside the set because the
  // manifest's paths are relative to it.
  const ToolRun batch =
      RunTool({"batch", "-", "--format", "jsonl"}, Path("set"), ManifestOf(Path("set")));
  ASSERT_EQ(batch.exitStatus, 0) << batch.err;
  std::vector<double> live, fake, middle;
  int liveAccepted = 0, fakeRejected = 0;
  for (const Json& row : JsonLines(batch.out)) {
    const bool isLive = row.at("label") == "live";
    (isLive ? live : fake).push_back(row.at("lower_ratio").get<double>());
    middle.push_back(row.at("middle_ratio").get<double>());
    // Compared with a JSON boolean, so a verdict that is neither true nor false counts towards
    // neither total.
    if (isLive && row.at("accepted_set0") == true) ++liveAccepted;
    if (!isLive && row.at("accepted_set0") == false) ++fakeRejected;
  }
  // These counts also guard the code below: dereferencing min_element of an empty vector is
  // undefined.
  ASSERT_EQ(live.size(), 8u);
  ASSERT_EQ(fake.size(), 12u);
  const auto spread = [](const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end()) -
           *std::min_element(values.begin(), values.end());
  };
  EXPECT_GT(*std::min_element(live.begin(), live.end()), 0.0);  // no step at exactly 0
  EXPECT_GT(spread(live), 0.02);
  EXPECT_GT(spread(fake), 0.1);
  EXPECT_GT(spread(middle), 0.02);
  // At least three quarters must be judged correctly, 6 of 8 live and 9 of 12 fake, which leaves
  // room for pairs near the limits.
  EXPECT_GE(liveAccepted, 6);
  EXPECT_GE(fakeRejected, 9);
}

TEST_F(SynthTest, RefusalsWriteNothing) {
  fs::create_directory(Path("full"));
  WriteBytes(Path("full/keep.txt"), {'k'});
  WriteBytes(Path("file"), {'f'});
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string message;
  };
  const Case cases[] = {
      {{"--dataset", "full", "--pairs", "2"}, 1, "full: exists and is not empty"},
      {{"--dataset", "file", "--pairs", "2"}, 1, "file: exists and is not a folder"},
      {{"--dataset", "absent/set", "--pairs", "2"}, 1, "absent/set: its folder absent does not"},
      {{"--dataset", "new", "--pairs", "0"}, 2, "--pairs"},
      {{"--dataset", "new"}, 2, "--pairs"},
      {{"--pairs", "3", "-o", "p"}, 2, "--dataset"},
      {{"--dataset", "new", "--pairs", "2", "--kind", "fake"}, 2, "--kind"},
      {{"--dataset", "new", "--pairs", "2", "--species", "wood"}, 2, "--species 'wood'"},
      {{"--kind", "live", "--species", "gelatin", "-o", "p"}, 2, "--kind fake"},
      {{"--kind", "fake", "--species", "latex,print", "-o", "p"}, 2, "one species"},
      {{}, 2, "-o PREFIX"},
      {{"-o", "p", "--centre", "1600,468"}, 2, "--centre '1600,468' lies outside the 1600x1200 frame"},
      {{"-o", "p", "--centre", "-1,468"}, 2, "outside the 1600x1200 frame"},
      {{"-o", "p", "--centre", "674,1200"}, 2, "outside the 1600x1200 frame"},
      {{"-o", "p", "--size", "640x480", "--centre", "674,468"}, 2, "outside the 640x480 frame"},
      {{"--dataset", "new", "--pairs", "2", "--centre", "2000,10"}, 2, "outside the"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"synth"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::string shown;
    for (const std::string& a : arguments) shown += a + " ";
    SCOPED_TRACE(shown);
    const ToolRun run = Run(arguments);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    ExpectOnly({"file", "full"});
  }
  EXPECT_EQ(FolderEntries(Path("full")), std::vector<std::string>{"keep.txt"});
  EXPECT_EQ(ReadBytes(Path("file")), std::vector<uint8_t>{'f'});

  // An empty folder is taken, and keeps its permissions.
  fs::create_directory(Path("empty"));
  fs::permissions(Path("empty"),
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const ToolRun run = Run({"synth", "--dataset", "empty", "--pairs", "1", "--live-fraction", "0"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(
      FilesBelow(Path("empty")),
      (std::vector<std::string>{"fake/gelatin/0001-probe.raw", "fake/gelatin/0001-reference.raw"}));
  EXPECT_EQ(fs::status(Path("empty")).permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  ExpectOnly({"empty", "file", "full"});
}

// Starts the tool through the shell, which sets a file size limit first.
pid_t StartLimited(const std::string& shellPrefix, const std::vector<std::string>& arguments,
                   const fs::path& folder) {
  // With sh -c, the first argument after the command becomes $0, here the tool. The exec replaces
  // the shell, so the returned process id is the tool's own and a signal sent to it does not stop
  // at the shell.
  std::string command = shellPrefix + " exec \"$0\"";
  // Quoting each parameter keeps arguments with spaces whole. The shell reads $10 as $1 followed
  // by 0, so this form serves at most nine arguments.
  for (std::size_t i = 0; i < arguments.size(); ++i)
    command += " \"$" + std::to_string(i + 1) + "\"";
  std::vector<std::string> argv = {"/bin/sh", "-c", command};
  const std::vector<std::string> tool = ToolArguments(arguments);
  argv.insert(argv.end(), tool.begin(), tool.end());
  const pid_t child = StartProgram(argv, folder, {"", "/dev/null", "/dev/null"});
  EXPECT_GT(child, 0);
  return child;
}

// A write that fails half way, and an interrupt, leave no set and no
// temporary folder.
TEST_F(SynthTest, AFailedOrInterruptedSetLeavesNothing) {
  // Files may not grow past about 3 MB: the second frame cannot be written.
  const pid_t limited = StartLimited("ulimit -f 3000; trap '' XFSZ;",
                                     {"synth", "--dataset", "cut", "--pairs", "2"}, folder_.path());
  ASSERT_GT(limited, 0);
  const int status = WaitForChild(limited);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  ExpectOnly({});

  // Every terminating signal, once the temporary folder is there.
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    SCOPED_TRACE(signalNumber);
    const pid_t writer = StartLimited(
        "ulimit -c 0;", {"synth", "--dataset", "stopped", "--pairs", "60", "--jobs", "1"},
        folder_.path());
    ASSERT_GT(writer, 0);
    for (int wait = 0; wait < 2000 && FolderEntries(folder_.path()).empty(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(FolderEntries(folder_.path()).empty());
    kill(writer, signalNumber);
    const int interrupted = WaitForChild(writer);
    EXPECT_TRUE(WIFSIGNALED(interrupted) && WTERMSIG(interrupted) == signalNumber) << interrupted;
    ExpectOnly({});
  }
  ExpectOnly({});
}

}  // namespace
}  // namespace tarnel_tool_test
