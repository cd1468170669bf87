// SPDX-License-Identifier: MIT
// tarnel: the command-line program of libtarnel.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <new>
#include <vector>

#include "atomic_file.h"
#include "command.h"
#include "errors.h"
#include "man_page.h"
#include "ortova.h"
#include "output.h"
#include "render.h"
#include "tarnel.h"

namespace {

// The tool's version and the versions of the headers it was built with.
std::string VersionText() {
  return std::string("tarnel ") + TARNEL_TOOL_VERSION + " (libtarnel " + TARNEL_VERSION_STRING +
         ", libortova " + std::to_string(ORTOVA_VERSION_MAJOR) + "." +
         std::to_string(ORTOVA_VERSION_MINOR) + "." + std::to_string(ORTOVA_VERSION_PATCH) + ")";
}

constexpr const char* kDescription =
    "analyse fingerprint sensor frames with libtarnel: fake-finger verdicts, quality scores, "
    "statistics, pictures, batch evaluation";

constexpr const char* kFooter =
    "Frames: headerless raw (--size, default 1600x1200), binary PGM or 8-bit greyscale PNG, "
    "recognised by content.  Data go to standard output, messages to standard error.  Exit "
    "status: 0 all well, 1 some input failed, 2 bad usage.";

// Registers the commands, parses the arguments and runs at most one action, whose result is the
// exit status. Exceptions from the action or from writing the man page pass through to main.
int RunProgram(int argc, char** argv) {
  using namespace tarnel_tool;
  CLI::App program(kDescription, "tarnel");
  program.footer(kFooter);
  program.set_version_flag("--version", VersionText(),
                           "Print the tool's and the libraries' versions");
  // Zero commands must parse too, because --write-man-page stands alone; a call with neither falls
  // through to the help text at the end.
  program.require_subcommand(0, 1);
  program.failure_message([](const CLI::App*, const CLI::Error& error) {
    return std::string("tarnel: ") + error.what() + " (see --help)\n";
  });
  std::string manPagePath;
  // The empty group keeps this option out of the help text, and so out of the man page built from
  // it.
  program.add_option("--write-man-page", manPagePath)->group("");

  std::vector<std::pair<CLI::App*, CommandAction>> commands;
  const auto add = [&](CommandAction (*adder)(CLI::App&)) {
    CommandAction action = adder(program);
    // get_subcommands with an empty filter lists the registered commands in order of creation, so
    // back() is the one the adder has just made. This holds only while an adder adds its command
    // directly to program.
    commands.emplace_back(program.get_subcommands({}).back(), std::move(action));
  };
  add(AddAnalyzeCommand);
  add(AddQualityCommand);
  add(AddStatsCommand);
  add(AddRenderCommand);
  add(AddSplitCommand);
  add(AddSmoothCommand);
  add(AddBatchCommand);
  add(AddSynthCommand);
  add(AddDemoCommand);
  for (auto& command : commands) command.first->group("Commands");

  try {
    program.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // exit prints the help, the version or the failure message. It returns 0 for the first two;
    // CLI11's various error codes are folded into kExitUsage.
    const int status = program.exit(error);
    return status == 0 ? kExitSuccess : kExitUsage;
  }
  // Comes after the commands are registered, as ManPage walks them, and before the dispatch, so a
  // command given along with the option does not run.
  if (!manPagePath.empty()) {
    WriteFileAtomically(manPagePath, ManPage(program, TARNEL_TOOL_VERSION));
    return kExitSuccess;
  }
  for (auto& [command, action] : commands) {
    if (command->parsed()) return action();
  }
  std::fputs(program.help().c_str(), stderr);
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarnel_tool;
  int status = kExitInputFailed;
  try {
    status = RunProgram(argc, argv);
  } catch (const UsageError& error) {
    WriteMessage(error.what());
    status = kExitUsage;
  } catch (const InputError& error) {
    WriteMessage(error.what());
    status = kExitInputFailed;
  } catch (const std::bad_alloc&) {
    WriteMessage("out of memory");
    status = kExitInputFailed;
  } catch (const std::exception& error) {
    WriteMessage(std::string("unexpected failure: ") + error.what());
    status = kExitInputFailed;
  }
  // Reached after success and after the failures caught above.
  ReleaseDrawingCaches();
  if (!FlushData()) {
    std::fputs("tarnel: standard output: write error\n", stderr);
    // A write error turns only a success into a failure: a status of 2 for bad usage stays 2.
    if (status == kExitSuccess) status = kExitInputFailed;
  }
  return status;
}
