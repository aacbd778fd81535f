/*
 * Builds the help page and the version line. PrintHelp writes the page from top to bottom, mixing
 * fixed lines with parts made from the option table and the table of formats, so an option or
 * format added there shows up without a change here. OptionLine and FormatLine lay out one table
 * row each around a shared column, PrintParagraph wraps the introduction, and sentences or
 * examples about optional formats appear only when a lookup by name finds the format.
 */
#include "app/help_text.h"

#include <string>

#include "app/command_line.h"
#include "app/option_table.h"
#include "morvane/formats.h"
#include "morvane/version.h"
#include "platform/console.h"

namespace morvane::cli {

namespace console = detail::console;


using console::PrintLine;
using console::Stream;

namespace {

// Zero-based column at which the explanations of both options and formats start. The longest
// option forms, such as \"      --orientation ORDER\", take 25 characters, which leaves exactly
// the two blanks that OptionLine asks for.
constexpr std::size_t kOptionColumn = 27;

std::string OptionLine(const OptionSpec& spec) {
  // Both beginnings are six characters wide, so the long names line up with or without a short
  // letter.
  std::string line = spec.shortName != '\0' ? std::string("  -") + spec.shortName + ", " : std::string("      ");
  line += "--";
  line += spec.longName;
  if (!spec.argument.empty()) line += " " + std::string(spec.argument);
  // Pads to the column but keeps at least two blanks: \"  -t, --to FORMAT\" grows from 17
  // characters to 27, while a form of 30 would grow to 32 and push its help to the right instead
  // of being cut.
  line.resize(std::max(line.size() + 2, kOptionColumn), ' ');
  return line + std::string(spec.help);
}

std::string FormatLine(const morvane::FormatInfo& format) {
  std::string line = "  " + std::string(format.name);
  // Here resize sets an exact width, so it cuts as well as pads: after the two leading blanks a
  // name has room for six characters. \"  mlab\" gets two more blanks before its switch.
  line.resize(8, ' ');
  line += format.formatSwitch.empty() ? std::string() : std::string(format.formatSwitch);
  // A format without a switch leaves this stretch blank, and its description still starts in the
  // common column.
  line.resize(kOptionColumn, ' ');
  return line + std::string(format.description) + ", ." + std::string(format.extension);
}

// The widest line PrintParagraph fills; the option and format lines are not wrapped to it.
constexpr std::size_t kHelpColumns = 80;

// A paragraph filled line by line, as many words as each line of the help holds.
void PrintParagraph(std::string_view text) {
  std::string line;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    // When no blank is left, find gives npos and substr takes the whole rest as the last word.
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    // The 1 is the blank before the word: a line of 74 characters still takes a word of 5, making
    // 80, but not one of 6. An empty line takes a word of any length, so an overlong word is
    // printed whole and the loop still moves on.
    if (!line.empty() && line.size() + 1 + word.size() > kHelpColumns) {
      PrintLine(Stream::output, {line});
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  // The loop prints a line only when the next word does not fit, so the last one is still waiting
  // here.
  if (!line.empty()) PrintLine(Stream::output, {line});
}

// What the formats of this build convert to: a build without MAT files or pictures does not offer them.
std::string WhatItConvertsTo() {
  const std::string arrays = FindFormatByName("mat") != nullptr ? "arrays for numpy and MATLAB" : "arrays for numpy";
  std::string text = "Converts oscilloscope waveform files (.wfm) to text for spreadsheets and mathematics packages, ";
  // The opening text ends in a comma and a blank so that either ending can follow: with pictures
  // the arrays are the middle item of the list, without them the last, which moves the \"or\".
  if (FindFormatByName("png") != nullptr) {
    return text + "to " + arrays + ", or to pictures (PNG, SVG) of the trace or of the database's hits.";
  }
  return text + "or to " + arrays + ".";
}

void PrintExampleOf(std::string_view formatName, std::string_view line) {
  // Keeps the examples to commands that this build can carry out.
  if (FindFormatByName(formatName) != nullptr) PrintLine(Stream::output, {line});
}

}  // namespace

// Writes to the output stream, unlike PrintUsage, whose text goes to the error stream.
void PrintHelp() {
  PrintLine(Stream::output, {"Usage: morvane [OPTIONS] INPUT ", SwitchList("|"), " [OUTPUT]"});
  PrintLine(Stream::output, {"       morvane -t ", FormatNameList("|", "|"), " [OPTIONS] INPUT..."});
  PrintLine(Stream::output, {"       morvane --info [--json] INPUT..."});
  PrintLine(Stream::output, {""});
  PrintParagraph(WhatItConvertsTo() +
                 " The first form converts one file, its first frame only, into OUTPUT or a name derived from INPUT."
                 " The second converts every input, every frame, each into the input's name with the format's"
                 " extension; - reads the standard input, whose output goes to the standard output unless -o names"
                 " one. Options may come anywhere; -- ends them.");
  PrintLine(Stream::output, {""});
  PrintLine(Stream::output, {"Options:"});
  // The options appear in the order of the table's rows, not of their ids.
  for (const OptionSpec& spec : kOptions) PrintLine(Stream::output, {OptionLine(spec)});
  PrintLine(Stream::output, {""});
  PrintLine(Stream::output, {"Formats (-t FORMAT, and the first form's switch):"});
  // These rows keep the order of the table of formats, while the -t list in the second usage line
  // is sorted by code.
  for (const morvane::FormatInfo& format : morvane::Formats()) PrintLine(Stream::output, {FormatLine(format)});
  PrintLine(Stream::output, {""});
  PrintLine(Stream::output, {"A range that ends beyond the record is clipped to it, with a warning; one that starts"});
  PrintLine(Stream::output, {"beyond it fails the conversion of that file."});
  PrintLine(Stream::output, {""});
  PrintLine(Stream::output, {"Examples:"});
  PrintLine(Stream::output, {"  morvane scope.wfm /CSV                       # writes scope.csv"});
  PrintLine(Stream::output, {"  morvane --frames all scope.wfm /MLAB all.dat # every frame, one value a line"});
  PrintLine(Stream::output, {"  morvane -t csv scope.wfm                     # writes scope.csv, every frame"});
  PrintLine(Stream::output, {"  morvane -t mlab --nan nan -o - scope.wfm | head"});
  PrintLine(Stream::output, {"  morvane -t txt -j 4 -d out *.wfm             # four files at a time into out/"});
  PrintLine(Stream::output, {"  morvane -t csv --points 200:300 --orientation rows-down db.wfm"});
  PrintLine(Stream::output, {"  morvane -t csv --time -1ms:2ms --every 10 scope.wfm"});
  PrintLine(Stream::output, {"  morvane -t csv --table scope.wfm             # pandas.read_csv reads it as is"});
  PrintLine(Stream::output, {"  morvane -t mcad --header-file scope.hdr scope.wfm"});
  PrintExampleOf("png", "  morvane -t png -d previews *.wfm              # a picture of each file");
  PrintLine(Stream::output, {"  morvane -t npy scope.wfm                     # scope.npy: numpy.load(\"scope.npy\")"});
  PrintExampleOf("mat", "  morvane -t mat scope.wfm                     # scope.mat: load(\"scope.mat\")");
  PrintLine(Stream::output, {"  morvane --info --json scope.wfm"});
  PrintLine(Stream::output, {""});
  // Has to agree with what RunBatch answers: a failure outranks missing data, so one failed file
  // and one converted with data missing give 1, not 3.
  PrintLine(Stream::output, {"Exit status: 0 when every file succeeded, 1 when any failed, 2 for options"});
  PrintLine(Stream::output, {"that cannot be carried out as written, 3 when every file was converted but"});
  PrintLine(Stream::output, {"some with data missing (-t only: a read error, or an input that changed while"});
  PrintLine(Stream::output, {"it was read); with -t, 141 (as by SIGPIPE) when the reader of the standard"});
  PrintLine(Stream::output, {"output has gone, as for cat."});
}

void PrintVersion() { PrintLine(Stream::output, {"morvane ", morvane::kVersion}); }

}  // namespace morvane::cli
