// SPDX-License-Identifier: MIT
// The watch command end to end: pairs written into a folder slowly, in
// chunks, by rename and out of order, with a file left half written, and
// frames sent down a pipe raw and with headers; every row against analyze
// of the same pair.  Then the view on a terminal, and what stays flat.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "tool_runner.h"

namespace tarnel_tool_test {
namespace {

using Clock = std::chrono::steady_clock;

// Copies the bytes as they are, zeros included, so a frame can be joined into the strings that the
// tests feed to standard input or a socket.
std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Waits until the file holds count lines (or 60 s pass).
std::vector<Json> AwaitRows(const fs::path& path, std::size_t count) {
  // Returns the last parse, which after a timeout may hold fewer rows than asked for, or none, so
  // callers check the size themselves. It may also hold more than count.
  const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
  std::vector<Json> rows;
  while (Clock::now() < end) {
    const std::string text = ReadText(path);
    // The program may be in the middle of writing a row. Text that does not yet end in a newline
    // is left for the next round, so a cut line is not parsed as JSON.
    if (!text.empty() && text.back() == '\n') {
      rows = JsonLines(text);
      if (rows.size() >= count) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return rows;
}

// Writes bytes in pieces, pausing between them, closing only at the end.
void WriteSlowly(const fs::path& path, const std::vector<uint8_t>& bytes, int pieces) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // The added 1 makes up for the division rounding down, so there are at most the asked number of
  // writes: 1000 bytes in 5 pieces give a piece of 201, that is four writes of 201 and one of 196.
  // The count of pieces must not be 0.
  const std::size_t piece = bytes.size() / static_cast<std::size_t>(pieces) + 1;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::size_t count = std::min(piece, bytes.size() - at);
    ASSERT_EQ(write(fd, bytes.data() + at, count), static_cast<ssize_t>(count));
    // The pause also follows the last piece, so the file is complete but still open for 30 ms
    // before close.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  close(fd);
}

// Waits until the program watches its folder (it has an inotify
// descriptor, and so its signal handlers), or 60 s pass.
void AwaitWatching(pid_t pid) {
  // A pair that arrives before the watch exists would be missed without --existing, and a signal
  // sent before the handlers are set would kill the program. Tests that start a folder watch
  // therefore call this before adding files or sending a signal.
  const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
  const fs::path folder = "/proc/" + std::to_string(pid) + "/fd";
  while (Clock::now() < end) {
    std::error_code error;
    // With the error argument, a folder that cannot be opened gives an empty loop instead of an
    // exception, and a descriptor closed between the listing and read_symlink gives an empty path
    // that does not match. Both cases are tried again 10 ms later.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      if (fs::read_symlink(entry.path(), error).string() == "anon_inode:inotify") return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ADD_FAILURE() << "the program did not start watching";
}

// Counts the entries under /proc for another process, which must still be running: without an
// error argument the iterator throws if the folder is gone.
std::size_t OpenDescriptors(pid_t pid) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// Adds the comparison the tests share: the expected values come from running analyze on the same
// files, not from numbers stored here.
class WatchTest : public ToolFolderTest {
 protected:
  // Every field of analyze of the same files has the same value in the row.
  void ExpectAsAnalyze(const Json& row, const std::string& reference, const std::string& probe) {
    SCOPED_TRACE(reference + " " + probe);
    const ToolRun analyze = Run({"analyze", reference, probe, "--format", "json"});
    ASSERT_EQ(analyze.exitStatus, 0) << analyze.err;
    const Json expected = Json::parse(analyze.out);
    ASSERT_EQ(row.at("status"), "ok") << row.dump();
    // The loop goes over the fields of analyze, so the row may have more, such as index and
    // latency_ms, but a field it lacks makes at() throw and fails the test.
    for (const auto& [name, value] : expected.items()) {
      // The names are skipped because a piped row carries a label such as "live one" or "-#1"
      // where analyze has the file's path. Tests compare them separately.
      if (name == "reference" || name == "probe") continue;
      EXPECT_EQ(row.at(name), value) << name;
    }
    // These two differ from run to run, so just the type of one and the sign of the other can be
    // checked.
    EXPECT_TRUE(row.at("arrived").is_string());
    EXPECT_GE(row.at("latency_ms").get<double>(), 0.0);
  }
};

// Rows must come out once both files of a pair are complete, whichever came first and however they
// were written. The program runs until it gets a signal, so the steps are: start, await the watch,
// add files, await rows, signal, then check the final output.
TEST_F(WatchTest, FolderRowsAsTheyCompleteMatchAnalyze) {
  Synth("live", 1, "s/a");
  Synth("fake", 2, "s/b");
  Synth("live", 3, "s/c");
  fs::create_directories(Path("in"));
  // The staging folder sits beside the watched one, so the later rename stays within one file
  // system and the file appears whole under its new name, with no writing to see.
  fs::create_directories(Path("staging"));
  const pid_t child =
      StartProgram(ToolArguments({"watch", "in", "--format", "jsonl", "--summary", "sum.json"}),
                   folder_.path(), {"", Path("out.jsonl"), Path("err.txt")});
  ASSERT_GT(child, 0);
  AwaitWatching(child);
  // A file held open half written, and a hidden one, never count.
  const std::vector<uint8_t> cReference = ReadBytes(Path("s/c-reference.raw"));
  // This descriptor stays open until the program has exited. Closing it earlier could make the
  // 1000 bytes look like a finished file.
  const int partial = open(Path("in/c_ref.raw").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(partial, 0);
  ASSERT_EQ(write(partial, cReference.data(), 1000), 1000);
  WriteBytes(Path("in/.c_probe.raw"), ReadBytes(Path("s/c-probe.raw")));
  // Slowly, in chunks, the reference first.
  WriteSlowly(Path("in/a_ref.raw"), ReadBytes(Path("s/a-reference.raw")), 5);
  WriteSlowly(Path("in/a_probe.raw"), ReadBytes(Path("s/a-probe.raw")), 5);
  std::vector<Json> rows = AwaitRows(Path("out.jsonl"), 1);
  // Taken after the first row, when whatever the program opens once for its work is already open.
  // The same count after the second pair shows that measuring a pair leaves no descriptor behind.
  const std::size_t descriptors = OpenDescriptors(child);
  // By rename and out of order: the probe first.
  fs::copy_file(Path("s/b-probe.raw"), Path("staging/b_probe.raw"));
  fs::copy_file(Path("s/b-reference.raw"), Path("staging/b_ref.raw"));
  fs::rename(Path("staging/b_probe.raw"), Path("in/b_probe.raw"));
  // The gap lets the program see the probe alone, so it has to keep it until the reference turns
  // up.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  fs::rename(Path("staging/b_ref.raw"), Path("in/b_ref.raw"));
  rows = AwaitRows(Path("out.jsonl"), 2);
  EXPECT_EQ(OpenDescriptors(child), descriptors);
  kill(child, SIGINT);
  const int status = WaitForChild(child);
  close(partial);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(Path("err.txt"));
  // Read again after the exit, so that a row written late, for the partial or hidden file, would
  // break the count of two.
  rows = JsonLines(ReadText(Path("out.jsonl")));
  ASSERT_EQ(rows.size(), 2u) << ReadText(Path("out.jsonl"));
  EXPECT_EQ(rows[0].at("index"), 1);
  EXPECT_EQ(rows[0].at("reference"), "in/a_ref.raw");
  ExpectAsAnalyze(rows[0], "in/a_ref.raw", "in/a_probe.raw");
  EXPECT_EQ(rows[1].at("probe"), "in/b_probe.raw");
  ExpectAsAnalyze(rows[1], "in/b_ref.raw", "in/b_probe.raw");
  // The summary on the signal; the folder as the test left it.
  const Json summary = Json::parse(ReadText(Path("sum.json")));
  EXPECT_EQ(summary.at("pairs"), 2);
  EXPECT_EQ(summary.at("dropped"), 0);
  EXPECT_NE(ReadText(Path("err.txt")).find("dropped"), std::string::npos);
  EXPECT_EQ(FolderEntries(Path("in")),
            (std::vector<std::string>{".c_probe.raw", "a_probe.raw", "a_ref.raw", "b_probe.raw",
                                      "b_ref.raw", "c_ref.raw"}));
}

// The first run stops by itself after one pair, so it needs no signal. The second is ended with
// SIGTERM, which must give a normal exit with status 0 just as SIGINT does.
TEST_F(WatchTest, ExistingFramesAreMeasuredFirstOnlyWhenAsked) {
  Synth("live", 4, "in/d");
  Synth("fake", 9, "s/n");
  const ToolRun asked = Run({"watch", "in", "--existing", "--pairs", "1"});
  ASSERT_EQ(asked.exitStatus, 0) << asked.err;
  std::vector<Json> rows = JsonLines(asked.out);
  ASSERT_EQ(rows.size(), 1u);
  ExpectAsAnalyze(rows[0], "in/d-reference.raw", "in/d-probe.raw");

  // Without --existing only the pair that arrives is measured.
  const pid_t child = StartProgram(ToolArguments({"watch", "in"}), folder_.path(),
                                   {"", Path("out.jsonl"), Path("err.txt")});
  ASSERT_GT(child, 0);
  AwaitWatching(child);
  // The d pair from the first run is still in the folder. If the program measured it too, there
  // would be two rows.
  fs::copy_file(Path("s/n-reference.raw"), Path("in/n-reference.raw"));
  fs::copy_file(Path("s/n-probe.raw"), Path("in/n-probe.raw"));
  AwaitRows(Path("out.jsonl"), 1);
  kill(child, SIGTERM);
  const int status = WaitForChild(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  rows = JsonLines(ReadText(Path("out.jsonl")));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("probe"), "in/n-probe.raw");
  // The comma right after the word pins the singular: "1 pairs," would not match.
  EXPECT_NE(ReadText(Path("err.txt")).find("summary: 1 pair,"), std::string::npos)
      << ReadText(Path("err.txt"));
}

TEST_F(WatchTest, PipedFramesRawAndWithHeaders) {
  Synth("live", 5, "e");
  Synth("fake", 6, "f");
  const std::string e1 = Text(ReadBytes(Path("e-reference.raw")));
  const std::string e2 = Text(ReadBytes(Path("e-probe.raw")));
  const std::string f1 = Text(ReadBytes(Path("f-reference.raw")));
  const std::string f2 = Text(ReadBytes(Path("f-probe.raw")));

  // Without headers the frames are told apart by length alone and taken in twos, reference then
  // probe. The 77 bytes left over must become an error row and exit status 1, while the two good
  // pairs before them are still reported.
  const ToolRun raw = Run({"watch", "-"}, e1 + e2 + f1 + f2 + e1.substr(0, 77));
  EXPECT_EQ(raw.exitStatus, 1) << raw.err;
  std::vector<Json> rows = JsonLines(raw.out);
  ASSERT_EQ(rows.size(), 3u) << raw.err;
  EXPECT_EQ(rows[0].at("reference"), "-#1");
  ExpectAsAnalyze(rows[0], "e-reference.raw", "e-probe.raw");
  ExpectAsAnalyze(rows[1], "f-reference.raw", "f-probe.raw");
  EXPECT_EQ(rows[2].at("status"), "error");
  EXPECT_NE(rows[2].at("error").get<std::string>().find("short frame"), std::string::npos);

  // Headers: a PGM frame among raw ones, a header that is none, a probe
  // without its reference, a last frame cut short.
  const std::string header = "TFRAME " + std::to_string(e1.size());
  // The PGM header is 17 bytes long (3 + 10 + 4), and with a maximum of 255 each pixel is one
  // byte. The length announced for this frame is therefore that of e2 plus 17, and the pixels must
  // still measure like the raw file.
  const std::string pgmProbe = "P5\n1600 1200\n255\n" + e2;
  // Five rows follow from this stream: the good pair "live one", the header with size -5, the lone
  // probe, the good pair "fake", and the reference that has 10 bytes where its header promises a
  // full frame. After the bad header the reader must skip "noise" and find the next header, or the
  // later rows would be lost.
  const std::string stream = header + " reference live one\n" + e1 + "TFRAME " +
                             std::to_string(pgmProbe.size()) + " probe live one probe\n" +
                             pgmProbe + "TFRAME -5 probe\nnoise" + header + " probe lone\n" + f2 +
                             header + " reference fake\n" + f1 + header + " probe\n" + f2 + header +
                             " reference cut\n" + f1.substr(0, 10);
  const ToolRun framed = Run({"watch", "-", "--summary", "sum.json"}, stream);
  EXPECT_EQ(framed.exitStatus, 1) << framed.err;
  rows = JsonLines(framed.out);
  ASSERT_EQ(rows.size(), 5u) << framed.err;
  EXPECT_EQ(rows[0].at("reference"), "live one");
  EXPECT_EQ(rows[0].at("probe"), "live one probe");
  ExpectAsAnalyze(rows[0], "e-reference.raw", "e-probe.raw");
  EXPECT_NE(rows[1].at("error").get<std::string>().find("malformed frame header"),
            std::string::npos);
  EXPECT_NE(rows[2].at("error").get<std::string>().find("no reference frame"), std::string::npos);
  EXPECT_EQ(rows[3].at("reference"), "fake");
  ExpectAsAnalyze(rows[3], "f-reference.raw", "f-probe.raw");
  EXPECT_NE(rows[4].at("error").get<std::string>().find("short frame"), std::string::npos);
  const Json summary = Json::parse(ReadText(Path("sum.json")));
  // Failed rows count as pairs too: 2 good and 3 failed make 5.
  EXPECT_EQ(summary.at("pairs"), 5);
  EXPECT_EQ(summary.at("failed"), 3);
}

TEST_F(WatchTest, AFullQueueDropsTheOldestPairsAndCountsThem) {
  // Pairs of one-byte frames (failed rows, quick to read), and rows written
  // into a FIFO nobody reads until the first drop: the measuring falls
  // behind for certain.
  constexpr int kPairs = 300;
  std::string stream;
  for (int k = 0; k < kPairs; ++k) stream += "TFRAME 1 reference\nrTFRAME 1 probe\np";
  WriteBytes(Path("tiny.frames"), std::vector<uint8_t>(stream.begin(), stream.end()));
  ASSERT_EQ(mkfifo(Path("rows").c_str(), 0600), 0);
  // Opened before the program starts, so that its own open for writing finds a reader. O_NONBLOCK
  // is needed here because opening a FIFO for reading would otherwise wait for a writer that does
  // not exist yet.
  const int rows = open(Path("rows").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(rows, 0);
  const pid_t child =
      StartProgram(ToolArguments({"watch", "-", "--queue", "2", "--summary", "sum.json"}),
                   folder_.path(), {Path("tiny.frames"), Path("rows"), Path("err.txt")});
  ASSERT_GT(child, 0);
  const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
  // Nothing is read from the FIFO until a drop is reported. If none comes within 60 s the test
  // goes on, and the check on the dropped count fails.
  while (ReadText(Path("err.txt")).find(") dropped:") == std::string::npos && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Back to blocking reads. Otherwise an empty FIFO would return EAGAIN and end the loop below
  // before the program has finished.
  fcntl(rows, F_SETFL, 0);
  std::string out;
  char buffer[65536];
  // Reads until 0, which comes once the program has closed its end. This has to happen before
  // waiting for the child, since a program stuck writing to a full FIFO would not exit.
  for (ssize_t count; (count = read(rows, buffer, sizeof buffer)) != 0;) {
    if (count > 0) out.append(buffer, static_cast<std::size_t>(count));
    if (count < 0 && errno != EINTR) break;
  }
  close(rows);
  const int status = WaitForChild(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);  // every pair failed
  const std::vector<Json> given = JsonLines(out);
  const int dropped = Json::parse(ReadText(Path("sum.json"))).at("dropped").get<int>();
  EXPECT_GT(dropped, 0);
  // Each pair is a row or a drop; the newest is never dropped; rows keep
  // their arrival order, a dropped pair's index left out.
  EXPECT_EQ(static_cast<int>(given.size()) + dropped, kPairs);
  ASSERT_FALSE(given.empty());
  EXPECT_EQ(given.back().at("index"), kPairs);
  for (std::size_t k = 1; k < given.size(); ++k) {
    EXPECT_LT(given[k - 1].at("index").get<int>(), given[k].at("index").get<int>());
  }
  std::size_t messages = 0;
  for (const std::string& line : Lines(ReadText(Path("err.txt")))) {
    // The comparison adds 1 or 0, so this counts the lines that report a drop. There must be one
    // for each dropped pair.
    messages += line.find(") dropped:") != std::string::npos;
  }
  EXPECT_EQ(messages, static_cast<std::size_t>(dropped));
}

// The test plays the capture side: it listens, the program connects, and closing the connection is
// the end of input. No signal is sent, so the program has to finish by itself with status 0.
TEST_F(WatchTest, AUnixSocketsFramesUntilItsPeerCloses) {
  Synth("live", 8, "k");
  const std::string reference = Text(ReadBytes(Path("k-reference.raw")));
  const std::string probe = Text(ReadBytes(Path("k-probe.raw")));
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Path("capture.sock").string();
  // Strictly less, because the copy below also takes the terminating zero.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Listening before the program starts means its connect finds a socket ready. The accept below
  // then blocks until it has connected.
  ASSERT_EQ(listen(listener, 1), 0);
  const pid_t child = StartProgram(ToolArguments({"watch", "capture.sock"}), folder_.path(),
                                   {"", Path("out.jsonl"), Path("err.txt")});
  ASSERT_GT(child, 0);
  const int peer = accept(listener, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  const std::string frames = "TFRAME " + std::to_string(reference.size()) + " reference\n" +
                             reference + "TFRAME " + std::to_string(probe.size()) + " probe\n" +
                             probe;
  for (std::size_t at = 0; at < frames.size();) {
    // send may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a program that
    // has gone away into a failed assertion instead of a SIGPIPE that would end the whole test
    // run.
    const ssize_t sent = send(peer, frames.data() + at, frames.size() - at, MSG_NOSIGNAL);
    ASSERT_GT(sent, 0);
    at += static_cast<std::size_t>(sent);
  }
  close(peer);
  close(listener);
  const int status = WaitForChild(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(Path("err.txt"));
  const std::vector<Json> rows = JsonLines(ReadText(Path("out.jsonl")));
  ASSERT_EQ(rows.size(), 1u);
  // The header gives no label, so the row's name is made from the source as typed and a number.
  EXPECT_EQ(rows[0].at("reference"), "capture.sock#1");
  ExpectAsAnalyze(rows[0], "k-reference.raw", "k-probe.raw");
}

// A regular file and a missing path are found out when the source is opened and give status 1,
// with the source named in the message. Bad option values give status 2, and a queue of 0 is one
// of them.
TEST_F(WatchTest, NoSourceIsRefused) {
  WriteBytes(Path("plain.txt"), {'x'});
  for (const char* source : {"plain.txt", "missing"}) {
    const ToolRun run = Run({"watch", source});
    EXPECT_EQ(run.exitStatus, 1) << source;
    EXPECT_NE(run.err.find(source), std::string::npos) << run.err;
  }
  EXPECT_EQ(Run({"watch", "-", "--framing", "lines"}).exitStatus, 2);
  EXPECT_EQ(Run({"watch", "-", "--queue", "0"}).exitStatus, 2);
}

TEST_F(WatchTest, TheTerminalViewSaysTheWarningsInWordsAndEscapesNames) {
  Synth("live", 7, "s/g");
  fs::create_directories(Path("in"));
  // The name holds a real escape byte, which a terminal would take as the start of a colour change
  // if it were printed as it is.
  fs::copy_file(Path("s/g-reference.raw"), Path("in/g\x1b[31m_ref.raw"));
  fs::copy_file(Path("s/g-probe.raw"), Path("in/g\x1b[31m_probe.raw"));
  WriteBytes(Path("in/h_ref.raw"), ReadBytes(Path("s/g-reference.raw")));
  WriteBytes(Path("in/h_probe.raw"), std::vector<uint8_t>(kSensorWidth * kSensorHeight, 0));
  // Both widths use the same folder: watch leaves the files in place, so --existing finds the two
  // pairs again the second time.
  for (const unsigned short columns : {80, 120}) {
    SCOPED_TRACE(columns);
    const std::string screen =
        RunOnTerminal({"watch", "in", "--existing", "--pairs", "2", "--min-fiq", "200"},
                      folder_.path(), columns, 30)
            .output;
    EXPECT_NE(screen.find("g\\x1B[31m_probe.raw"), std::string::npos) << screen;
    // This looks through the whole output, so the view itself may not use this exact sequence for
    // its own colours either.
    EXPECT_EQ(screen.find("\x1b[31m"), std::string::npos);
    EXPECT_NE(screen.find("no finger"), std::string::npos);
    EXPECT_NE(screen.find("press harder"), std::string::npos);
    EXPECT_NE(screen.find("ACCEPTED"), std::string::npos);
    // The screen's lines fit; the summary after it is plain text.
    for (std::string line : Lines(screen.substr(0, screen.find("summary:")))) {
      // Drops everything up to and including the last clear-screen sequence, which is 4 bytes
      // long, so that just the text drawn after it is measured.
      const std::size_t clear = line.rfind("\x1b[2J");
      if (clear != std::string::npos) line.erase(0, clear + 4);
      // A terminal turns a newline into carriage return and newline. The carriage return takes no
      // column, so it is removed before measuring.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Counts bytes and leaves the last column free: at 80 columns a line may have at most 79.
      EXPECT_LT(line.size(), columns) << line;
    }
  }
}

}  // namespace
}  // namespace tarnel_tool_test
