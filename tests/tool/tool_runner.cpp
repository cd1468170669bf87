// SPDX-License-Identifier: MIT
#include "tool_runner.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

// Starts a program as a child process with its standard streams on files, waits for it, and hands
// back its exit status and output as text. RunTool is the main path: it writes the input file,
// builds the argv, spawns, waits, and reads both output files before its own scratch folder goes
// away. The remaining helpers read and write files, list folders and split output so that tests
// can compare results.
extern char** environ;

namespace tarnel_tool_test {

// A file that cannot be opened reads as empty text; no error is raised.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Takes argv by value because posix_spawn wants mutable char pointers, and these point into the
// copy's own strings. argv must hold at least the program's path.
pid_t StartProgram(std::vector<std::string> argv, const std::filesystem::path& folder,
                   const StreamFiles& streams) {
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!streams.in.empty()) {
    posix_spawn_file_actions_addopen(&actions, 0, streams.in.c_str(), O_RDONLY, 0);
  }
  if (!streams.out.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, streams.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  if (!streams.err.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, streams.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  // Actions run in the order they were added. The stream files are opened before the change of
  // folder, so relative stream paths are taken from the test's own folder, not from this one.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t child = 0;
  const int spawned = posix_spawn(&child, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? child : -1;
}

std::vector<std::string> Emulated(std::vector<std::string> argv) {
#ifdef TARNEL_TEST_EMULATOR
  argv.insert(argv.begin(), {TARNEL_TEST_EMULATOR});
#endif
  return argv;
}

std::vector<std::string> ToolArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {TARNEL_TOOL_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return Emulated(argv);
}

bool UnderMemcheck() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::string(preload).find("vgpreload") != std::string::npos;
}

// Tries again when waitpid fails, as it does when a signal interrupts it. The child must be one
// that has not been waited for yet.
int WaitForChild(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return status;
}

ToolRun RunTool(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                const std::string& stdinText) {
  // Separate from folder, so the stream files do not mix with what the program writes there.
  ScratchFolder capture;
  const StreamFiles streams = {(capture / "stdin").string(), (capture / "stdout").string(),
                               (capture / "stderr").string()};
  {
    // The inner scope closes the file and so flushes it before the child opens it.
    std::ofstream in(streams.in, std::ios::binary);
    in << stdinText;
  }
  const pid_t child = StartProgram(ToolArguments(arguments), folder, streams);
  if (child < 0) throw std::runtime_error(std::string("cannot start ") + TARNEL_TOOL_PATH);
  const int status = WaitForChild(child);
  ToolRun run;
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadText(streams.out);
  run.err = ReadText(streams.err);
  return run;
}

ScratchFolder::ScratchFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "tarnel-tool-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a folder");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Like ReadText, gives an empty result for a missing file.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so the names are sorted to make comparisons repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// A final newline adds no empty line, but a blank line inside is kept: "a\n\nb\n" gives a, an
// empty string and b.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) lines.push_back(line);
  return lines;
}

// A line that is not valid JSON, a blank one included, makes parse throw.
std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> rows;
  for (const std::string& line : Lines(text)) rows.push_back(nlohmann::json::parse(line));
  return rows;
}

// The assertion returns from this method only, so a calling test goes on after a failed synth.
void ToolFolderTest::Synth(const std::string& kind, int seed, const std::string& prefix) {
  // For a prefix without a folder part the parent is the scratch folder itself, and nothing is
  // created.
  std::filesystem::create_directories(Path(prefix).parent_path());
  const ToolRun run = Run({"synth", "--kind", kind, "--seed", std::to_string(seed), "-o", prefix});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
}

TerminalRun RunOnTerminal(const std::vector<std::string>& arguments,
                          const std::filesystem::path& folder, unsigned short columns,
                          unsigned short rows) {
  std::vector<std::string> argv = ToolArguments(arguments);
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  winsize size{};
  size.ws_col = columns;
  size.ws_row = rows;
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  if (child == 0) {
    if (chdir(folder.c_str()) == 0) execv(pointers[0], pointers.data());
    _exit(127);
  }
  TerminalRun run;
  if (child < 0) return run;
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(terminal, buffer, sizeof buffer);
    if (count > 0) {
      run.output.append(buffer, static_cast<std::size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has closed the terminal
    }
  }
  close(terminal);
  const int status = WaitForChild(child);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace tarnel_tool_test
