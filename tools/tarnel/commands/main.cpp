// SPDX-License-Identifier: MIT
// tarnel: the command-line program of libtarnel.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "commands/command.h"
#include "commands/constant_text.h"
#include "commands/help_format.h"
#include "commands/man_page.h"
#include "common/errors.h"
#include "io/atomic_file.h"
#include "ortova.h"
#include "picture/render.h"
#include "report/output.h"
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
    "Frames: headerless raw (--size, default " TARNEL_TOOL_FRAME_SIZE_TEXT "), binary PGM or "
    "8-bit greyscale PNG, "
    "recognised by content.  Data go to standard output, messages to standard error.  Exit "
    "status: 0 all well, 1 some input failed, 2 bad usage.  tarnel COMMAND --help describes a "
    "command; man tarnel lists every field.";

int RunProgram(int argc, char** argv) {
  using namespace tarnel_tool;
  CLI::App program(kDescription, "tarnel");
  program.footer(kFooter);
  // CLI11 handles this flag by throwing from parse, so the text is printed in the handler there
  // and no command runs.
  program.set_version_flag("--version", VersionText(),
                           "Print the tool's and the libraries' versions");
  // The minimum is 0 so that --write-man-page works without a command; a bare call then gets past
  // parse and ends at the help below.
  program.require_subcommand(0, 1);
  // CLI11 copies the formatter and footer into a subcommand when it is created, so both must be
  // set before the commands are added.
  program.formatter(MakeHelpFormatter());
  program.failure_message([&program](const CLI::App*, const CLI::Error& error) {
    return UsageMessage(program, error);
  });
  std::string manPagePath;
  // The empty group hides the option from the help.
  program.add_option("--write-man-page", manPagePath)->group("");

  // The order here is the order of the commands in the help, the man page and the unknown-command
  // message.
  const std::vector<Command> commands = {AddAnalyzeCommand(program), AddQualityCommand(program),
                                         AddStatsCommand(program),   AddRenderCommand(program),
                                         AddSplitCommand(program),   AddSmoothCommand(program),
                                         AddBatchCommand(program),   AddSynthCommand(program),
                                         AddDemoCommand(program),    AddWatchCommand(program)};
  for (const Command& command : commands) command.app->group("Commands");

  try {
    program.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Requests for help and the version arrive here as well, with exit code 0. CLI11's various
    // nonzero codes all become the one usage status.
    const int status = program.exit(error);
    return status == 0 ? kExitSuccess : kExitUsage;
  }
  if (!manPagePath.empty()) {
    // The page is built from the options registered above, so it comes after all commands have
    // been added.
    WriteFileAtomically(manPagePath, ManPage(program, TARNEL_TOOL_VERSION));
    return kExitSuccess;
  }
  for (const Command& command : commands) {
    if (command.app->parsed()) return command.run();
  }
  // No command was named, which counts as bad usage, so the help goes to standard error and
  // standard output stays empty.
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
  } catch (const RunFailure& error) {
    WriteMessage(error.what());
    status = kExitInputFailed;
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler must stand before the general
    // one.
    WriteMessage("out of memory");
    status = kExitInputFailed;
  } catch (const std::exception& error) {
    WriteMessage(std::string("unexpected failure: ") + error.what());
    status = kExitInputFailed;
  }
  ReleaseDrawingCaches();
  // Buffered output may fail only when it is written out, so this check follows all the work. It
  // turns success into failure but leaves a failure status already set as it is.
  if (!FlushData()) {
    std::fputs("tarnel: standard output: write error\n", stderr);
    if (status == kExitSuccess) status = kExitInputFailed;
  }
  return status;
}
