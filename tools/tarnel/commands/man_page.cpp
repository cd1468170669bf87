// SPDX-License-Identifier: MIT
#include "commands/man_page.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "batch/batch_row.h"
#include "commands/constant_text.h"
#include "batch/batch_summary.h"
#include "measure/pair_analysis.h"
#include "report/report_fields.h"

namespace tarnel_tool {
namespace {

// Escapes text for roff.  A dash that opens a word (an option, "-" for
// standard input, a negative number) is a minus sign, one inside a word a
// hyphen; a line may not open with a dot or a quote.  Sentences end their
// line, as roff expects.
std::string Roff(const std::string& text) {
  std::string out;
  // Starting as if after a line break makes the first character count as the start of a line and
  // of a word.
  char previous = '\n';
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    // Only a full stop followed by two or more blanks ends a sentence: "a.  B" becomes two lines,
    // while "a. B" stays on one. Help texts must therefore put two blanks between sentences.
    if (c == ' ' && previous == '.' && k + 1 < text.size() && text[k + 1] == ' ') {
      while (k + 1 < text.size() && text[k + 1] == ' ') ++k;
      out += '\n';
      previous = '\n';
      continue;
    }
    // roff reads a dot or quote at the start of a line as a request; the zero-width \& in front
    // makes it plain text.
    if (previous == '\n' && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') {
      // A plain backslash would start a roff escape; \e prints one.
      out += "\\e";
    } else if (c == '-' && !std::isalnum(static_cast<unsigned char>(previous))) {
      // In "--min-fiq" the first two dashes follow no letter or digit and become minus signs,
      // while the third follows "n" and stays a hyphen. The cast is needed because isalnum is
      // undefined for negative char values.
      out += "\\-";
    } else {
      out += c;
    }
    // Remembers the character as read, not its escaped form, since the tests above look at the
    // source text.
    previous = c;
  }
  return out;
}

// Takes plain text and escapes it here; text that has already been through Roff would have its
// backslashes escaped twice.
std::string Bold(const std::string& text) { return "\\fB" + Roff(text) + "\\fR"; }
std::string Italic(const std::string& text) { return "\\fI" + Roff(text) + "\\fR"; }

// The names of first that are not in second, in first's order.
std::vector<std::string> Without(const std::vector<std::string>& first,
                                 const std::vector<std::string>& second) {
  // The set serves the lookup alone; the result keeps the order of first, and also its duplicates.
  const std::set<std::string> drop(second.begin(), second.end());
  std::vector<std::string> names;
  for (const std::string& name : first) {
    if (drop.count(name) == 0) names.push_back(name);
  }
  return names;
}

std::vector<std::string> Concat(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// "a, b, c." in bold, one name a line so that roff fills them.
std::string FieldList(const std::vector<std::string>& names, const char* end = ".") {
  std::string out;
  for (std::size_t k = 0; k < names.size(); ++k) {
    // Two names a and b give "a," and "b." on separate lines. A caller whose sentence goes on
    // passes "," as the end. An empty list yields nothing, not even the end mark.
    out += Bold(names[k]) + (k + 1 < names.size() ? "," : end) + "\n";
  }
  return out;
}

// The fields every report takes from the library's measurements, from the
// records themselves, so that this list cannot drift from the output.
struct FieldSets {
  std::vector<std::string> analyze;
  std::vector<std::string> quality;
  std::vector<std::string> stats;
  // The fields a batch row has beyond those of analyze.
  std::vector<std::string> batchOnly;
  std::vector<std::string> summary;
  std::string summarySetsField;  // the list of per-set objects
  std::vector<std::string> summarySet;
};

// Builds each record from empty measurements and keeps just the names. A field added to a record
// thus reaches the man page without a change here, as long as the empty measurements bring it out.
FieldSets ReportFields() {
  FieldSets sets;
  PairMeasurements shape;
  // Set before the first record is built, as both the analyze and the quality record are made from
  // shape.
  shape.probeQuality.windows = WindowScores{};
  sets.analyze = AnalyzeRecord(PairFiles{}, shape).Names();
  sets.quality = QualityRecord(shape.probeQuality).Names();
  sets.stats = StatisticsRecord(RegionStatistics{}).Names();
  // Needs sets.analyze, so the analyze record must be read first.
  sets.batchOnly = Without(BatchRowRecord(BatchResult{}, false).Names(), sets.analyze);
  const OrderedJson summary = BatchSummary(false, LibraryThresholdSets()).Json();
  for (const auto& item : summary.items()) {
    sets.summary.push_back(item.key());
    // Finds the per-set list by its shape: a non-empty array whose first element is an object.
    // That element's keys become the per-set fields, so the summary must hold at least one
    // threshold set. The test for an empty array has to come before the access to element 0.
    if (item.value().is_array() && !item.value().empty() && item.value()[0].is_object()) {
      sets.summarySetsField = item.key();
      for (const auto& member : item.value()[0].items()) sets.summarySet.push_back(member.key());
    }
  }
  return sets;
}

// Gives the short names, then the long ones, then the value's name in italics, as in "-o, --output
// FILE". The parts already carry roff markup, so the result must not pass through Roff again.
std::string OptionTag(const CLI::Option& option) {
  std::string tag;
  for (const std::string& name : option.get_snames())
    tag += (tag.empty() ? "" : ", ") + Bold("-" + name);
  for (const std::string& name : option.get_lnames()) {
    tag += (tag.empty() ? "" : ", ") + Bold("--" + name);
  }
  // Flags have type size 0 and show no value.
  if (option.get_type_size() != 0) {
    // Drops the validator wording that CLI11 appends after a colon, as the help does.
    const std::string value = option.get_type_name();
    tag += " " + Italic(value.substr(0, value.find(':')));
  }
  return tag;
}

std::string OptionText(const CLI::Option& option) {
  std::string text = option.get_description();
  // The same suffix as in the help, so that both describe an option alike.
  if (option.get_required() && !option.get_positional()) text += " (required)";
  return Roff(text);
}

// An option is common when several commands share it with the same text;
// the page describes it once, under OPTIONS.
std::string OptionKey(const CLI::Option& option) {
  // The description is part of the key, so a command that passes its own help text for a shared
  // option gets a separate entry under that command. The line break keeps name and description
  // from running together.
  return option.get_name() + "\n" + option.get_description();
}

std::vector<const CLI::App*> Commands(const CLI::App& program) {
  std::vector<const CLI::App*> commands;
  for (const CLI::App* command : program.get_subcommands({})) {
    // An empty group marks a hidden command, which the page leaves out.
    if (!command->get_group().empty()) commands.push_back(command);
  }
  return commands;
}

std::vector<const CLI::Option*> OptionsOf(const CLI::App& command) {
  return command.get_options([](const CLI::Option* option) {
    // Positionals and hidden options are left out, so neither has a count in the uses map. The
    // --help flag does pass, which is how it comes to be listed under OPTIONS.
    return option->nonpositional() && !option->get_group().empty();
  });
}

void WriteSynopsis(std::ostringstream& page, const CLI::App& program) {
  page << ".SH SYNOPSIS\n";
  for (const CLI::App* command : Commands(program)) {
    // The .B request makes the rest of its line bold, so the options start on a new line; the .br
    // below then ends the entry, which keeps one command to a line.
    page << ".B tarnel " << command->get_name() << "\n[" << Italic("options") << "]";
    for (const CLI::Option* positional :
         command->get_options([](const CLI::Option* option) { return option->get_positional(); })) {
      page << " " << Italic(positional->get_name());
    }
    page << "\n.br\n";
  }
  page << ".B tarnel\n[" << Italic("command") << "] " << Bold("--help") << "\n.br\n"
       << ".B tarnel " << Roff("--version") << "\n";
}

// Describes each command with the options particular to it and merely names the shared ones, which
// WriteCommonOptions explains. The uses map must have been filled from the same program.
void WriteCommands(std::ostringstream& page, const CLI::App& program,
                   const std::map<std::string, int>& uses) {
  page << ".SH COMMANDS\n";
  for (const CLI::App* command : Commands(program)) {
    // The full stop after the description is added here, so the descriptions themselves go without
    // one.
    page << ".SS " << command->get_name() << "\n"
         << Roff(command->get_description()) << ".\n.PP\n"
         << Roff(command->get_footer()) << "\n";
    std::vector<std::string> common;
    for (const CLI::Option* option : command->get_options()) {
      // Hidden options have no entry in uses, so they must be skipped before the lookup below,
      // where at() would throw. Leaving out the help flag keeps it from being repeated under every
      // command.
      if (option->get_group().empty() || option == command->get_help_ptr()) continue;
      // Positionals are not counted in uses either, so this test must come before at().
      if (!option->get_positional() && uses.at(OptionKey(*option)) > 1) {
        common.push_back(option->get_lnames().empty() ? option->get_name()
                                                      : "--" + option->get_lnames().front());
        continue;
      }
      page << ".TP\n"
           << (option->get_positional() ? Italic(option->get_name()) : OptionTag(*option)) << "\n"
           << OptionText(*option) << "\n";
    }
    if (!common.empty()) {
      page << ".PP\nAlso ";
      for (std::size_t k = 0; k < common.size(); ++k) {
        page << Bold(common[k])
             << (k + 2 < common.size()   ? ", "
                 : k + 1 < common.size() ? " and "
                                         : "");
      }
      // The .BR request alternates bold and roman, so OPTIONS is bold and the closing bracket and
      // full stop are not. It has to start a line of its own.
      page << " (see\n.BR OPTIONS ).\n";
    }
  }
}

void WriteCommonOptions(std::ostringstream& page, const CLI::App& program,
                        const std::map<std::string, int>& uses) {
  page << ".SH OPTIONS\nOptions that several commands take:\n";
  // Keys already described. A shared option is written where the first command that has it comes
  // up, and skipped at the later ones.
  std::set<std::string> written;
  for (const CLI::App* command : Commands(program)) {
    for (const CLI::Option* option : OptionsOf(*command)) {
      const std::string key = OptionKey(*option);
      // The count is tested first, so options of a single command never enter the set; insert
      // reports false for a key seen before.
      if (uses.at(key) < 2 || !written.insert(key).second) continue;
      std::string users;
      // Goes through all the commands again to name those that share the option, in the order of
      // the page, as in "analyze, batch".
      for (const CLI::App* other : Commands(program)) {
        for (const CLI::Option* same : OptionsOf(*other)) {
          if (OptionKey(*same) == key) users += (users.empty() ? "" : ", ") + other->get_name();
        }
      }
      // The count equals the number of commands when each of them has the option once; the list of
      // names is then replaced by two words.
      if (uses.at(key) == static_cast<int>(Commands(program).size())) users = "every command";
      page << ".TP\n"
           << OptionTag(*option) << "\n"
           << OptionText(*option) << " (" << users << ").\n";
    }
  }
  // This flag belongs to the program and not to a subcommand, so the loops above do not reach it
  // and its text is written by hand.
  page << ".TP\n"
       << Bold("--version") << "\n"
       << "Print the tool's and the libraries' versions (without a command).\n";
}

// Takes the names for analyze, batch, quality and stats from the records through ReportFields. The
// other lists are spelt out here, so a change to the fields of those commands must be repeated in
// this function.
void WriteFields(std::ostringstream& page) {
  const FieldSets fields = ReportFields();
  // These precede the measured fields in the lists for quality and stats and are not part of the
  // records ReportFields reads.
  const std::vector<std::string> frame = {"frame", "frame_width", "frame_height"};
  page << ".SH FIELDS\n"
          "With "
       << Bold("--format json") << ", " << Bold("jsonl") << " or " << Bold("csv")
       << " every command reports the fields below, under these names, in this order.\n"
          "In JSON a NaN or infinity is null, in CSV and text nan or inf; lists are JSON "
          "arrays and, in CSV, joined by semicolons.\n"
          "With "
       << Bold("--timing") << " each step adds " << Bold("time_") << Italic("step") << Bold("_ms")
       << ".\n";
  page << ".TP\n.B analyze\n"
          "The file names, the threshold set, the verdict ("
       << Bold("verdict_code") << " in decimal, " << Bold("accepted")
       << " true for code 0xFFFFFFFF, both tests passed), the ratios each test compares with "
          "their limits, the measurements of the upper, middle and lower regions, their "
          "placement, and the probe's quality scores:\n"
       << FieldList(fields.analyze) << "With " << Bold("--picture") << ": " << Bold("picture")
       << ".\n";
  // The summary's list ends in a comma instead of a full stop because the sentence continues with
  // "where" and the name of the per-set list.
  page << ".TP\n.B batch\n"
          "Each row holds the fields of analyze (null in a failed row) and\n"
       << FieldList(fields.batchOnly) << "The summary (" << Bold("--summary") << ", the "
       << Bold("summary") << " of the JSON document) holds\n"
       << FieldList(fields.summary, ",") << "where " << Bold(fields.summarySetsField)
       << " holds for each threshold set\n"
       << FieldList(fields.summarySet)
       << "APCER is fake pairs accepted over fake pairs, BPCER live pairs rejected over live "
          "pairs; failed and unlabelled pairs take no part.\n";
  page << ".TP\n.B watch\n"
          "Each row holds the fields of a batch row, then when the pair's last frame arrived "
          "(UTC) and the milliseconds from then to its row:\n"
       << FieldList({"arrived", "latency_ms"}) << "Its summary is batch's with " << Bold("dropped")
       << ", the pairs dropped because the measuring fell behind.\n";
  page << ".TP\n.B quality\n" << FieldList(Concat(frame, fields.quality));
  page << ".TP\n.B stats\n"
          "The region as given ("
       << Bold("roi_")
       << "*), which the histogram statistics use, "
          "and its even form ("
       << Bold("block_roi_")
       << "*: each value rounded down to even), which the raw-block statistics and the "
          "per-row-pair curves use:\n"
       << FieldList(Concat(frame, fields.stats));
  // The names are literals, so the order in this list has to be kept in step with the order the
  // command reports.
  page << ".TP\n.B split\n"
          "The region the planes came from (the even form of the one given), the planes' size "
          "and their files:\n"
       << FieldList({"frame", "roi_x", "roi_y", "roi_width", "roi_height", "plane_width",
                     "plane_height", "red_plane", "green_red_row_plane", "green_blue_row_plane",
                     "blue_plane"});
  // In the dataset list, the entry with <species> stands for one field per species and is not a
  // literal name.
  page << ".TP\n.B synth\n"
       << FieldList({"kind", "species", "seed", "typical", "reference", "probe"}) << "With "
       << Bold("--dataset") << ":\n"
       << FieldList({"folder", "seed", "pairs", "live_pairs", "fake_pairs", "fake_pairs_<species>",
                     "bytes"});
  page << ".TP\n.B demo\nFor each pair the fields of analyze and\n"
       << FieldList({"pair", "picture", "verdict_as_expected"});
  // .BR sets its arguments in turn: render in bold, the quoted comma and blank in roman, smooth in
  // bold.
  page << ".TP\n.BR render \", \" smooth\n"
          "Nothing but the step times, with "
       << Bold("--timing") << ".\n";
}

// Goes into the page as it stands, without Roff, so dashes and backslashes must be escaped by hand
// here and each request must open a line. The sequence \(mu prints a multiplication sign.
constexpr const char* kDescription =
    ".SH DESCRIPTION\n"
    ".B tarnel\n"
    "measures frames of an optical fingerprint sensor (raw " TARNEL_TOOL_TEXT(TARNEL_FRAME_WIDTH)
    "\\(mu" TARNEL_TOOL_TEXT(TARNEL_FRAME_HEIGHT) " 8\\-bit Bayer "
    "frames) with libtarnel and libortova, as any other caller of the libraries would: "
    "the fake\\-finger verdict of a reference and probe pair, finger image quality scores, "
    "histogram and raw\\-block statistics, annotated pictures, the raw Bayer utilities, and "
    "error rates over folders or manifests of pairs.\n"
    "Everything it reports comes from the libraries.\n"
    ".PP\n"
    "Frames are recognised by their content, not their name (see\n"
    ".BR FILES ).\n"
    "The anti\\-fake pass takes " TARNEL_TOOL_TEXT(TARNEL_FRAME_WIDTH) "\\(mu" TARNEL_TOOL_TEXT(
        TARNEL_FRAME_HEIGHT) " frames only; the other commands take any size.\n"
    "The finger centre defaults to " TARNEL_TOOL_TEXT(TARNEL_DEFAULT_CENTRE_X) "," TARNEL_TOOL_TEXT(
        TARNEL_DEFAULT_CENTRE_Y) "; the library replaces a coordinate outside " TARNEL_TOOL_TEXT(
        TARNEL_CENTRE_MIN) "..." TARNEL_TOOL_TEXT(TARNEL_CENTRE_MAX) " by its default, and the "
    "program says so on standard error.\n"
    ".PP\n"
    "Data go to standard output, messages to standard error, one line for each failure, "
    "naming the file and the problem.\n"
    "A picture or frame written to standard output (\\fB\\-\\fR) stays alone there: "
    "\\fBanalyze\\fR's report and the \\fB\\-\\-timing\\fR times then go to standard error.\n"
    "The default output is readable text; \\fB\\-\\-format json\\fR (one object, or an array "
    "or a rows and summary document for several), \\fBjsonl\\fR (one object a line) and "
    "\\fBcsv\\fR (a header line, then one row per result) carry the same fields (see\n"
    ".BR FIELDS ).\n"
    "Floats are written in the shortest form that reads back as the same single\\-precision "
    "value.\n"
    "The program never prompts.\n";

// Also finished roff. The three meanings must agree with the statuses main returns, since nothing
// derives one from the other.
constexpr const char* kExitStatus =
    ".SH EXIT STATUS\n"
    ".TP\n.B 0\nAll inputs were read and measured, all outputs written.\n"
    ".TP\n.B 1\nAn input could not be read or measured, or an output could not be written "
    "(in batch mode: at least one pair failed).\n"
    ".TP\n.B 2\nBad usage: an unknown command or option, a missing argument, an option given "
    "twice, or a value that does not parse or does not fit.\n";

struct Example {
  // Written unescaped, so it may contain roff such as \(mu, but a plain backslash or a leading dot
  // would be taken as markup.
  const char* what;
  // Plain shell text that WriteExamples escapes; it must not contain roff of its own.
  const char* command;
};

// A command may span lines. The backslash before a line break is the shell's continuation and
// reaches the page as \e, so it is still there for a reader who copies the example.
constexpr Example kExamples[] = {
    {"Write a synthetic live pair and analyse it:",
     "tarnel synth --kind live --seed 7 -o s7\n"
     "tarnel analyze s7-reference.raw s7-probe.raw"},
    {"The same, as JSON, with a picture of the probe:",
     "tarnel analyze s7-reference.raw s7-probe.raw \\\n    --format json --picture s7.png"},
    {"Measure the pairs of a manifest on every core, rows as CSV, the rates as JSON:",
     "tarnel batch pairs.csv --jobs 0 --format csv \\\n    --summary rates.json > rows.csv"},
    {"Measure each pair as the capture software writes it into a folder, then at Ctrl-C "
     "the rates:",
     "tarnel watch captures/ --label live --summary rates.json"},
    {"Statistics of a 200\\(mu200 region:", "tarnel stats frame.raw --roi 600,400,200,200"},
    {"The four mosaic planes of a PGM frame, as PNG files planes-red.png and so on:",
     "tarnel split frame.pgm -o planes --to png"},
    {"Keep only green in a frame:", "tarnel smooth frame.raw --colour green -o green.raw"},
};

void WriteExamples(std::ostringstream& page) {
  page << ".SH EXAMPLES\n";
  for (const Example& example : kExamples) {
    // .nf turns off filling, so the command's own line breaks and indents survive, and .RS indents
    // the block. Both must be undone after each example, or the following text would stay unfilled
    // and move further right.
    page << ".PP\n"
         << example.what << "\n.PP\n.RS\n.nf\n"
         << Roff(example.command) << "\n.fi\n.RE\n";
  }
}

// Finished roff like the description, written without escaping. A word that needs a request, such
// as demo, sits on a line of its own within the sentence.
constexpr const char* kFiles =
    ".SH FILES\n"
    ".TP\n.I frames\n"
    "Recognised by their content: a well\\-formed 8\\-bit greyscale PNG (starting with the "
    "PNG signature) or binary PGM with maximum value 255 (starting with P5) is read as such; "
    "anything else must be a headerless raw frame of exactly width \\(mu height bytes "
    "(\\fB\\-\\-size\\fR, " TARNEL_TOOL_FRAME_SIZE_TEXT " by default).\n"
    "A file of exactly that size that is not a well\\-formed PNG or PGM is a raw frame, even "
    "when its first bytes read P5 or the PNG signature.\n"
    "\\fB\\-\\-input\\-format\\fR forces one format.\n"
    ".TP\n.I manifests\n"
    "CSV rows of reference,probe[,label] (label live, fake or fake:\\fISPECIES\\fR), with an "
    "optional header line and # comments; relative paths are taken from the manifest's "
    "folder.\n"
    ".TP\n.I outputs\n"
    "Output files are written to a temporary file in the same folder and renamed when "
    "complete, so a failure never leaves half a file behind.\n"
    ".TP\n.I $TMPDIR\n"
    "Where\n.B demo\nwrites its frames and pictures without \\fB\\-\\-output\\-dir\\fR "
    "(/tmp when unset).\n";

}  // namespace

// Builds the page from the registered commands and the fixed texts and returns it as one string;
// writing the file is left to the caller. All commands must have been added to program beforehand,
// or they are missing from every section.
std::string ManPage(const CLI::App& program, const std::string& version) {
  std::map<std::string, int> uses;
  for (const CLI::App* command : Commands(program)) {
    // The counts must be complete before any section is written, because whether an option is
    // shared depends on all commands. One with the same name and text in three commands counts 3
    // and goes under OPTIONS; one that counts 1 stays with its command.
    for (const CLI::Option* option : OptionsOf(*command)) ++uses[OptionKey(*option)];
  }
  std::ostringstream page;
  // The page is kept in the source tree too (tools/tarnel.1), under the
  // project's licence.
  page << ".\\\" SPDX-License-Identifier: MIT\n"
       << ".\\\" Written by tarnel --write-man-page from its help texts.\n";
  page << ".TH TARNEL 1 \"\" \"tarnel " << version << "\" \"User Commands\"\n";
  // Field and option names must not be hyphenated, and their lists read
  // better unjustified.
  page << ".nh\n.ad l\n";
  // Tools that index man pages expect the form "name \- description" on this line, so the escaped
  // dash is written outside the call to Roff.
  page << ".SH NAME\ntarnel \\- " << Roff(program.get_description()) << "\n";
  // From here on, the calls follow the order of the sections on the page.
  WriteSynopsis(page, program);
  page << kDescription;
  WriteCommands(page, program, uses);
  WriteCommonOptions(page, program, uses);
  WriteFields(page);
  page << kExitStatus;
  WriteExamples(page);
  page << kFiles;
  page << ".SH SEE ALSO\nThe libtarnel manual, in the docs folder of its sources: the program's "
          "guide (tool.md) and this page as its reference (tool-reference.md).\n"
          "The contract of each library function is its comment in\n.IR tarnel.h .\n";
  return page.str();
}

}  // namespace tarnel_tool
