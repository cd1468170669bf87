// SPDX-License-Identifier: MIT
#include "commands/help_format.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>
#include <vector>

namespace tarnel_tool {
namespace {

// Wrap and Entry both count characters against this width, so a character that takes several bytes
// uses up more of it than it shows.
constexpr std::size_t kHelpWidth = 80;
// Entry starts the description at this column, which leaves 80 - 26 = 54 characters for its text
// on each line.
constexpr std::size_t kOptionColumn = 26;

// Fills text into lines of at most width columns (longer words stand
// alone); lines after the first start with indent spaces.
std::string Wrap(const std::string& text, std::size_t firstWidth, std::size_t width,
                 std::size_t indent) {
  std::string out;
  std::string line;
  // The caller has already used part of the first line, so that line has its own limit. Later
  // lines lose the indent instead. Entry passes 54, 80 and 26, and 80 - 26 is 54 again, so the
  // text forms an even block. The indent must not exceed the width, because the subtraction is
  // unsigned.
  std::size_t lineWidth = firstWidth;
  std::istringstream words(text);
  std::string word;
  // Reading word by word folds runs of blanks and line breaks into one space, so any layout inside
  // a help text is lost here.
  while (words >> word) {
    // The 1 is the space before the word. The test for an empty line lets an overlong word through
    // without first writing a blank line.
    if (!line.empty() && line.size() + 1 + word.size() > lineWidth) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
      lineWidth = width - indent;
    }
    line += (line.empty() ? "" : " ") + word;
  }
  // The last line gets no line break; the callers add it.
  return out + line;
}

// The name of an option's value (N, FILE, X,Y); CLI11 appends each
// validator's description after a colon.
std::string ValueName(const CLI::Option& option) {
  // Cuts at the first colon: "FILE:PATH" gives "FILE". Without a colon, find returns npos and
  // substr keeps the whole name.
  const std::string name = option.get_type_name();
  return name.substr(0, name.find(':'));
}

// Help in 80 columns, with value names (N, FILE, X,Y) instead of C++ types
// and validator wording; required options say so in their text.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() {
    // get_label looks these up when the usage line and the headings are written; "SUBCOMMANDS"
    // keeps its own wording.
    label("SUBCOMMAND", "COMMAND");
    label("Positionals", "Arguments");
    column_width(kOptionColumn);
  }

  std::string make_option_opts(const CLI::Option* option) const override {
    // A flag has type size 0 and takes no value, and a positional is already shown by its own
    // name.
    if (option->get_positional() || option->get_type_size() == 0) return std::string();
    return " " + ValueName(*option);
  }

  std::string make_option_desc(const CLI::Option* option) const override {
    std::string text = option->get_description();
    // Positionals are left out because the usage line shows whether they may be omitted.
    if (option->get_required() && !option->get_positional()) text += " (required)";
    return text;
  }

  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    std::string names = CLI::Formatter::make_option_name(option, positional);
    // Puts a blank after each comma: "-o,--output" becomes "-o, --output". The search goes on at
    // at + 2, past the comma and the new blank, so the same comma is not found again.
    for (std::size_t at = names.find(','); at != std::string::npos; at = names.find(',', at + 2)) {
      names.insert(at + 1, " ");
    }
    return names;
  }

  std::string make_option(const CLI::Option* option, bool positional) const override {
    // Options and subcommands both go through Entry, which keeps their descriptions in one column.
    return Entry(make_option_name(option, positional) + make_option_opts(option),
                 make_option_desc(option));
  }

  // "Usage: tarnel COMMAND [OPTIONS] ARGUMENTS", the same with every CLI11
  // (2.6 leaves out the label when given the program's name).
  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string out = get_label("Usage") + ":" + (name.empty() ? "" : " ") + name;
    if (!app->get_options([](const CLI::Option* option) { return option->nonpositional(); })
             .empty()) {
      out += " [" + get_label("OPTIONS") + "]";
    }
    for (const CLI::Option* positional :
         app->get_options([](const CLI::Option* option) { return option->get_positional(); })) {
      out += " " + make_option_usage(positional);
    }
    // CLI11 keeps option groups as subcommands without a name, so those, and disabled ones, must
    // not make the usage line promise a command.
    const bool commands = !app->get_subcommands([](const CLI::App* command) {
                                 return !command->get_disabled() && !command->get_name().empty();
                               }).empty();
    if (commands) {
      // With require_subcommand(0, 1), as the program sets it, the minimum is 0 and the maximum
      // below 2, so the line ends in "[COMMAND]".
      const bool optional = app->get_require_subcommand_min() == 0;
      const bool one = app->get_require_subcommand_max() < 2 || app->get_require_subcommand_min() > 1;
      out += std::string(" ") + (optional ? "[" : "") + get_label(one ? "SUBCOMMAND" : "SUBCOMMANDS") +
             (optional ? "]" : "");
    }
    return out + "\n";
  }

  std::string make_subcommand(const CLI::App* command) const override {
    return Entry(command->get_name(), command->get_description());
  }

  // CLI11's own, without a blank line for the hidden group.
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    if (mode == CLI::AppFormatMode::Sub) return Expanded(app, mode);
    std::string out = make_description(app) + make_usage(app, name) + make_positionals(app);
    for (const std::string& group : app->get_groups()) {
      // Options with an empty group are hidden ones; --write-man-page is kept out of the help this
      // way.
      if (group.empty()) continue;
      const std::vector<const CLI::Option*> options =
          app->get_options([&](const CLI::Option* option) {
            return option->get_group() == group && option->nonpositional();
          });
      if (!options.empty()) out += make_group(group, false, options);
    }
    return out + make_subcommands(app, mode) + "\n" + make_footer(app);
  }

  std::string make_description(const CLI::App* app) const override {
    const std::string& text = app->get_description();
    return text.empty() ? text : Wrap(text, kHelpWidth, kHelpWidth, 0) + "\n";
  }

  std::string make_footer(const CLI::App* app) const override {
    const std::string& text = app->get_footer();
    return text.empty() ? text : Wrap(text, kHelpWidth, kHelpWidth, 0) + "\n";
  }

 private:
  // CLI11 2.6 passes the format mode on to a subcommand's expanded help.
  std::string Expanded(const CLI::App* app, CLI::AppFormatMode mode) const {
#if CLI11_VERSION_MAJOR > 2 || (CLI11_VERSION_MAJOR == 2 && CLI11_VERSION_MINOR >= 6)
    return make_expanded(app, mode);
#else
    // Marks the parameter as used, since the older make_expanded takes no mode.
    static_cast<void>(mode);
    return make_expanded(app);
#endif
  }

  static std::string Entry(const std::string& left, const std::string& text) {
    std::string out = "  " + left;
    // At least one blank must part the two columns. A left part of 25 characters, with its two
    // leading blanks, still fits; from 26 on, the description starts on the next line.
    if (out.size() + 1 > kOptionColumn) {
      out += "\n" + std::string(kOptionColumn, ' ');
    } else {
      out += std::string(kOptionColumn - out.size(), ' ');
    }
    return out + Wrap(text, kHelpWidth - kOptionColumn, kHelpWidth, kOptionColumn) + "\n";
  }
};

