// SPDX-License-Identifier: MIT
// The output writer's order of system calls and its sets of files under
// faults and signals.  This program puts its own rename, renameat2 and fsync
// in front of the C library's (they call through to it), so that a test can
// see the order of the calls and make one of them fail.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/errors.h"
#include "io/atomic_file.h"

namespace {

namespace fs = std::filesystem;

struct Calls {
  std::vector<std::string> log;  // "fsync file", "fsync folder", "rename"
  int failRenameNumber = 0;      // this rename (1-based) fails with EIO
  int signalAtRename = 0;        // this rename raises signalNumber first
  int signalNumber = 0;
  int exchangeError = 0;         // every exchange fails with this errno
  int renames = 0;
};
Calls calls;

// True when the call goes on to the C library.
bool CountRename() {
  ++calls.renames;
  calls.log.push_back("rename");
  if (calls.renames == calls.signalAtRename) raise(calls.signalNumber);
  if (calls.renames == calls.failRenameNumber) {
    errno = EIO;
    return false;
  }
  return true;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  return CountRename() ? real(from, to) : -1;
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned flags) {
  using Renameat2 = int (*)(int, const char*, int, const char*, unsigned);
  static const auto real = reinterpret_cast<Renameat2>(dlsym(RTLD_NEXT, "renameat2"));
  if ((flags & RENAME_EXCHANGE) != 0 && calls.exchangeError != 0) {
    errno = calls.exchangeError;
    return -1;
  }
  return CountRename() ? real(fromFolder, from, toFolder, to, flags) : -1;
}

extern "C" int fsync(int descriptor) {
  using Fsync = int (*)(int);
  static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  struct stat status {};
  fstat(descriptor, &status);
  calls.log.push_back(S_ISDIR(status.st_mode) ? "fsync folder" : "fsync file");
  return real(descriptor);
}

namespace {

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls = Calls{};
    std::string pattern = (fs::temp_directory_path() / "tarnel-output-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  std::string Read(const std::string& name) const {
    std::ifstream file(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The four planes of a split: b and d exist before.
  std::vector<tarnel_app::PendingFile> Planes() const {
    return {{Path("a"), "new a"}, {Path("b"), "new b"}, {Path("c"), "new c"}, {Path("d"), "new d"}};
  }
  void WriteOldPlanes() const {
    Write("b", "old b");
    Write("d", "old d");
  }
  fs::path folder_;
};

TEST_F(OutputFileTest, TheFileIsSyncedBeforeTheRenameAndTheFolderAfter) {
  tarnel_app::WriteFileAtomically(Path("one"), std::string("data"));
  EXPECT_EQ(calls.log, (std::vector<std::string>{"fsync file", "rename", "fsync folder"}));
  calls.log.clear();
  WriteOldPlanes();
  tarnel_app::WriteFilesAllOrNone(Planes());
  EXPECT_EQ(calls.log, (std::vector<std::string>{"fsync file", "fsync file", "fsync file",
                                                 "fsync file", "rename", "rename", "rename",
                                                 "rename", "fsync folder", "fsync folder",
                                                 "fsync folder", "fsync folder"}));
  EXPECT_EQ(Read("b"), "new b");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"a", "b", "c", "d", "one"}));
}

TEST_F(OutputFileTest, ALaterRenameOfASetFailingPutsBackEveryFile) {
  for (const int failing : {2, 3, 4}) {
    SCOPED_TRACE(failing);
    for (const std::string& name : Entries()) fs::remove(Path(name));
    WriteOldPlanes();
    calls = Calls{};
    calls.failRenameNumber = failing;
    try {
      tarnel_app::WriteFilesAllOrNone(Planes());
      ADD_FAILURE() << "the failed rename was not reported";
    } catch (const tarnel_app::OutputError& error) {
      EXPECT_NE(std::string(error.what()).find("none of the set's files was written"),
                std::string::npos)
          << error.what();
    }
    EXPECT_EQ(Entries(), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(Read("b"), "old b");
    EXPECT_EQ(Read("d"), "old d");
  }
}

TEST_F(OutputFileTest, WithoutExchangesAFailedSetSaysWhatWasAlreadyReplaced) {
  WriteOldPlanes();
  calls.exchangeError = EINVAL;  // a file system that cannot exchange two names
  calls.failRenameNumber = 4;
  try {
    tarnel_app::WriteFilesAllOrNone(Planes());
    ADD_FAILURE() << "the failed rename was not reported";
  } catch (const tarnel_app::OutputError& error) {
    EXPECT_NE(std::string(error.what()).find("already replaced; the new ones were removed"),
              std::string::npos)
        << error.what();
  }
  // The new files a and c are gone; b was replaced and could not be put back.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(Read("b"), "new b");
  EXPECT_EQ(Read("d"), "old d");
}

// A terminating signal in the middle of the renames waits for the set: the
// program ends with every file new; one before the renames leaves every file
// as it was; neither leaves a temporary file.
TEST_F(OutputFileTest, ASetIsAllOrNoneUnderEveryTerminatingSignal) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    for (const int atRename : {0, 1, 3}) {
      SCOPED_TRACE(std::to_string(signalNumber) + " at rename " + std::to_string(atRename));
      for (const std::string& name : Entries()) fs::remove(Path(name));
      WriteOldPlanes();
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigaction(signalNumber, &fallback, nullptr);  // as in a fresh program
        const struct rlimit noCore {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT would leave one
        calls = Calls{};
        calls.signalNumber = signalNumber;
        calls.signalAtRename = atRename;
        tarnel_app::OutputFile first(Path("a"), tarnel_app::OutputUse::set);
        if (atRename == 0) raise(signalNumber);
        tarnel_app::WriteFilesAllOrNone(Planes());
        _exit(0);  // not reached: the signal ends the child
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
      if (atRename == 0) {
        EXPECT_EQ(Entries(), (std::vector<std::string>{"b", "d"}));
        EXPECT_EQ(Read("b"), "old b");
      } else {
        EXPECT_EQ(Entries(), (std::vector<std::string>{"a", "b", "c", "d"}));
        EXPECT_EQ(Read("b"), "new b");
        EXPECT_EQ(Read("d"), "new d");
      }
    }
  }
}

}  // namespace
