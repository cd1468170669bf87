// SPDX-License-Identifier: MIT
// The watch's parts: the bounded queue's policy, pairing as frames arrive,
// and a watcher over a folder and over a FIFO of framed frames, each result
// against the batch worker's measurement of the same files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_row.h"
#include "batch/batch_runner.h"
#include "common/errors.h"
#include "io/frame_io.h"
#include "synth/synth.h"
#include "watch/watch_pairing.h"
#include "watch/watch_queue.h"
#include "watch/watcher.h"

namespace tarnel_app {
namespace {

namespace fs = std::filesystem;

TEST(WatchQueue, DropsTheOldestWhenFullAndCountsIt) {
  DropOldestQueue<int> queue(2);
  EXPECT_FALSE(queue.Push(1));
  EXPECT_FALSE(queue.Push(2));
  // Push gives back the element it drops. With room for two, the queue holds 1 and 2, so pushing 3
  // returns 1 and pushing 4 returns 2, leaving 3 and 4.
  EXPECT_EQ(queue.Push(3), 1);
  EXPECT_EQ(queue.Push(4), 2);
  EXPECT_EQ(queue.Dropped(), 2u);
  EXPECT_EQ(queue.Pop(), 3);
  queue.Close();
  // Close stops the waiting but discards nothing: the queue has ended only when it is closed and
  // its last element, here 4, has been taken.
  EXPECT_FALSE(queue.Ended());
  EXPECT_EQ(queue.Pop(), 4);
  EXPECT_EQ(queue.Pop(), std::nullopt);
  EXPECT_TRUE(queue.Ended());
  EXPECT_EQ(queue.PopFor(std::chrono::milliseconds(1)), std::nullopt);
}

TEST(WatchQueue, PopWaitsForAPushFromAnotherThread) {
  DropOldestQueue<int> queue(1);
  std::thread producer([&] {
    // The pause makes it likely that Pop is already waiting when the push comes, but the result is
    // the same in either order.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.Push(7);
    queue.Close();
  });
  // These checks are not fatal on purpose: the test has to reach join(), as destroying a thread
  // that is still joinable ends the whole program.
  EXPECT_EQ(queue.Pop(), 7);
  EXPECT_EQ(queue.Pop(), std::nullopt);
  producer.join();
}

// "reference -> probe" for a complete pair, "! first file" for a failed one.
std::string Shown(const FramePair& pair) {
  // A failed pair may lack its reference, and then the probe's name is shown. The error text
  // itself is left out, so the cases do not depend on its wording.
  if (!pair.error.empty()) return "! " + (pair.reference.empty() ? pair.probe : pair.reference);
  return pair.reference + " -> " + pair.probe;
}

TEST(LivePairing, PairsByTheFolderRulesAsFilesArrive) {
  struct Case {
    const char* what;
    std::vector<std::string> arrivals;
    std::vector<std::vector<std::string>> given;  // after each arrival
    std::vector<std::string> atTheEnd;
  };
  // In the unmarked case frame10 waits and the arrival of frame2 completes the pair. Natural order
  // compares the numbers, 2 before 10, so frame2 is the reference, though plain text order would
  // put frame10 first. In the case of two references the stem has already failed when its probe
  // arrives, so that probe waits alone and fails at the end.
  const std::vector<Case> cases = {
      {"probe before its reference",
       {"a_probe.raw", "a_ref.raw"},
       {{}, {"a_ref.raw -> a_probe.raw"}},
       {}},
      {"stems keep pairs apart",
       {"a_ref.raw", "b_ref.raw", "b_probe.raw", "a_probe.raw"},
       {{}, {}, {"b_ref.raw -> b_probe.raw"}, {"a_ref.raw -> a_probe.raw"}},
       {}},
      {"unmarked frames two by two in natural order",
       {"frame10.raw", "frame2.raw", "frame11.raw"},
       {{}, {"frame2.raw -> frame10.raw"}, {}},
       {"! frame11.raw"}},
      {"a name with both tokens fails at once", {"ref_probe.raw"}, {{"! ref_probe.raw"}}, {}},
      {"two references of one stem fail together",
       {"a_ref.raw", "a_ref.png", "a_probe.raw"},
       {{}, {"! a_ref.png"}, {}},
       {"! a_probe.raw"}},
      {"a file closed twice is one arrival",
       {"a_ref.raw", "a_ref.raw", "a_probe.raw"},
       {{}, {}, {"a_ref.raw -> a_probe.raw"}},
       {}},
      {"beyond the waiting limit the oldest fails",
       {"a_ref.raw", "b_ref.raw", "c_ref.raw", "c_probe.raw"},
       {{}, {}, {"! a_ref.raw"}, {"c_ref.raw -> c_probe.raw"}},
       {"! b_ref.raw"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    // The limit of two waiting files holds for each case but is exceeded only in the last: a_ref
    // and b_ref wait, c_ref would be the third, and a_ref fails to make room.
    LivePairing pairing(RoleTokens{}, 2);
    for (std::size_t i = 0; i < test.arrivals.size(); ++i) {
      std::vector<std::string> given;
      // One arrival may give no pair or some, so the whole list is compared after each step, which
      // also catches a pair given too early.
      for (const FramePair& pair : pairing.Arrive(test.arrivals[i])) given.push_back(Shown(pair));
      EXPECT_EQ(given, test.given[i]) << "after " << test.arrivals[i];
    }
    std::vector<std::string> left;
    // Finish turns what still waits into failed pairs, after which nothing may be left waiting.
    for (const FramePair& pair : pairing.Finish()) left.push_back(Shown(pair));
    EXPECT_EQ(left, test.atTheEnd);
    EXPECT_EQ(pairing.Waiting(), 0u);
  }
}

// Each test gets its own temporary folder, with "watched" as the source and "staging" beside it.
// Both lie in one new folder, so a rename between them moves a finished file in a single step.
class WatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable array, and folder_
    // can take its value only after the call.
    char pattern[] = "/tmp/tarnel-watch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    fs::create_directory(folder_ / "watched");
    fs::create_directory(folder_ / "staging");
  }
  // A Watcher is local to the test body, so it is destroyed before its folder is removed.
  void TearDown() override { fs::remove_all(folder_); }

  // A raw frame file is the pixel bytes alone, with no header.
  static std::string Bytes(const Frame& frame) {
    return std::string(frame.pixels.begin(), frame.pixels.end());
  }
  // The stream is a temporary, so the file is flushed and closed when the statement ends. Inside
  // the watched folder that close is what makes the file arrive.
  static void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The batch worker's record of the same files, the names replaced.
  static Record Expected(const BatchSettings& settings, const std::string& reference,
                         const std::string& probe) {
    // The expected values come from a run of the batch worker, not from fixed numbers, so the
    // tests hold the watcher to the same results as a batch with the same settings.
    BatchWorker worker(settings);
    BatchItem item;
    item.reference = reference;
    item.probe = probe;
    return BatchRowRecord(worker.Measure(item), false);
  }
  static void ExpectSameMeasures(const Record& watched, const Record& expected) {
    // The loop goes over the expected fields, so a watched record may carry more of its own. Index
    // and file names are skipped because they differ by design. Values are compared as text, which
    // lets a nan match a nan.
    for (const auto& field : expected.Fields()) {
      const std::string& name = field.first;
      if (name == "index" || name == "reference" || name == "probe") continue;
      const auto found = std::find_if(watched.Fields().begin(), watched.Fields().end(),
                                      [&](const auto& other) { return other.first == name; });
      ASSERT_NE(found, watched.Fields().end()) << name;
      EXPECT_EQ(ValueText(found->second), ValueText(field.second)) << name;
    }
  }

  fs::path folder_;
};

TEST_F(WatcherTest, FolderPairsRenamedFilesAndEndsWithTheWaitingOnes) {
  const SynthPair pair = SynthesizePair({});
  BatchSettings settings;
  WatchOptions options;
  options.source = (folder_ / "watched").string();
  Write(folder_ / "watched" / "old_ref.raw", Bytes(pair.reference));  // before the start
  Watcher watcher(options, settings);
  // The probe is moved in before its reference, so the pair is complete only when x_ref.raw
  // arrives. That one pair must be the first result, although y_ref.raw follows at once.
  Write(folder_ / "staging" / "x_probe.raw", Bytes(pair.probe));
  Write(folder_ / "staging" / "x_ref.raw", Bytes(pair.reference));
  fs::rename(folder_ / "staging" / "x_probe.raw", folder_ / "watched" / "x_probe.raw");
  fs::rename(folder_ / "staging" / "x_ref.raw", folder_ / "watched" / "x_ref.raw");
  Write(folder_ / "watched" / "y_ref.raw", Bytes(pair.reference));
  std::optional<WatchResult> first = watcher.Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->batch.item.index, 1);
  EXPECT_EQ(first->batch.item.reference, (folder_ / "watched" / "x_ref.raw").string());
  ASSERT_TRUE(first->batch.measurements) << first->batch.error;
  EXPECT_GE(first->latencyMs, 0.0);
  ExpectSameMeasures(WatchRowRecord(*first, false),
                     Expected(settings, (folder_ / "watched" / "x_ref.raw").string(),
                              (folder_ / "watched" / "x_probe.raw").string()));
  // y_ref.raw, closed before the stop, waits for its probe until the end;
  // old_ref.raw was never seen.
  watcher.Stop();
  // After Stop, Next still hands out what is left: the waiting reference comes as a failed result,
  // and only then does Next return nothing.
  std::optional<WatchResult> last = watcher.Next();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->batch.item.reference, (folder_ / "watched" / "y_ref.raw").string());
  EXPECT_NE(last->batch.error.find("no probe frame"), std::string::npos);
  EXPECT_FALSE(watcher.Next());
  EXPECT_TRUE(watcher.Ended());
}

