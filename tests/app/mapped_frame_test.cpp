// SPDX-License-Identifier: MIT
// Raw frames mapped instead of copied: the same results as read ones, a
// file that shrinks while mapped is an error row and no crash, and any
// other SIGBUS still reaches the handler before ours or ends the process.
// A program of its own: the SIGBUS handler is the process's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_row.h"
#include "batch/batch_runner.h"
#include "io/atomic_file.h"
#include "io/bus_guard.h"
#include "io/frame_io.h"
#include "io/pgm_io.h"
#include "measure/measurements.h"
#include "report/record.h"
#include "synth/synth.h"

namespace tarnel_app {
namespace {

// Whether the process maps the file now.
bool Mapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() >= path.size() &&
        line.compare(line.size() - path.size(), path.size(), path) == 0)
      return true;
  }
  return false;
}

bool UnderMemcheck() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("vgpreload") != std::string::npos) return true;
  }
  return false;
}

class MappedFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnel-map-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    const SynthPair pair = SynthesizePair({});
    reference_ = pair.reference;
    probe_ = pair.probe;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  void WriteRaw(const std::string& name, const Frame& frame) const {
    WriteFileAtomically(Path(name), std::span<const uint8_t>(frame.pixels));
  }
  BatchItem Item(const std::string& reference, const std::string& probe) const {
    BatchItem item;
    item.index = 1;
    item.reference = reference;
    item.probe = probe;
    return item;
  }
  static BatchSettings Settings() {
    BatchSettings settings;
    settings.centre = kDefaultCentre;
    settings.rawSize = kSensorFrameSize;
    return settings;
  }
  static std::string RowJson(const BatchResult& result) {
    return ToJson(BatchRowRecord(result, false)).dump();
  }

  std::filesystem::path folder_;
  Frame reference_;
  Frame probe_;
};

// A sensor frame is mapped: its pixels are the file's, the measurement is
// the one of the same pixels read from a PGM under the same name.
TEST_F(MappedFrameTest, AMappedPairMeasuresAsTheSamePairRead) {
  WriteRaw("r.raw", reference_);
  WriteRaw("p.raw", probe_);
  BatchWorker worker(Settings());
  const BatchResult mapped = worker.Measure(Item(Path("r.raw"), Path("p.raw")));
  ASSERT_TRUE(mapped.error.empty()) << mapped.error;

  FrameReader reader;
  const FrameView view = reader.Read(Path("r.raw"), kSensorFrameSize);
  EXPECT_EQ(std::vector<uint8_t>(view.pixels, view.pixels + reference_.pixels.size()),
            std::vector<uint8_t>(reference_.pixels.begin(), reference_.pixels.end()));
  reader.Release();

  WriteFileAtomically(Path("r.raw"), EncodePgm(reference_));
  WriteFileAtomically(Path("p.raw"), EncodePgm(probe_));
  const BatchResult read = worker.Measure(Item(Path("r.raw"), Path("p.raw")));
  ASSERT_TRUE(read.error.empty()) << read.error;
  EXPECT_EQ(RowJson(mapped), RowJson(read));
}

// Pixels of a guarded mapping whose file shrank read zero; the reader says so.
TEST_F(MappedFrameTest, AFileThatShrinksWhileMappedReadsZerosAndIsMarked) {
  WriteRaw("r.raw", reference_);
  FrameReader reader;
  const FrameView view = reader.Read(Path("r.raw"), kSensorFrameSize);
  const std::size_t before = BusFaultsRecovered();
  ASSERT_EQ(truncate(Path("r.raw").c_str(), 1000), 0);
  const FrameLevels levels = MeasureFrameLevels(view);  // touches every page
  EXPECT_EQ(levels.pixels, int64_t{kSensorFrameSize.width} * kSensorFrameSize.height);
  EXPECT_TRUE(reader.Vanished());
  EXPECT_EQ(BusFaultsRecovered(), before + 1);
  reader.Release();
  EXPECT_TRUE(reader.Vanished());
  WriteRaw("r.raw", reference_);
  reader.Read(Path("r.raw"), kSensorFrameSize);
  EXPECT_FALSE(reader.Vanished());
}

