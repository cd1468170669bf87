// SPDX-License-Identifier: MIT
#include "man_page.h"

#include <CLI/CLI.hpp>
#include <sstream>

namespace tarnel_tool {
namespace {

// Escapes text for roff: backslashes, and dots or quotes that open a line.
std::string Roff(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (char c : text) {
    // The zero-width \& stops roff from taking a line that opens with a dot or an apostrophe as a
    // request, which would make the line vanish from the page.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // A bare hyphen may be set as a typographic one; "\-" keeps options such as --size, written
      // \-\-size, fit for copying.
      out += "\\-";
    } else {
      out += c;
    }
    lineStart = c == '\n';
  }
  return out;
}

constexpr const char* kExitStatus =
    ".SH EXIT STATUS\n"
    ".TP\n0\nall inputs were read and measured, all outputs written\n"
    ".TP\n1\nan input could not be read or measured, or an output could not be written "
    "(in batch mode: at least one pair failed)\n"
    ".TP\n2\nbad usage: an unknown option, a missing argument, or a value that does not "
    "parse\n";

// Already roff, like kExitStatus, so both go to the page without passing through Roff, which would
// escape their requests.
constexpr const char* kFiles =
    ".SH FILES\n"
    "Frames are read by content, whatever their name: a file that starts with the PNG "
    "signature must be an 8\\-bit greyscale PNG; one that starts with P5 a binary PGM with "
    "maximum value 255; anything else must be a headerless raw frame of exactly width "
    "\\(mu height bytes (\\fB\\-\\-size\\fR, 1600x1200 by default).  Output files are "
    "written to a temporary file in the same folder and renamed when complete.\n";

}  // namespace

std::string ManPage(const CLI::App& program, const std::string& version) {
  std::ostringstream page;
  page << ".TH TARNEL 1 \"\" \"tarnel " << version << "\" \"User Commands\"\n";
  page << ".SH NAME\ntarnel \\- " << Roff(program.get_description()) << "\n";
  page << ".SH SYNOPSIS\n.B tarnel\n\\fICOMMAND\\fR [\\fIOPTIONS\\fR] [\\fIFILES\\fR]\n";
  // .nf keeps the line breaks and columns of the help text, and .fi returns to filled text. As
  // roff sees a request only at the start of a line, the help text has to end in a newline.
  page << ".SH DESCRIPTION\n.nf\n" << Roff(program.help("", CLI::AppFormatMode::Normal)) << ".fi\n";
  page << ".SH COMMANDS\n";
  for (const CLI::App* command : program.get_subcommands({})) {
    // Commands without a group are hidden from the help, so the page leaves them out as well.
    if (command->get_group().empty()) continue;
    page << ".SS " << command->get_name() << "\n.nf\n"
         << Roff(command->help("tarnel", CLI::AppFormatMode::Normal)) << ".fi\n";
  }
  page << kFiles << kExitStatus;
  page << ".SH SEE ALSO\nThe README of libtarnel lists every output field.\n";
  return page.str();
}

}  // namespace tarnel_tool