TEST_F(WatcherTest, ExistingFramesComeFirstWhenAsked) {
  const SynthPair pair = SynthesizePair({});
  Write(folder_ / "watched" / "old_probe.raw", Bytes(pair.probe));
  Write(folder_ / "watched" / "old_ref.raw", Bytes(pair.reference));
  // Names that start with a dot are passed over. If this file were taken, it would wait without a
  // probe and show up as a failed result after Stop, where the last check expects none.
  Write(folder_ / "watched" / ".hidden_ref.raw", Bytes(pair.reference));
  WatchOptions options;
  options.source = (folder_ / "watched").string();
  options.existing = true;
  Watcher watcher(options, BatchSettings{});
  std::optional<WatchResult> first = watcher.Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->batch.item.probe, (folder_ / "watched" / "old_probe.raw").string());
  EXPECT_TRUE(first->batch.measurements) << first->batch.error;
  watcher.Stop();
  EXPECT_FALSE(watcher.Next());
}

TEST_F(WatcherTest, FramedFifoGoesOnAfterAMalformedHeaderAndEndsAtAShortFrame) {
  const SynthPair live = SynthesizePair({});
  const fs::path fifo = folder_ / "frames";
  // The FIFO has to exist before the Watcher is made, as a missing source is refused.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WatchOptions options;
  options.source = fifo.string();
  BatchSettings settings;
  Watcher watcher(options, settings);
  const std::string reference = Bytes(live.reference);
  const std::string probe = Bytes(live.probe);
  // Opening a FIFO for writing blocks until a reader has it open, and a write blocks while the
  // pipe is full. The writer therefore needs its own thread while this one takes the results.
  std::thread writer([&] {
    std::ofstream stream(fifo, std::ios::binary);
    const std::string size = std::to_string(reference.size());
    // A header gives the byte count, the role and the name, ends with a line break, and is
    // followed by exactly that many pixel bytes.
    stream << "TFRAME " << size << " reference r1\n" << reference;
    stream << "TFRAME " << size << " probe p1\n" << probe;
    // "twelve" is no number, so the reader cannot know how many bytes to skip and must search for
    // the next header. "garbage" has no line break after it, so that header starts in the middle
    // of a line.
    stream << "TFRAME twelve probe bad\ngarbage";
    stream << "TFRAME " << size << " reference r2\n" << reference;
    stream << "TFRAME " << size << " probe p2\n" << probe;
    // The header promises a whole frame, but only 100 bytes follow before the stream is closed, so
    // the reader meets the end of the data inside the frame.
    stream << "TFRAME " << size << " reference r3\n" << reference.substr(0, 100);
  });
  // The same bytes are also saved as files, because the batch worker measures from paths.
  Write(folder_ / "r.raw", reference);
  Write(folder_ / "p.raw", probe);
  const Record expected =
      Expected(settings, (folder_ / "r.raw").string(), (folder_ / "p.raw").string());
  // Stop is not called here: the end of the stream ends the watcher, and Next then returns
  // nothing.
  std::vector<WatchResult> results;
  while (std::optional<WatchResult> result = watcher.Next()) results.push_back(std::move(*result));
  writer.join();
  // Six headers make four results: the pair r1 and p1, the malformed header, the pair r2 and p2,
  // and the short frame r3. The check is fatal because the lines below index up to 3.
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0].batch.item.reference, "r1");
  ExpectSameMeasures(WatchRowRecord(results[0], false), expected);
  EXPECT_NE(results[1].batch.error.find("malformed frame header"), std::string::npos);
  EXPECT_EQ(results[2].batch.item.probe, "p2");
  ExpectSameMeasures(WatchRowRecord(results[2], false), expected);
  EXPECT_NE(results[3].batch.error.find("short frame"), std::string::npos);
  EXPECT_EQ(results[3].batch.item.reference, "r3");
  // Failed results take an index too, so the numbering runs from 1 to 4 without gaps.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(results[i].batch.item.index, i + 1);
}

TEST_F(WatcherTest, RefusesWhatIsNoSource) {
  WatchOptions options;
  options.source = (folder_ / "plain.txt").string();
  Write(options.source, "x");
  // A plain file is neither a folder nor a FIFO. It is refused by the constructor, as is the
  // missing path below, so a caller learns of a bad source before asking for any result.
  EXPECT_THROW(Watcher watcher(options, BatchSettings{}), InputError);
  options.source = (folder_ / "missing").string();
  EXPECT_THROW(Watcher watcher(options, BatchSettings{}), InputError);
}

}  // namespace
}  // namespace tarnel_app