// The distance between two words in single-letter edits, for "did you mean".
std::size_t EditDistance(const std::string& a, const std::string& b) {
  // One row of the edit table is enough: after round i, row[j] is the cost of turning the first i
  // letters of a into the first j letters of b.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Keeps the previous round's value for j - 1, which the loop overwrites before the replacement
    // case needs it.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      // The three cases are a letter dropped, added or replaced, at one edit each. Two swapped
      // neighbours therefore cost 2, as in "abtch" for "batch".
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string UnknownCommandMessage(const CLI::App& program, const std::string& word) {
  std::string names;
  std::string closest;
  // The empty filter makes CLI11 return all subcommands, in the order they were added; the call
  // without an argument returns the parsed ones.
  for (const CLI::App* command : program.get_subcommands({})) {
    if (command->get_group().empty()) continue;
    names += (names.empty() ? "" : ", ") + command->get_name();
    // The first command within two edits is kept, in the order of the list: "anlyze" is one edit
    // from "analyze".
    if (closest.empty() && EditDistance(word, command->get_name()) <= 2) {
      closest = command->get_name();
    }
  }
  std::string message = "unknown command '" + word + "'";
  if (!closest.empty()) message += " (did you mean '" + closest + "'?)";
  return message + "; commands: " + names;
}

// An option of the command given more often than it may be.
const CLI::Option* RepeatedOption(const CLI::App& command) {
  for (const CLI::Option* option : command.get_options()) {
    // Options with another policy may be repeated, so a count above one is no error for them.
    if (option->count() > 1 && option->get_multi_option_policy() == CLI::MultiOptionPolicy::Throw) {
      return option;
    }
  }
  return nullptr;
}

// The option whose name opens a CLI11 message ("--roi: 1 required ...").
const CLI::Option* OptionNamed(const CLI::App& command, const std::string& message) {
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames()) {
      // rfind from position 0 tests the start of the message only. The colon ends the name, so an
      // option "min" does not match a message that opens with "--min-fiq:".
      if (message.rfind("--" + name + ":", 0) == 0) return option;
    }
  }
  return nullptr;
}

