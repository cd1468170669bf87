// SPDX-License-Identifier: MIT
// Each failure is thrown as the kind named for what failed, and every kind is
// a RunFailure, which the program and a batch row report as one line.
#include "common/errors.h"
#include "common/shown_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "io/atomic_file.h"
#include "io/frame_io.h"
#include "measure/measurements.h"

namespace tarnel_app {
namespace {

// Checks that a failure reaches the caller as the exception type for what failed, and that control
// characters in text meant for display come out as escapes. ExpectFailureOfKind runs an action and
// catches only Kind, so an exception of another type passes through it and fails the calling test.
// The ErrorKinds fixture gives its test a temporary folder in which the paths that must fail are
// built.
template <typename Kind>
void ExpectFailureOfKind(const std::function<void()>& action, const std::string& inMessage) {
  try {
    action();
    ADD_FAILURE() << "nothing thrown; expected a message with '" << inMessage << "'";
  } catch (const Kind& failure) {
    EXPECT_NE(std::string(failure.what()).find(inMessage), std::string::npos) << failure.what();
    // Checked at run time, so a kind that stopped deriving from RunFailure would still be caught
    // above but fail here.
    EXPECT_NE(dynamic_cast<const RunFailure*>(&failure), nullptr);
  }
}

class ErrorKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tarnel-errors-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern must be writable and holds the real name only
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(ErrorKinds, ReadingWritingAndTheLibraryEachFailWithTheirOwnKind) {
  const std::string missing = (folder_ / "missing.raw").string();
  ExpectFailureOfKind<InputError>([&] { LoadFrame(missing, kSensorFrameSize); }, "missing.raw");

  // The parent folder does not exist, so creating the file fails whatever the user's permissions
  // are.
  const std::string unwritable = (folder_ / "no-such-folder" / "out.txt").string();
  ExpectFailureOfKind<OutputError>([&] { WriteFileAtomically(unwritable, std::string("x")); },
                                   "out.txt");

  MeasurementSession session(kDefaultCentre, kSensorFrameSize.width, kSensorFrameSize.height);
  const Frame small = MakeFrame(64, 48);
  const Frame frame = MakeFrame(kSensorFrameSize.width, kSensorFrameSize.height);
  StepTimer timer;
  ExpectFailureOfKind<InputError>(
      [&] { session.MeasurePair(small, frame, 0, timer, "small.raw", "probe.raw"); },
      "small.raw: frame is 64x48");
  // Both frames have the session's size, so the threshold set is the only thing left to refuse:
  // the count, 3, is itself no valid index.
  ExpectFailureOfKind<LibraryError>(
      [&] { session.MeasurePair(frame, frame, TARNEL_THRESHOLD_SET_COUNT, timer, "r", "p"); },
      "the library refused threshold set 3");
}

}  // namespace
}  // namespace tarnel_app

namespace {

TEST(ShownText, ControlCharactersBecomeEscapesAndEverythingElseStays) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // Some literals are split because a \x escape takes in every hex digit after it: "\x07del" would
  // swallow the "de". The string with a NUL needs its length, 3+1+4+1+3+1 = 13, or it would end at
  // the NUL.
  const Case cases[] = {
      {"plain name-1.raw", "plain name-1.raw"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\x1b[31mred", "\\e[31mred"},
      {std::string("nul\0bell\x07" "del\x7f", 13), "nul\\x00bell\\x07del\\x7F"},
      {"c1 \xC2\x9B" "2J", "c1 \\xC2\\x9B2J"},       // CSI as one UTF-8 character
      {"caf\xC3\xA9 \xC2\xA0", "caf\xC3\xA9 \xC2\xA0"},  // letters and a no-break space stay
      {"back\\slash", "back\\\\slash"},
  };
  for (const Case& c : cases) EXPECT_EQ(tarnel_app::EscapeControls(c.text), c.shown) << c.shown;
}

}  // namespace
