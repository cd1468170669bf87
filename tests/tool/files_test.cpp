// SPDX-License-Identifier: MIT
// How the tarnel program reads and writes files: formats chosen by content,
// by option or by extension; outputs that never destroy what is not the
// program's own (standard output, links, devices, FIFOs, sockets, sets of
// files, interrupts); inputs that never hang or swell; messages that say
// what is wrong.  Every node is made in a scratch folder, never in /dev.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "common/errors.h"
#include "io/atomic_file.h"
#include "io/frame_io.h"
#include "tarnel.h"
#include "tool_runner.h"

namespace tarnel_tool_test {
namespace {

// The frame is 64 x 48 = 3072 bytes. Several expectations spell these numbers out as text: the
// 3072 in a truncation message, the PGM header "64 48", the centre 32,24. A change here or in
// kSmallSize has to reach all of them.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
const std::string kSmallSize = "64x48";

// Copies by the string's own length, so a zero byte inside a std::string survives. A bare literal
// is turned into a string first and ends at its first zero byte, which is why data holding zeros
// is built below with an explicit length.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A fixed pattern, so a second call gives the same bytes and a test can work out its expected
// output again instead of keeping it. Byte 1 is 29; byte 16 is (464 ^ 1) cut to 8 bits, 209. The
// frame starts 0, 29, 58, which is neither a PGM nor a PNG signature.
std::vector<uint8_t> SmallFrame() {
  std::vector<uint8_t> frame(static_cast<std::size_t>(kWidth * kHeight));
  for (std::size_t i = 0; i < frame.size(); ++i)
    frame[i] = static_cast<uint8_t>((i * 29) ^ (i >> 4));
  return frame;
}

// The parameter is a copy because the library smooths in place: the caller's frame stays as it
// was. The tool's output is thus compared with what the library itself gives for the same pixels,
// not with stored bytes.
std::vector<uint8_t> GreenSmoothed(std::vector<uint8_t> frame) {
  BayerSmoothWithGreenOnly(frame.data(), kWidth, kHeight);
  return frame;
}

// The size is compared first, so memcmp does not read past the end of a short or empty file. An
// empty prefix matches any content, so it proves nothing; callers with no prefix to check compare
// the whole content instead.
bool StartsWith(const std::vector<uint8_t>& bytes, const std::string& prefix) {
  return bytes.size() >= prefix.size() &&
         std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// The hex escape \x89 ends at the P, which is no hex digit. The eight bytes hold no zero, so the
// string built from the literal keeps them all.
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

// lstat looks at the name itself, so a symbolic link answers S_IFLNK and not the type of its
// target. A missing name gives 0, which equals none of the S_IF types and so fails every
// comparison with one.
mode_t NodeType(const fs::path& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & S_IFMT;
}

// Runs tarnel with standard input read from a file (which may be huge and
// sparse), the output captured as RunTool does.
int RunWithStandardInput(const std::vector<std::string>& arguments, const fs::path& folder,
                         const fs::path& input, std::string* err) {
  // The captured text goes to a scratch folder of its own, so it does not show up when a test
  // lists the folder it works in.
  ScratchFolder capture;
  const std::string errPath = (capture / "stderr").string();
  // The child gets the input file itself as standard input, not a pipe. A file of hundreds of
  // megabytes therefore need not pass through this process as a string.
  const pid_t child =
      StartProgram(ToolArguments(arguments), folder, {input.string(), "/dev/null", errPath});
  if (child < 0) return -1;
  const int status = WaitForChild(child);
  // Read only after the child has ended, when all it wrote is in the file.
  const std::vector<uint8_t> errBytes = ReadBytes(errPath);
  *err = std::string(errBytes.begin(), errBytes.end());
  // An exit status lies in 0 to 255, so -1 cannot be mistaken for one; it stands for a child that
  // did not start or was ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The base for most tests here. Each of them starts with a valid 64x48 frame in frame.raw, so the
// folder listings they expect contain that name as well as what the program made.
class FilesTest : public ToolFolderTest {
 protected:
  void SetUp() override { WriteBytes(Path("frame.raw"), SmallFrame()); }
  // No temporary file is left anywhere in the folder tree.
  void ExpectNoTemporaries() const {
    // The search is recursive because a temporary may lie beside the target of a link in a
    // subfolder. It looks for ".tmp-" anywhere in the name; if the program names its temporaries
    // otherwise, this text must follow or the check passes without seeing them.
    for (const auto& entry : fs::recursive_directory_iterator(folder_.path())) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
  }
  // mknod in the scratch folder; false when not permitted here.
  bool MakeNode(const std::string& name, mode_t type, unsigned major, unsigned minor) const {
    // The caller decides what false means: the tests skip their device part then, since making
    // device nodes usually needs root. The umask may take bits away from 0666.
    return mknod(Path(name).c_str(), type | 0666, makedev(major, minor)) == 0;
  }
};

// ---- which format a frame is read as ------------------------------------

TEST_F(FilesTest, ARawFrameThatStartsLikeAPgmIsReadAsRaw) {
  // Three bytes are overwritten and none added, so the file keeps the 3072 bytes of a raw frame.
  // Byte 3 is 3 * 29 = 87, the letter W, so what follows "P5 " is no PGM width and the content is
  // not a valid PGM either.
  std::vector<uint8_t> frame = SmallFrame();
  frame[0] = 'P';
  frame[1] = '5';
  frame[2] = ' ';
  WriteBytes(Path("looks-pgm.raw"), frame);
  const ToolRun automatic =
      Run({"stats", "looks-pgm.raw", "--size", kSmallSize, "--format", "json"});
  ASSERT_EQ(automatic.exitStatus, 0) << automatic.err;
  const ToolRun forced = Run({"stats", "looks-pgm.raw", "--size", kSmallSize, "--format", "json",
                              "--input-format", "raw"});
  ASSERT_EQ(forced.exitStatus, 0) << forced.err;
  // Both runs name the same file, so the whole reports can be compared as text: any difference
  // would come from how the frame was read.
  EXPECT_EQ(automatic.out, forced.out);
  EXPECT_EQ(Json::parse(automatic.out).at("pixel_count").get<int>(), kWidth * kHeight);
}

TEST_F(FilesTest, InputFormatForcesHowAFrameIsRead) {
  std::vector<uint8_t> looksPgm = SmallFrame();
  std::memcpy(looksPgm.data(), "P5 ", 3);
  WriteBytes(Path("looks-pgm.raw"), looksPgm);
  const std::string header = "P5\n4 2\n255\n";
  // The header has 11 bytes and 8 pixels of value 7 follow, 4 x 2, which makes the 19 bytes that
  // the truncated raw frame message below reports.
  std::vector<uint8_t> pgm = Bytes(header);
  pgm.resize(pgm.size() + 8, 7);
  WriteBytes(Path("real.pgm"), pgm);
  std::vector<uint8_t> damagedShort = Bytes("P5 x");
  WriteBytes(Path("damaged.pgm"), damagedShort);
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string message;
  };
  // Each message is a part of what must appear on standard error. A frame that cannot be read as
  // the forced format ends with status 1; a format name the option does not know is a usage error,
  // status 2.
  const Case cases[] = {
      {{"stats", "looks-pgm.raw", "--size", kSmallSize, "--input-format", "pgm"},
       1,
       "looks-pgm.raw: damaged PGM header: width is not a number"},
      {{"stats", "real.pgm", "--input-format", "png"}, 1, "real.pgm: not a PNG"},
      {{"stats", "real.pgm", "--size", kSmallSize, "--input-format", "raw"},
       1,
       "real.pgm: truncated raw frame: 19 bytes, a raw 64x48 frame has 3072"},
      {{"stats", "frame.raw", "--size", kSmallSize, "--input-format", "pgm"},
       1,
       "not a binary PGM"},
      // Not the size of a raw frame: still a damaged PGM, not a raw frame.
      {{"stats", "damaged.pgm", "--size", kSmallSize}, 1, "damaged.pgm: damaged PGM header"},
      {{"stats", "frame.raw", "--input-format", "jpeg"}, 2, "--input-format"},
  };
  for (const Case& c : cases) {
    // The file name and the last argument tell the cases apart in a failure report. Each case
    // therefore needs at least two arguments.
    SCOPED_TRACE(c.arguments[1] + " " + c.arguments.back());
    const ToolRun run = Run(c.arguments);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // The same file that was refused as PNG and as raw is read when the forced format is the right
  // one. Its width of 4 comes from its own header, as no --size is given.
  const ToolRun pgmAsPgm = Run({"stats", "real.pgm", "--input-format", "pgm", "--format", "json"});
  ASSERT_EQ(pgmAsPgm.exitStatus, 0) << pgmAsPgm.err;
  EXPECT_EQ(Json::parse(pgmAsPgm.out).at("frame_width").get<int>(), 4);
  // The option is expected in the help of each of these commands, so a command that loses it, or
  // its help line, is noticed here.
  for (const std::string command :
       {"analyze", "quality", "stats", "render", "split", "smooth", "batch"}) {
    const ToolRun help = Run({command, "--help"});
    EXPECT_NE(help.out.find("--input-format"), std::string::npos) << command;
  }
}

// ---- the format written: extension, --to, the input's -------------------

// A batch worker reads frame after frame into one buffer: a raw frame of the
// size before takes the buffer the frame before it had, whatever came between.
std::vector<uint8_t> PixelsOf(const tarnel_app::LoadedFrame& loaded) {
  // Makes a copy, which stays as it is when a later Read fills the reader's buffer with another
  // frame.
  return {loaded.frame.pixels.begin(), loaded.frame.pixels.end()};
}

TEST_F(FilesTest, AFrameReaderReusesItsBufferFromFrameToFrame) {
  const std::vector<uint8_t> first = SmallFrame();
  // Same size as the first frame but other pixels: a reader that reused its buffer without filling
  // it again would be caught.
  std::vector<uint8_t> second = GreenSmoothed(first);
  WriteBytes(Path("second.raw"), second);
  const std::string pgm = "P5\n2 1\n255\n\x07\x09";
  WriteBytes(Path("tiny.pgm"), Bytes(pgm));
  const tarnel_app::FrameSize size{kWidth, kHeight};
  tarnel_app::FrameReader reader;
  // The address is kept only to be compared with a later one; it is not read through.
  const uint8_t* buffer = reader.Read(Path("frame.raw").string(), size).frame.pixels.data();
  EXPECT_EQ(PixelsOf(reader.Read(Path("frame.raw").string(), size)), first);
  const tarnel_app::LoadedFrame& again = reader.Read(Path("second.raw").string(), size);
  EXPECT_EQ(PixelsOf(again), second);
  // Equal addresses show that the second frame went into the memory of the first, without a new
  // allocation.
  EXPECT_EQ(again.frame.pixels.data(), buffer);
  // A failed read must leave the reader usable: the same object goes on to read the tiny PGM and
  // then a raw frame.
  EXPECT_THROW(reader.Read(Path("missing.raw").string(), size), tarnel_app::InputError);
  // The size passed is 64x48, yet the file is a PGM of 2x1 pixels. Its content and its own header
  // win, so two pixels, 7 and 9, come back.
  const tarnel_app::LoadedFrame& tiny = reader.Read(Path("tiny.pgm").string(), size);
  EXPECT_EQ(tiny.format, tarnel_app::FileFormat::pgm);
  EXPECT_EQ(PixelsOf(tiny), (std::vector<uint8_t>{7, 9}));
  EXPECT_EQ(PixelsOf(reader.Read(Path("frame.raw").string(), size)), first);
}

TEST_F(FilesTest, TheOutputExtensionChoosesTheWrittenFormat) {
  struct Case {
    std::vector<std::string> extra;
    std::string output;
    std::string startsWith;  // "" for the raw bytes themselves
  };
  // The upper and mixed case names show that case does not matter in an extension. "--to png" with
  // y.Png agrees and is accepted; "y" has no extension, so there --to alone decides. Without
  // either, the input's raw format is kept.
  const Case cases[] = {
      {{}, "y.png", kPngSignature},
      {{}, "y.PGM", "P5\n64 48\n255\n"},
      {{"--to", "png"}, "y.Png", kPngSignature},
      {{"--to", "pgm"}, "y", "P5\n"},
      {{}, "y.data", ""},  // not a frame extension: the input's format, raw
      {{}, "y.raw", ""},
  };
  const std::vector<uint8_t> expected = GreenSmoothed(SmallFrame());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    std::vector<std::string> arguments = {"smooth",   "frame.raw", "--size",
                                          kSmallSize, "-o",        c.output};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const ToolRun run = Run(arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<uint8_t> written = ReadBytes(Path(c.output));
    if (c.startsWith.empty()) {
      // A raw output has no header to recognise, so the whole file is compared with the smoothed
      // frame; that also shows that nothing was put before or after the pixels.
      EXPECT_EQ(written, expected);
    } else {
      EXPECT_TRUE(StartsWith(written, c.startsWith));
    }
  }
  // When the option and the extension disagree, neither wins: it is a usage error with status 2,
  // and no output file is left behind.
  const ToolRun contradiction =
      Run({"smooth", "frame.raw", "--size", kSmallSize, "-o", "z.png", "--to", "raw"});
  EXPECT_EQ(contradiction.exitStatus, 2);
  EXPECT_NE(contradiction.err.find("--to raw contradicts -o z.png"), std::string::npos)
      << contradiction.err;
  EXPECT_FALSE(fs::exists(Path("z.png")));
}

TEST_F(FilesTest, SplitAndSynthTakeTheFormatFromThePrefixExtension) {
  // The extension is taken off the prefix and put back after each plane's name: h.png gives
  // h-red.png, not h.png-red.
  const ToolRun run = Run({"split", "frame.raw", "--size", kSmallSize, "-o", "h.png"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  for (const std::string plane : {"red", "green-red-row", "green-blue-row", "blue"}) {
    EXPECT_TRUE(StartsWith(ReadBytes(Path("h-" + plane + ".png")), kPngSignature)) << plane;
  }
  // The full listing, not just the presence of the planes, shows that no file called h.png and no
  // temporary was left over.
  EXPECT_EQ(FolderEntries(folder_.path()),
            (std::vector<std::string>{"frame.raw", "h-blue.png", "h-green-blue-row.png",
                                      "h-green-red-row.png", "h-red.png"}));
  const ToolRun contradiction =
      Run({"split", "frame.raw", "--size", kSmallSize, "-o", "k.png", "--to", "pgm"});
  EXPECT_EQ(contradiction.exitStatus, 2);
  // Still frame.raw and the four planes of the first run: the refused run added nothing.
  EXPECT_EQ(FolderEntries(folder_.path()).size(), 5u);

  // synth's pair follows the same rule.
  fs::create_directory(Path("synth"));
  // The arguments shared by both runs; each takes a fresh copy and adds its own output. They run
  // in a subfolder so that the listing holds only what synth wrote.
  const std::vector<std::string> synth = {"synth", "--size", kSmallSize, "--centre", "32,24"};
  std::vector<std::string> arguments = synth;
  arguments.insert(arguments.end(), {"-o", "synth/s.png"});
  const ToolRun pair = Run(arguments);
  ASSERT_EQ(pair.exitStatus, 0) << pair.err;
  EXPECT_EQ(FolderEntries(Path("synth")),
            (std::vector<std::string>{"s-probe.png", "s-reference.png"}));
  EXPECT_TRUE(StartsWith(ReadBytes(Path("synth/s-probe.png")), kPngSignature));
  arguments = synth;
  arguments.insert(arguments.end(), {"-o", "synth/t.pgm", "--to", "raw"});
  const ToolRun refused = Run(arguments);
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_NE(refused.err.find("--to raw contradicts -o synth/t.pgm"), std::string::npos)
      << refused.err;
  EXPECT_EQ(FolderEntries(Path("synth")).size(), 2u);
}

// ---- outputs that never destroy ------------------------------------------

TEST_F(FilesTest, DashWritesToStandardOutput) {
  const ToolRun smooth = Run({"smooth", "frame.raw", "--size", kSmallSize, "-o", "-"});
  ASSERT_EQ(smooth.exitStatus, 0) << smooth.err;
  EXPECT_EQ(Bytes(smooth.out), GreenSmoothed(SmallFrame()));
  const ToolRun render = Run({"render", "frame.raw", "--size", kSmallSize, "-o", "-"});
  ASSERT_EQ(render.exitStatus, 0) << render.err;
  EXPECT_TRUE(StartsWith(Bytes(render.out), kPngSignature));
  // The summary follows the rows; the pair fails, which is all this needs.
  WriteBytes(Path("pairs.csv"), Bytes("absent-reference.raw,absent-probe.raw,live\n"));
  // The exit status is not checked, since the only pair names absent files. What matters is that
  // rows and summary share standard output in this order.
  const ToolRun batch = Run({"batch", "pairs.csv", "--format", "jsonl", "--summary", "-", "-q"});
  // With one pair there is one row, so the first line break followed by a brace starts the
  // summary. A second pair in the list would make this find the second row instead, and the parse
  // would then meet two objects.
  const std::size_t summaryStart = batch.out.find("\n{");
  ASSERT_NE(summaryStart, std::string::npos) << batch.out;
  EXPECT_EQ(Json::parse(batch.out.substr(summaryStart)).at("failed").get<int>(), 1);
  // "-" was taken as standard output each time: no file of that name was created.
  EXPECT_EQ(FolderEntries(folder_.path()), (std::vector<std::string>{"frame.raw", "pairs.csv"}));
}

TEST_F(FilesTest, BesideAFileOnStandardOutputTheTextGoesToStandardError) {
  const ToolRun smooth = Run({"smooth", "frame.raw", "--size", kSmallSize, "-o", "-", "--timing"});
  ASSERT_EQ(smooth.exitStatus, 0) << smooth.err;
  // Compared byte for byte: a single line of timing text mixed into standard output would spoil
  // the frame for whatever reads it.
  EXPECT_EQ(Bytes(smooth.out), GreenSmoothed(SmallFrame()));
  EXPECT_NE(smooth.err.find("timing: load"), std::string::npos) << smooth.err;
  const ToolRun render = Run(
      {"render", "frame.raw", "--size", kSmallSize, "-o", "-", "--timing", "--format", "jsonl"});
  ASSERT_EQ(render.exitStatus, 0) << render.err;
  EXPECT_TRUE(StartsWith(Bytes(render.out), kPngSignature));
  EXPECT_NE(render.err.find("\"time_picture_ms\""), std::string::npos) << render.err;
  // analyze's report: a blank sensor-size pair is enough.
  WriteBytes(Path("blank.raw"), std::vector<uint8_t>(1600u * 1200u, 0));
  // No --size is given: the files have 1600 x 1200 bytes, which the program accepts as its default
  // size.
  const ToolRun analyze =
      Run({"analyze", "blank.raw", "blank.raw", "--picture", "-", "--format", "json"});
  ASSERT_EQ(analyze.exitStatus, 0) << analyze.err;
  EXPECT_TRUE(StartsWith(Bytes(analyze.out), kPngSignature));
  // Other text may come before the report on standard error, so parsing starts at the first brace.
  // Nothing but white space may follow the report, or the parse fails.
  const std::size_t report = analyze.err.find('{');
  ASSERT_NE(report, std::string::npos) << analyze.err;
  EXPECT_EQ(Json::parse(analyze.err.substr(report)).at("picture"), "-");
}

TEST_F(FilesTest, ALinkIsFollowedAndItsTargetReplaced) {
  fs::create_directory(Path("sub"));
  WriteBytes(Path("target.raw"), Bytes("old"));
  fs::create_symlink("target.raw", Path("link.raw"));
  fs::create_symlink("link.raw", Path("chain.raw"));
  // A relative target counts from the folder the link is in. "../target.raw" in sub means the
  // target in the scratch folder; taken from the program's working folder it would point outside
  // it.
  fs::create_symlink("../target.raw", Path("sub/up.raw"));
  const std::vector<uint8_t> expected = GreenSmoothed(SmallFrame());
  for (const std::string output : {"link.raw", "chain.raw", "sub/up.raw"}) {
    SCOPED_TRACE(output);
    // The old content is put back before each run. Otherwise the result of the run before would
    // satisfy the comparison even if this run wrote nothing.
    WriteBytes(Path("target.raw"), Bytes("old"));
    const ToolRun run = Run({"smooth", "frame.raw", "--size", kSmallSize, "-o", output});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(NodeType(Path(output)), S_IFLNK);
    EXPECT_EQ(ReadBytes(Path("target.raw")), expected);
  }
  // Also the links in the middle of a chain must still be links: writing through chain.raw passes
  // link.raw, and only the file at the end may be replaced.
  EXPECT_EQ(NodeType(Path("chain.raw")), S_IFLNK);
  EXPECT_EQ(NodeType(Path("link.raw")), S_IFLNK);
  ExpectNoTemporaries();
}

// No file is created through a link: a dangling one is refused, named.
TEST_F(FilesTest, ADanglingLinkCreatesNoFile) {
  // The folder sub exists, so only the last part of each link's target is missing. A program that
  // simply opened the link for writing could create the file there, and the empty listing at the
  // end would show it.
  fs::create_directory(Path("sub"));
  fs::create_symlink("sub/new.raw", Path("dangling.raw"));
  fs::create_symlink("sub/summary.json", Path("summary.json"));
  // Gives the batch below a pair of frames that exist, so that its failure comes from the
  // summary's link and not from a missing input.
  Synth("live", 3, "p");
  const ToolRun smooth = Run({"smooth", "frame.raw", "--size", kSmallSize, "-o", "dangling.raw"});
  EXPECT_EQ(smooth.exitStatus, 1);
  EXPECT_NE(smooth.err.find("dangling.raw: is a symbolic link to sub/new.raw, which does not "
                            "exist; no file is created through a link"),
            std::string::npos)
      << smooth.err;
  WriteBytes(Path("list.csv"), Bytes("p-reference.raw,p-probe.raw,live\n"));
  const ToolRun batch = Run({"batch", "list.csv", "-q", "--summary", "summary.json"});
  EXPECT_EQ(batch.exitStatus, 1);
  EXPECT_NE(batch.err.find("summary.json: is a symbolic link to sub/summary.json"),
            std::string::npos)
      << batch.err;
  EXPECT_TRUE(FolderEntries(Path("sub")).empty());
  ExpectNoTemporaries();
}

// ---- other users' files and links (made as root, run as nobody) ----------

constexpr uid_t kNobody = 65534;

// The program run as the unprivileged user nobody (setpriv).
ToolRun RunAsNobody(const std::vector<std::string>& arguments, const fs::path& folder) {
  // setpriv changes the user and then becomes the program by exec, so the process waited for below
  // is the program itself. The numbers repeat kNobody. Root's supplementary groups are cleared, as
  // they could otherwise still grant access to files.
  std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                   "--clear-groups"};
  const std::vector<std::string> tool = ToolArguments(arguments);
  argv.insert(argv.end(), tool.begin(), tool.end());
  ScratchFolder capture;
  const std::string outPath = (capture / "out").string();
  const std::string errPath = (capture / "err").string();
  ToolRun run;
  const pid_t child = StartProgram(argv, folder, {"/dev/null", outPath, errPath});
  if (child < 0) return run;
  const int status = WaitForChild(child);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::vector<uint8_t> out = ReadBytes(outPath);
  const std::vector<uint8_t> err = ReadBytes(errPath);
  run.out.assign(out.begin(), out.end());
  run.err.assign(err.begin(), err.end());
  return run;
}

class OtherUsersTest : public FilesTest {
 protected:
  // A skip in SetUp keeps the test body from running at all. It stands before the frame is written
  // because nothing else here makes sense without root.
  void SetUp() override {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
      GTEST_SKIP() << "needs root and setpriv to make other users' files";
    }
    FilesTest::SetUp();
    // The unprivileged user must be able to enter the scratch folder and read the frame. Without
    // these modes its runs could fail on their input, before they reach the output that the tests
    // are about.
    fs::permissions(folder_.path(), fs::perms(0755));
    fs::permissions(Path("frame.raw"), fs::perms(0644));
  }
  void MakeFolder(const std::string& name, mode_t mode, uid_t owner) const {
    // The mode is set last, by chmod, since the umask cuts the mode given to mkdir but not the one
    // given to chmod. Only so do modes such as 0777 and 01777 come out exactly.
    ASSERT_EQ(mkdir(Path(name).c_str(), 0700), 0);
    ASSERT_EQ(chown(Path(name).c_str(), owner, owner), 0);
    ASSERT_EQ(chmod(Path(name).c_str(), mode), 0);
  }
  void MakeFile(const std::string& name, mode_t mode, uid_t owner) const {
    // The content is written while the test can still count on reaching the file; owner and mode
    // follow. A call on an existing name puts all three back to the given state.
    WriteBytes(Path(name), Bytes("old"));
    ASSERT_EQ(chown(Path(name).c_str(), owner, owner), 0);
    ASSERT_EQ(chmod(Path(name).c_str(), mode), 0);
  }
  void MakeLink(const std::string& target, const std::string& name, uid_t owner) const {
    fs::create_symlink(target, Path(name));
    // lchown changes the owner of the link itself. chown would follow the link and change its
    // target, and the rule under test depends on the link's owner.
    ASSERT_EQ(lchown(Path(name).c_str(), owner, owner), 0);
  }
  struct stat Status(const std::string& name) const {
    struct stat status {};
    EXPECT_EQ(lstat(Path(name).c_str(), &status), 0) << name;
    return status;
  }
};

// A link in a sticky folder writable by all is followed only when it belongs
// to the caller or to the folder's owner, as the kernel's protected links.
TEST_F(OtherUsersTest, LinksInASharedFolderAreFollowedOnlyAsTheKernelWould) {
  // The program runs as root here, so root is the caller. In sticky, a link of nobody belongs
  // neither to the caller nor to the folder's owner, root, and is refused. In nobodys the same
  // owner is the folder's owner, and in open the sticky bit is missing, so both are followed.
  MakeFolder("victim", 0755, 0);
  MakeFolder("sticky", 01777, 0);
  MakeFolder("nobodys", 01777, kNobody);
  MakeFolder("open", 0777, 0);
  struct Case {
    std::string link;
    uid_t linkOwner;
    bool followed;
  };
  const Case cases[] = {{"sticky/report.png", kNobody, false},
                        {"sticky/mine.png", 0, true},
                        {"nobodys/report.png", kNobody, true},  // the folder's owner
                        {"open/report.png", kNobody, true}};    // not sticky
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // Written again for each case, because a followed link has just turned the file into a PNG and
    // the refused case must find "old".
    MakeFile("victim/important.conf", 0644, 0);
    MakeLink("../victim/important.conf", c.link, c.linkOwner);
    const ToolRun run = Run({"render", "frame.raw", "--size", kSmallSize, "-o", c.link});
    if (c.followed) {
      EXPECT_EQ(run.exitStatus, 0) << run.err;
      EXPECT_TRUE(StartsWith(ReadBytes(Path("victim/important.conf")), kPngSignature));
    } else {
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_NE(run.err.find(c.link + ": the symbolic link " + c.link +
                             " belongs to another user in a folder that is sticky"),
                std::string::npos)
          << run.err;
      EXPECT_EQ(ReadBytes(Path("victim/important.conf")), Bytes("old"));
    }
    // Followed or refused, the link must survive: the program may replace the file at its end but
    // not the link.
    EXPECT_EQ(NodeType(Path(c.link)), S_IFLNK);
  }
  ExpectNoTemporaries();
}

// As the shell's > would: a file the caller cannot open for writing stays;
// a replaced file keeps its owner, or is refused when the owner cannot be kept.
TEST_F(OtherUsersTest, OnlyFilesTheCallerCouldWriteAreReplacedWithTheirOwner) {
  if (UnderMemcheck()) GTEST_SKIP() << "memcheck cannot write its log as another user";
  // The folder is writable by all, so nobody could rename a new file over the old one. Any refusal
  // must therefore come from the program's look at the file itself.
  MakeFolder("outt", 0777, 0);
  MakeFile("outt/roots_file", 0644, 0);
  const ToolRun unwritable =
      RunAsNobody({"render", "frame.raw", "--size", kSmallSize, "-o", "outt/roots_file"},
                  folder_.path());
  EXPECT_EQ(unwritable.exitStatus, 1);
  EXPECT_NE(unwritable.err.find("outt/roots_file: cannot be replaced: Permission denied"),
            std::string::npos)
      << unwritable.err;
  EXPECT_EQ(ReadBytes(Path("outt/roots_file")), Bytes("old"));
  EXPECT_EQ(Status("outt/roots_file").st_uid, 0u);

  // Writable by all, but nobody cannot give the new file root's owner.
  MakeFile("outt/shared_file", 0666, 0);
  // The mode 0666 lets nobody open the file for writing, so the first check passes. The refusal
  // comes one step later: only a privileged process may give a file to another user.
  const ToolRun foreign =
      RunAsNobody({"render", "frame.raw", "--size", kSmallSize, "-o", "outt/shared_file"},
                  folder_.path());
  EXPECT_EQ(foreign.exitStatus, 1);
  EXPECT_NE(foreign.err.find("outt/shared_file: belongs to user 0, group 0, which its "
                             "replacement could not keep"),
            std::string::npos)
      << foreign.err;
  EXPECT_EQ(ReadBytes(Path("outt/shared_file")), Bytes("old"));

  // Root replaces nobody's private file: owner and mode stay.
  MakeFile("outt/nobodys_file", 0640, kNobody);
  const ToolRun kept =
      Run({"render", "frame.raw", "--size", kSmallSize, "-o", "outt/nobodys_file"});
  EXPECT_EQ(kept.exitStatus, 0) << kept.err;
  EXPECT_TRUE(StartsWith(ReadBytes(Path("outt/nobodys_file")), kPngSignature));
  EXPECT_EQ(Status("outt/nobodys_file").st_uid, kNobody);
  EXPECT_EQ(Status("outt/nobodys_file").st_gid, kNobody);
  // The mask 07777 leaves the permission bits together with set-user-id, set-group-id and sticky,
  // so none of these may appear on the replacement either.
  EXPECT_EQ(Status("outt/nobodys_file").st_mode & 07777, 0640u);
  ExpectNoTemporaries();
}

TEST_F(FilesTest, AReplacedFileKeepsItsPermissions) {
  WriteBytes(Path("private.raw"), Bytes("old"));
  // Mode 0600 is narrower than what a new file usually gets from the umask. A replacement made
  // without copying the mode would open a private file to others.
  fs::permissions(Path("private.raw"), fs::perms::owner_read | fs::perms::owner_write);
  const ToolRun run = Run({"smooth", "frame.raw", "--size", kSmallSize, "-o", "private.raw"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(fs::status(Path("private.raw")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FilesTest, AFileTheCallerCannotOpenForWritingStays) {
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file (OtherUsersTest covers it)";
  WriteBytes(Path("read-only.raw"), Bytes("old"));
  fs::permissions(Path("read-only.raw"), fs::perms(0444));
  // The caller made the scratch folder and may rename files in it, so a rename over read-only.raw
  // would succeed. The file stays only because the program asks whether it could be opened for
  // writing.
  const ToolRun run = Run({"smooth", "frame.raw", "--size", kSmallSize, "-o", "read-only.raw"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("read-only.raw: cannot be replaced: Permission denied"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadBytes(Path("read-only.raw")), Bytes("old"));
}

TEST_F(FilesTest, AFifoIsWrittenInPlaceOrRefusedWithoutAReader) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  // Opening a FIFO for writing normally waits until a reader comes. With none there the program
  // has to refuse, or this run would not end.
  const ToolRun alone = Run({"smooth", "frame.raw", "--size", kSmallSize, "-o", "pipe"});
  EXPECT_EQ(alone.exitStatus, 1);
  EXPECT_NE(alone.err.find("pipe: is a FIFO with no reader"), std::string::npos) << alone.err;
  EXPECT_EQ(NodeType(Path("pipe")), S_IFIFO);

  // A reader is waiting: the frame (smaller than a pipe's buffer) goes into the FIFO.
  const int reader = open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const ToolRun run = Run({"smooth", "frame.raw", "--size", kSmallSize, "-o", "pipe"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // Room for one byte more than the frame, so that surplus output makes the sizes differ instead
  // of being cut off unnoticed.
  std::vector<uint8_t> received(static_cast<std::size_t>(kWidth * kHeight) + 1);
  const ssize_t count = read(reader, received.data(), received.size());
  close(reader);
  ASSERT_GE(count, 0);
  received.resize(static_cast<std::size_t>(count));
  EXPECT_EQ(received, GreenSmoothed(SmallFrame()));
  EXPECT_EQ(NodeType(Path("pipe")), S_IFIFO);
  ExpectNoTemporaries();
}

TEST_F(FilesTest, DevicesAndSocketsAreNeverReplaced) {
  const int server = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Path("socket").string();
  // The path is copied with its terminating zero, size() + 1 bytes, so its length must be strictly
  // less than the field. A scratch folder with a very long path stops the test here, before the
  // copy.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const ToolRun onSocket = Run({"smooth", "frame.raw", "--size", kSmallSize, "-o", "socket"});
  // Closing the socket leaves its node in the folder, so the type checked below is about what the
  // program did, not about the close.
  close(server);
  EXPECT_EQ(onSocket.exitStatus, 1);
  EXPECT_NE(onSocket.err.find("socket: is a socket"), std::string::npos) << onSocket.err;
  EXPECT_EQ(NodeType(Path("socket")), S_IFSOCK);

  // The numbers of the null device: written in place, the node stays.
  if (!MakeNode("null", S_IFCHR, 1, 3)) GTEST_SKIP() << "mknod is not permitted here";
  const ToolRun onDevice = Run({"render", "frame.raw", "--size", kSmallSize, "-o", "null"});
  EXPECT_EQ(onDevice.exitStatus, 0) << onDevice.err;
  EXPECT_EQ(NodeType(Path("null")), S_IFCHR);
  // A block device holds data: refused.  The numbers name no device here.
  ASSERT_TRUE(MakeNode("disk", S_IFBLK, 240, 77));
  const ToolRun onDisk = Run({"smooth", "frame.raw", "--size", kSmallSize, "-o", "disk"});
  EXPECT_EQ(onDisk.exitStatus, 1);
  EXPECT_NE(onDisk.err.find("disk: is a block device"), std::string::npos) << onDisk.err;
  EXPECT_EQ(NodeType(Path("disk")), S_IFBLK);
  ExpectNoTemporaries();
}

TEST_F(FilesTest, SetsOfFilesAreWrittenAllOrNone) {
  // The last file of each set cannot be written: none of the set appears.
  fs::create_directory(Path("s-probe.raw"));
  // A folder under the name of the second output blocks it even for root, whom file permissions
  // would not stop. The first output could be written, so its absence shows that the set was held
  // back as a whole.
  const ToolRun synth = Run({"synth", "-o", "s", "--size", kSmallSize, "--centre", "32,24"});
  EXPECT_EQ(synth.exitStatus, 1);
  EXPECT_FALSE(fs::exists(Path("s-reference.raw")));

  fs::create_directory(Path("h-blue.raw"));
  WriteBytes(Path("h-red.raw"), Bytes("old"));
  const ToolRun split = Run({"split", "frame.raw", "--size", kSmallSize, "-o", "h"});
  EXPECT_EQ(split.exitStatus, 1);
  EXPECT_NE(split.err.find("h-blue.raw: is a directory"), std::string::npos) << split.err;
  // The red plane had a file before and nothing stood in its way, yet it keeps the old content:
  // existing files are not replaced either until the whole set can be.
  EXPECT_EQ(ReadBytes(Path("h-red.raw")), Bytes("old"));
  // The listing also shows that neither green plane and no temporary was left; h-blue.raw and
  // s-probe.raw are the folders made above.
  EXPECT_EQ(FolderEntries(folder_.path()),
            (std::vector<std::string>{"frame.raw", "h-blue.raw", "h-red.raw", "s-probe.raw"}));

  // demo's four frames: none of them, and no picture, when the last fails.
  fs::create_directories(Path("demo/fake-probe.raw"));
  const ToolRun demo = Run({"demo", "--output-dir", "demo"});
  EXPECT_EQ(demo.exitStatus, 1);
  EXPECT_NE(demo.err.find("fake-probe.raw: is a directory"), std::string::npos) << demo.err;
  EXPECT_EQ(FolderEntries(Path("demo")), (std::vector<std::string>{"fake-probe.raw"}));
}

// split's four planes under every terminating signal, sent at spread times:
// each run ends with all four new planes or the old ones, and no temporary.
TEST_F(FilesTest, SplitsPlanesAreAllOrNoneUnderEveryTerminatingSignal) {
  Synth("live", 5, "big");
  const std::vector<std::string> planes = {"p-red.raw", "p-green-red-row.raw", "p-green-blue-row.raw",
                                           "p-blue.raw"};
  // These two counts are printed at the end but not checked, since how many runs finish before the
  // signal depends on the speed of the machine.
  int complete = 0;
  int untouched = 0;
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    for (int delay = 0; delay < 12; ++delay) {
      SCOPED_TRACE(std::to_string(signalNumber) + " after " + std::to_string(delay) + " ms");
      for (const std::string& plane : planes) WriteBytes(Path(plane), Bytes("old"));
      // The shell turns core dumps off, as SIGQUIT would otherwise write one, then execs the
      // program: "$0" is the tool and "$@" its arguments. Because of the exec the child's process
      // id is the program's, so the signal reaches it and not a shell around it.
      const pid_t child = StartProgram(
          {"/bin/sh", "-c", "ulimit -c 0; exec \"$0\" \"$@\"", TARNEL_TOOL_PATH, "split",
           "big-reference.raw", "-o", "p"},
          folder_.path(), {"/dev/null", "/dev/null", "/dev/null"});
      ASSERT_GT(child, 0);
      // The waits run from 2 to 35 ms in steps of 3, to hit the program while it starts, reads,
      // writes and replaces its files.
      std::this_thread::sleep_for(std::chrono::milliseconds(2 + delay * 3));
      // The program may have ended already. Until it is waited for below, its process id is not
      // given to another process, so the signal cannot hit a stranger.
      kill(child, signalNumber);
      const int status = WaitForChild(child);
      int renewed = 0;
      // Each comparison counts as 0 or 1, so renewed is the number of planes that no longer say
      // "old". Values 1 to 3 would mean a set replaced in part.
      for (const std::string& plane : planes) renewed += ReadBytes(Path(plane)) != Bytes("old");
      EXPECT_TRUE(renewed == 0 || renewed == 4) << renewed << " planes new, status " << status;
      complete += renewed == 4;
      untouched += renewed == 0;
      ExpectNoTemporaries();
    }
  }
  std::printf("split under signals: %d runs complete, %d left the old planes\n", complete,
              untouched);
}

// The registry of temporary files, as the program's interrupt handler uses it.
TEST(TemporaryFiles, AnInterruptRemovesTheTemporaryFile) {
  for (const int signalNumber : {SIGINT, SIGTERM}) {
    ScratchFolder folder;
    // The signal has to end a process, so the file is opened in a child and the parent looks at
    // what is left.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The file is open and not finished when the signal comes, and a process ended by a signal
      // runs no destructors. Only the interrupt handling can remove the temporary.
      tarnel_app::OutputFile file((folder / "out.raw").string());
      file.Write(std::string(1000, 'x'));
      raise(signalNumber);
      _exit(0);  // not reached: the signal ends the child
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must end by the signal itself, not by an ordinary exit after cleaning up, so that
    // whoever started the program can see that it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << signalNumber;
    EXPECT_TRUE(FolderEntries(folder.path()).empty()) << signalNumber;
  }
}

// ---- inputs that never hang or swell -------------------------------------

TEST_F(FilesTest, AFrameThatIsNotARegularFileIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo(Path("silent").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(Path("endless").c_str(), 0600), 0);
  // Without this, a write to the FIFO after the program has closed it would end the test process.
  // Ignored, the signal becomes the error EPIPE, which the writer loop below looks for.
  signal(SIGPIPE, SIG_IGN);
  // An endless writer stands in for /dev/zero; the other FIFO has no writer
  // at all.  Should the program wait in open, a writer appears every few
  // seconds and closes at once (giving the wrong message, not a hang).
  std::atomic<bool> done{false};
  // The thread uses done by reference and must be joined before this function returns, on every
  // path. Hence no ASSERT stands between here and the join: its early return would destroy a
  // running thread and end the process.
  std::thread writers([&] {
    const std::vector<uint8_t> zeros(65536, 0);
    const auto start = std::chrono::steady_clock::now();
    auto nextUnblock = start + std::chrono::seconds(3);
    // The limit of 60 seconds ends the thread by itself if a run takes far too long.
    while (!done && std::chrono::steady_clock::now() < start + std::chrono::seconds(60)) {
      if (std::chrono::steady_clock::now() > nextUnblock) {
        // A non-blocking open for writing fails unless someone has the FIFO open for reading. It
        // succeeds only if the program is waiting in its own open, and then lets it go on.
        const int silent = open(Path("silent").c_str(), O_WRONLY | O_NONBLOCK);
        if (silent >= 0) close(silent);
        nextUnblock += std::chrono::seconds(3);
      }
      const int fd = open(Path("endless").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      // The descriptor does not block, so a full pipe gives -1 and the loop tries again. It stops
      // when the test is done or when the reader has gone, which errno tells as EPIPE; the outer
      // loop then waits for the next reader.
      while (!done && write(fd, zeros.data(), zeros.size()) != 0) {
        if (errno == EPIPE) break;
      }
      close(fd);
    }
  });
  const ToolRun silent = Run({"quality", "silent"});
  const ToolRun flood = Run({"stats", "endless"});
  // The list of a batch is held to the same rule as a frame, so the silent FIFO serves for it too.
  const ToolRun manifest = Run({"batch", "silent"});
  // Set before the join, as the thread would otherwise go on until its own time limit.
  done = true;
  writers.join();
  EXPECT_EQ(silent.exitStatus, 1);
  EXPECT_NE(silent.err.find("silent: is a FIFO, not a regular file"), std::string::npos)
      << silent.err;
  EXPECT_EQ(flood.exitStatus, 1);
  EXPECT_NE(flood.err.find("endless: is a FIFO, not a regular file"), std::string::npos)
      << flood.err;
  EXPECT_EQ(manifest.exitStatus, 1);
  EXPECT_NE(manifest.err.find("silent: is a FIFO, not a regular file"), std::string::npos)
      << manifest.err;

  if (!MakeNode("zero", S_IFCHR, 1, 5)) GTEST_SKIP() << "mknod is not permitted here";
  const ToolRun zero = Run({"stats", "zero"});
  EXPECT_EQ(zero.exitStatus, 1);
  EXPECT_NE(zero.err.find("zero: is a character device"), std::string::npos) << zero.err;
}

TEST_F(FilesTest, TheSizeLimitIsCheckedBeforeReading) {
  // Sparse: as large as it says, without the disk space.
  constexpr off_t kHuge = (off_t{1} << 28) + 1;
  // The size is 2^28 + 1 = 268435457, one byte above the limit in the message, so a comparison
  // that is off by one shows. ftruncate gives the empty file this length without writing data.
  const int fd = open(Path("huge.raw").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, kHuge), 0);
  close(fd);
  const ToolRun named = Run({"stats", "huge.raw"});
  EXPECT_EQ(named.exitStatus, 1);
  EXPECT_NE(named.err.find("huge.raw: file of 268435457 bytes exceeds the limit of 268435456"),
            std::string::npos)
      << named.err;
  std::string err;
  // Standard input is the regular file itself, so its size can be known before a byte is read, as
  // for a named file. The message has to say "standard input", as there is no name to give.
  EXPECT_EQ(RunWithStandardInput({"stats", "-"}, folder_.path(), Path("huge.raw"), &err), 1);
  EXPECT_NE(err.find("standard input: file of 268435457 bytes exceeds the limit"),
            std::string::npos)
      << err;
}

TEST_F(FilesTest, DashReadsAFrameFromStandardInputOnce) {
  const std::vector<uint8_t> frame = SmallFrame();
  const std::string frameText(frame.begin(), frame.end());
  const ToolRun fromFile = Run({"stats", "frame.raw", "--size", kSmallSize, "--format", "json"});
  const ToolRun fromInput =
      Run({"stats", "-", "--size", kSmallSize, "--format", "json"}, frameText);
  ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.err;
  ASSERT_EQ(fromInput.exitStatus, 0) << fromInput.err;
  Json fileReport = Json::parse(fromFile.out);
  Json inputReport = Json::parse(fromInput.out);
  // The report repeats the name as it was given, the one difference expected between the two runs.
  // It is checked here and removed from both reports, and all the rest must be equal.
  EXPECT_EQ(inputReport.at("frame"), "-");
  fileReport.erase("frame");
  inputReport.erase("frame");
  EXPECT_EQ(fileReport, inputReport);

  // One stream can feed only one frame, so naming it twice is a usage error, status 2. The vector
  // type is written out because a loop cannot deduce it from nested braces.
  for (const std::vector<std::string>& twice :
       {std::vector<std::string>{"analyze", "-", "-"},
        std::vector<std::string>{"render", "-", "--reference", "-", "-o", "p.png"}}) {
    const ToolRun run = Run(twice, frameText);
    EXPECT_EQ(run.exitStatus, 2) << twice[0];
    EXPECT_NE(run.err.find("standard input (-) can hold only one"), std::string::npos) << run.err;
  }
}

// ---- messages that say what is wrong -------------------------------------

TEST_F(FilesTest, PgmHeaderErrorsNameTheField) {
  struct Case {
    std::string content;
    std::string message;
  };
  // Each content differs from a good 2x2 file in one place, so one message fits. The last two have
  // a valid header that promises 2 x 2 = 4 pixel bytes: "abc" has 3 of them and "abcde" leaves 1
  // over.
  const Case cases[] = {
      {"P5\nabc 2\n255\n", "damaged PGM header: width is not a number ('abc')"},
      {"P5\n2 2x\n255\n", "damaged PGM header: height is not a number ('2x')"},
      {"P5\n2 2\n# no maximum\n", "damaged PGM header: maximum value is missing"},
      {"P5\n0 2\n255\n", "damaged PGM header: width is 0"},
      {"P5\n2 70000\n255\n", "PGM height 70000 exceeds the limit of 65535"},
      {"P5\n2 2\n65535\n", "unsupported PGM: maximum value 65535 is not 255"},
      {"P5\n2 2\n0\n", "damaged PGM header: maximum value 0 is outside 1...65535"},
      {"P5\n2 2\n255#x", "damaged PGM header: the maximum value is not followed by a whitespace"},
      {"P5\n2 2\n255\nabc", "truncated PGM: 3 pixel bytes of 4"},
      {"P5\n2 2\n255\nabcde", "PGM has 1 bytes after its 2x2 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    WriteBytes(Path("case.pgm"), Bytes(c.content));
    const ToolRun run = Run({"stats", "case.pgm"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("case.pgm: " + c.message), std::string::npos) << run.err;
  }
}

// ---- PNG files built chunk by chunk --------------------------------------

uint32_t Crc32(const std::string& bytes) {
  // The CRC-32 that PNG puts at the end of each chunk, worked out bit by bit: it starts with all
  // bits set and is inverted at the end.
  uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    // The cast matters: where char is signed, a byte such as 0x89 would be extended with ones and
    // change the upper 24 bits of the sum as well.
    crc ^= static_cast<uint8_t>(byte);
    // 0 - (crc & 1) is all ones when the lowest bit is set and 0 otherwise, so the polynomial is
    // mixed in only for a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string BigEndian(uint32_t value) {
  // PNG stores its numbers with the highest byte first, whatever the machine does. 70000 is
  // 0x00011170 and gives the bytes 00 01 11 70.
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A chunk is length, type, data and CRC. The length counts the data alone, while the CRC covers
// type and data but not the length, so IEND with no data still takes 12 bytes. With goodCrc false
// one bit of the CRC is flipped, which is enough to make it wrong.
std::string Chunk(const std::string& type, const std::string& data, bool goodCrc = true) {
  return BigEndian(static_cast<uint32_t>(data.size())) + type + data +
         BigEndian(Crc32(type + data) ^ (goodCrc ? 0u : 1u));
}

std::string Header(uint32_t width, uint32_t height) {
  // After the two sizes come 8 bits a pixel, grey, and zero for compression, filter and interlace.
  // Four of these five bytes are zero, so the string needs its length given.
  return Chunk("IHDR",
               BigEndian(width) + BigEndian(height) + std::string("\x08\x00\x00\x00\x00", 5));
}

// The image data of a 2x2 grey image, as one stored (uncompressed) deflate block.
std::string ImageData() {
  const std::string rows("\x00\x10\x20\x00\x30\x40", 6);  // filter byte, two pixels, twice
  // The Adler-32 sum that closes zlib data, taken over the rows before compression. For these six
  // bytes a goes 1, 17, 49, 49, 97, 161 and b ends at 374, which gives 0x017600A1.
  uint32_t a = 1;
  uint32_t b = 0;
  for (const char c : rows) {
    a = (a + static_cast<uint8_t>(c)) % 65521;
    b = (b + a) % 65521;
  }
  // Two bytes of zlib header, then the block: 01 for last and stored, the length 6 with the low
  // byte first, and its complement 0xFFF9. If the rows change in length, both length fields must
  // change with them.
  const std::string stored = std::string("\x78\x01\x01\x06\x00\xF9\xFF", 7) + rows;
  return Chunk("IDAT", stored + BigEndian((b << 16) | a));
}

TEST_F(FilesTest, PngWarningsAreShownAndTheImageStillRead) {
  const std::string signature = kPngSignature;
  const std::string good = signature + Header(2, 2) + ImageData() + Chunk("IEND", "");
  // message is the program's own text; where libpng's words follow it (they
  // vary between its versions), only the chunk they name is checked.
  struct Case {
    std::string name;
    std::string content;
    int exitStatus;
    std::string message;
    std::string chunk = "";
  };
  const std::string idat = ImageData();
  // cut.png loses 8 bytes: the chunk's CRC and the Adler-32 sum. All the pixels are there, yet it
  // counts as truncated, whereas no-end.png lacks only the end chunk and is read with a warning.
  // large.png keeps each side under 65535, but 10000 x 10000 is 100000000 pixels. wide.png and
  // large.png are refused for their header, so image data of another size does no harm.
  const Case cases[] = {
      {"bad-crc.png",
       signature + Header(2, 2) + Chunk("tEXt", std::string("k\0v", 3), false) + idat +
           Chunk("IEND", ""),
       0, "bad-crc.png: PNG read, with a warning: ", "tEXt"},
      {"after-end.png", good + "more", 0,
       "after-end.png: PNG read, with a warning: 4 bytes after the end chunk (IEND)"},
      {"no-end.png", signature + Header(2, 2) + idat, 0, "before its end chunk (IEND)"},
      {"long-chunk.png",
       signature + Header(2, 2) + idat + BigEndian(0x7FFFFFFF) + "tEXt" + "abc" + Chunk("IEND", ""),
       0, "long-chunk.png: PNG read, with "},
      {"cut.png", signature + Header(2, 2) + idat.substr(0, idat.size() - 8), 1,
       "cut.png: truncated PNG: the file ends inside the image data"},
      {"header-only.png", signature + Header(2, 2), 1,
       "header-only.png: damaged PNG: the file ends before its image data"},
      {"wide.png", signature + Header(70000, 2) + idat, 1,
       "wide.png: PNG width 70000 exceeds the limit of 65535"},
      {"large.png", signature + Header(10000, 10000) + idat, 1,
       "large.png: PNG of 10000x10000 pixels exceeds the limit of 67108864 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path(c.name), Bytes(c.content));
    const ToolRun run = Run({"stats", c.name, "--format", "json"});
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    // Whether the file is read or refused, the user gets exactly one line: no second warning, and
    // no output of the PNG library beside the program's own.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    const std::size_t at = run.err.find(c.message);
    EXPECT_NE(at, std::string::npos) << run.err;
    if (at != std::string::npos && !c.chunk.empty()) {
      // The search starts after the program's own text, so the chunk must be named in the
      // library's words that follow it.
      EXPECT_NE(run.err.find(c.chunk, at + c.message.size()), std::string::npos) << run.err;
    }
    if (c.exitStatus == 0) {
      EXPECT_EQ(run.err.find("truncated"), std::string::npos) << run.err;
      // The pixels are 0x10, 0x20, 0x30 and 0x40, with the mean 40. A pixel lost or replaced on
      // the way would change it, so the warning did not cost any of the image.
      EXPECT_EQ(Json::parse(run.out).at("histogram_mean").get<double>(), (16 + 32 + 48 + 64) / 4.0);
    }
  }
}

TEST_F(FilesTest, APictureTooLargeToDrawNamesTheFileAndTheLimit) {
  // The 80000 bytes are a whole raw frame of 40000x2, so reading succeeds and the failure comes
  // from drawing. The width lies between the drawing library's 32767 and the 65535 that the
  // readers accept.
  WriteBytes(Path("wide.raw"), std::vector<uint8_t>(40000 * 2, 60));
  const ToolRun run = Run({"render", "wide.raw", "--size", "40000x2", "-o", "wide.png"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("wide.raw: cannot draw a picture of 40000x2 pixels: the drawing "
                         "library's limit is 32767 pixels a side"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(Path("wide.png")));
}

// ---- the drawing module ---------------------------------------------------

// The drawing module is found from the program's own file, links followed,
// and never from the current folder: a copy of the program elsewhere cannot
// draw, even when started in the real program's folder.  The program finds
// its libraries relative to its own file too, so the copy is given them on
// LD_LIBRARY_PATH: it starts, and only the drawing module is missing.
TEST_F(FilesTest, TheDrawingModuleIsFoundFromTheProgramsOwnFile) {
  const fs::path program = TARNEL_TOOL_PATH;
  fs::create_directory(Path("bin"));
  fs::copy_file(program, Path("bin/tarnel-copy"));
  fs::create_symlink(program, Path("bin/tarnel-link"));
  // All paths handed to the program are absolute, so the folder it starts in can affect only the
  // search for the module. If the child does not start, status is -1, which is no normal exit, and
  // -1 comes back.
  const auto render = [&](const std::string& name, const fs::path& folder,
                          const std::string& picture, std::string* err) {
    const std::string errPath = Path(name + ".err").string();
    const pid_t child =
        StartProgram(Emulated({Path("bin/" + name).string(), "render", Path("frame.raw").string(),
                               "--size", kSmallSize, "-o", Path(picture).string()}),
                     folder, {"/dev/null", "/dev/null", errPath});
    const int status = child < 0 ? -1 : WaitForChild(child);
    const std::vector<uint8_t> errBytes = ReadBytes(errPath);
    *err = std::string(errBytes.begin(), errBytes.end());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string err;
  // The link lies in bin, where there is no drawing module. The picture can only be drawn if the
  // program follows the link to its real file and looks from there.
  ASSERT_EQ(render("tarnel-link", folder_.path(), "linked.png", &err), 0) << err;
  EXPECT_TRUE(StartsWith(ReadBytes(Path("linked.png")), kPngSignature));
  const char* const before = std::getenv("LD_LIBRARY_PATH");
  // The value is copied because setenv may make the pointer from getenv invalid. Afterwards the
  // pointer is only compared with null.
  const std::string saved = before != nullptr ? before : "";
  ASSERT_EQ(setenv("LD_LIBRARY_PATH", TARNEL_LIBRARY_FOLDERS, 1), 0);
  // Started in the real program's folder, the copy would find the module if the current folder
  // counted. It has to fail all the same.
  const int copied = render("tarnel-copy", program.parent_path(), "copied.png", &err);
  // Put back before anything is checked, as later tests start their programs from this
  // environment. A variable that was not set is removed again, since an empty one is not the same
  // as none.
  if (before != nullptr) {
    setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  } else {
    unsetenv("LD_LIBRARY_PATH");
  }
  EXPECT_EQ(copied, 1);
  EXPECT_NE(err.find("cannot load the drawing module"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(Path("copied.png")));
}

}  // namespace
}  // namespace tarnel_tool_test