std::string LongName(const CLI::Option& option) {
  const std::vector<std::string>& names = option.get_lnames();
  // An option that has just a short name falls back to the name CLI11 gives it.
  return names.empty() ? option.get_name() : "--" + names.front();
}

std::string TimesText(std::size_t count) {
  return count == 2 ? "twice" : std::to_string(count) + " times";
}

}  // namespace

std::shared_ptr<CLI::Formatter> MakeHelpFormatter() { return std::make_shared<HelpFormatter>(); }

// Starts from CLI11's own text and rewords the kinds of error handled below; what matches none of
// them keeps that text. The result ends in a line break and points to the help of the command that
// was parsed, or to the program's: "tarnel: --size given twice (see tarnel stats --help)".
std::string UsageMessage(const CLI::App& program, const CLI::Error& error) {
  const std::vector<CLI::App*> parsed = program.get_subcommands();
  const CLI::App* command = parsed.empty() ? nullptr : parsed.front();
  const std::string who = command == nullptr ? "tarnel" : "tarnel " + command->get_name();
  std::string message = error.what();
  // The argument true also collects what the subcommands left over, so a stray word after a
  // command is found too.
  const std::vector<std::string> extras = program.remaining(true);
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && !extras.empty()) {
    const std::string& first = extras.front();
    // A lone "-" stands for standard input, so it counts as an argument and not as an option.
    const bool option = first.size() > 1 && first[0] == '-';
    if (command == nullptr && !option) {
      message = UnknownCommandMessage(program, first);
    } else if (option) {
      message = "unknown option '" + first + "'";
      if (command == nullptr) message += "; options follow the command: tarnel COMMAND [OPTIONS]";
    } else {
      message = "unexpected argument '" + first + "'";
    }
  } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    const CLI::App& where = command != nullptr ? *command : program;
    // CLI11 throws the same error type for a repeated option and for one without its value. The
    // count identifies the first case; the second is recognised by the name that opens the
    // message.
    if (const CLI::Option* repeated = RepeatedOption(where)) {
      message = LongName(*repeated) + " given " + TimesText(repeated->count());
    } else if (const CLI::Option* empty = OptionNamed(where, message)) {
      message = LongName(*empty) + " needs a value (" + ValueName(*empty) + ")";
    }
  } else if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && command != nullptr) {
    for (const CLI::Option* option : command->get_options()) {
      // Reports the first required option, in the order they were added, that received nothing.
      if (!option->get_required() || option->count() != 0) continue;
      message = option->get_positional() ? "the " + option->get_name() + " argument is missing"
                                         : LongName(*option) + " is required";
      break;
    }
  }
  return "tarnel: " + message + " (see " + who + " --help)\n";
}

}  // namespace tarnel_tool