// The reference is mapped, then shrinks before it is measured (while the
// worker waits for the probe, which comes down a pipe): the row is the
// error reading the file now gives.
TEST_F(MappedFrameTest, APairWhoseMappedFileShrankIsAnErrorRow) {
  if (UnderMemcheck()) {
    // memcheck resumes the rectifier's faulting two-part AVX load with a
    // wrong address once the handler returns (natively it resumes as it
    // should, and the test above passes under memcheck too).
    GTEST_SKIP() << "memcheck resumes this faulting load wrongly";
  }
  WriteRaw("r.raw", reference_);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int savedInput = dup(STDIN_FILENO);
  ASSERT_EQ(dup2(pipeEnds[0], STDIN_FILENO), STDIN_FILENO);
  close(pipeEnds[0]);
  const std::size_t before = BusFaultsRecovered();
  std::thread feeder([&] {
    // The worker maps the reference, then waits for standard input.
    for (int wait = 0; wait < 6000 && !Mapped(Path("r.raw")); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(truncate(Path("r.raw").c_str(), 1000), 0);
    std::size_t written = 0;
    while (written < probe_.pixels.size()) {
      const ssize_t count =
          write(pipeEnds[1], probe_.pixels.data() + written, probe_.pixels.size() - written);
      if (count <= 0) break;
      written += static_cast<std::size_t>(count);
    }
    close(pipeEnds[1]);
  });
  BatchWorker worker(Settings());
  const BatchResult result = worker.Measure(Item(Path("r.raw"), "-"));
  feeder.join();
  dup2(savedInput, STDIN_FILENO);
  close(savedInput);
  EXPECT_FALSE(result.measurements.has_value());
  EXPECT_EQ(result.error, Path("r.raw") +
                              ": truncated raw frame: 1000 bytes, a raw 1600x1200 frame has "
                              "1920000 (not PNG or PGM either; see --size)");
  EXPECT_GE(BusFaultsRecovered(), before + 1);
}

// A mapping of a shrunk file that no guard covers.
[[noreturn]] void TouchAVanishedPage(const std::string& path) {
  const int file = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (file < 0 || ftruncate(file, 1 << 20) != 0) std::_Exit(3);
  auto* bytes =
      static_cast<volatile uint8_t*>(mmap(nullptr, 1 << 20, PROT_READ, MAP_SHARED, file, 0));
  if (ftruncate(file, 0) != 0) std::_Exit(3);
  const uint8_t value = bytes[(1 << 20) - 1];
  std::_Exit(value == 0 ? 4 : 5);  // not reached
}

// Killed by SIGBUS, or ended by a sanitizer's report where one runs (its
// handler was there before ours): anything but going on.
bool EndedByTheFault(int status) {
  if (WIFSIGNALED(status)) return true;
  return WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
         (WEXITSTATUS(status) < 3 || WEXITSTATUS(status) > 5);
}

TEST_F(MappedFrameTest, AFaultOutsideTheGuardedMappingsStillEndsTheProcess) {
  ASSERT_TRUE(BusGuardReady());
  EXPECT_EXIT(TouchAVanishedPage(Path("loose")), EndedByTheFault, "");
  EXPECT_EXIT((raise(SIGBUS), std::_Exit(4)), EndedByTheFault, "");
}

void ExitWithSeven(int, siginfo_t*, void*) { std::_Exit(7); }

// In a process of its own, a handler installed before ours gets the
// faults that are not ours, and the signals sent.  A "threadsafe" death
// test starts the program again, which qemu-user cannot do for a program of
// another processor; there the child is forked from a process in which no
// test has installed the handler yet (ctest runs each test on its own).
TEST_F(MappedFrameTest, AFaultOutsideTheGuardedMappingsGoesToTheHandlerBefore) {
#ifdef TARNEL_TEST_EMULATOR
  GTEST_FLAG_SET(death_test_style, "fast");
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
  const auto installBoth = [] {
    struct sigaction action {};
    action.sa_sigaction = ExitWithSeven;
    action.sa_flags = SA_SIGINFO;
    sigaction(SIGBUS, &action, nullptr);
    if (!BusGuardReady()) std::_Exit(3);
  };
  EXPECT_EXIT((installBoth(), TouchAVanishedPage(Path("loose"))), ::testing::ExitedWithCode(7), "");
  EXPECT_EXIT((installBoth(), raise(SIGBUS)), ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace tarnel_app
