// SPDX-License-Identifier: MIT
// Runs the built tarnel program and captures what it prints.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tarnel_tool_test {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// The sensor's frames, the only size the anti-fake pass takes.
inline constexpr int32_t kSensorWidth = 1600;
inline constexpr int32_t kSensorHeight = 1200;

struct ToolRun {
  int exitStatus = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs tarnel with arguments in folder, standard input from stdinText.
ToolRun RunTool(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                const std::string& stdinText = "");

// The files a started program's standard streams are opened on; "" leaves
// a stream as the test's own.
struct StreamFiles {
  std::string in;
  std::string out;
  std::string err;
};

// Starts argv[0] (a path) with argv in folder; the child's id, or -1 when
// it cannot be started.
pid_t StartProgram(std::vector<std::string> argv, const std::filesystem::path& folder,
                   const StreamFiles& streams);
// argv run under the emulator of the build (cmake/TarnelEmulator.cmake), if
// it has one: qemu-user follows no exec, so a program the tests start must
// be started through it.
std::vector<std::string> Emulated(std::vector<std::string> argv);
// The tarnel program's argv: its path, then arguments (emulated).
std::vector<std::string> ToolArguments(const std::vector<std::string>& arguments);
// Whether the tests run under valgrind (scripts/valgrind.sh): a program it
// follows into another user cannot write its log, so such cases skip there.
bool UnderMemcheck();
// Waits for the child; its wait status.
int WaitForChild(pid_t child);

struct TerminalRun {
  int exitStatus = -1;
  std::string output;  // standard output and error, as the terminal got them
};
// The tarnel program with arguments in folder, on a pseudo-terminal of
// columns x rows; all it wrote there.
TerminalRun RunOnTerminal(const std::vector<std::string>& arguments,
                          const std::filesystem::path& folder, unsigned short columns,
                          unsigned short rows);

// A fresh, empty folder removed with the object.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
// The whole file as text; empty if it cannot be read.
std::string ReadText(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

std::vector<std::string> Lines(const std::string& text);
// One JSON value a line, as --format jsonl writes them.
std::vector<nlohmann::json> JsonLines(const std::string& text);

// A test with its own scratch folder, in which the program runs.
class ToolFolderTest : public ::testing::Test {
 protected:
  ToolRun Run(const std::vector<std::string>& arguments, const std::string& stdinText = "") {
    return RunTool(arguments, folder_.path(), stdinText);
  }
  std::filesystem::path Path(const std::string& name) const { return folder_ / name; }
  // Writes PREFIX-reference.raw and PREFIX-probe.raw with synth.
  void Synth(const std::string& kind, int seed, const std::string& prefix);

  ScratchFolder folder_;
};

}  // namespace tarnel_tool_test
