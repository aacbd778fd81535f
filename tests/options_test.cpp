// The option parser: every option with good and bad values, "--", and options before, between and
// after positionals. Each case states what reaches the request, or the exact usage error.
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/options.h"
#include "tests/support/case_names.h"

using namespace morvane;
using namespace morvane::cli;

namespace {

// What the parse changed from a plain run, in a fixed order: the fields at their defaults are left
// out, so each case names exactly what its options set.
std::string Describe(const ParsedCommandLine& p) {
  // The table is read by the numeric value of the action, so its order has to follow the
  // enumerators of Action. An enumerator inserted or added there needs its word at the same
  // position here, or cases print the wrong word or the read runs past the end.
  static const char* kActions[] = {"specified", "converter", "info", "help", "version", "error"};
  std::string text = kActions[static_cast<int>(p.action)];
  // Returning here keeps fields that were stored before the error out of the text. The arguments
  // "-t csv -j 0 a" therefore give only the message about --jobs, with no trace of the format
  // already given.
  if (p.action == Action::usageError) return text + ": " + p.usageError;
  // The brackets show where each positional begins and ends, so an argument split, joined or
  // dropped by the parser changes the text. Positionals keep their order with the options taken
  // out: "x.wfm --exact /CSV out.csv" gives " [x.wfm] [/CSV] [out.csv]".
  for (const std::string& positional : p.positionals) text += " [" + positional + "]";
  // The baseline is asked of the program itself instead of being repeated here, so changing a
  // default there changes which fields the cases below print.
  const ExportSettings plain = DefaultExportSettings();
  const ExportSettings& s = p.settings;
  // Both arguments are evaluated before the call, so the field's text is built even when it is
  // then dropped. The leading space separates the fields, which makes the order of the calls below
  // part of every expected string.
  auto add = [&](bool differs, const std::string& field) {
    if (differs) text += " " + field;
  };
  // Zero means that no -t was given: in the specified form the format stays a positional such as
  // [/CSV]. With -t the number identifies the format, for example csv gives 1, txt 2 and mlab 4.
  add(p.format != 0, "format=" + std::to_string(p.format));
  add(!p.output.empty(), "output=" + p.output);
  add(!p.outputDirectory.empty(), "dir=" + p.outputDirectory);
  // One job is the default, so an explicit "-j 1" would look the same as no -j at all.
  add(p.jobs != 1, "jobs=" + std::to_string(p.jobs));
  // Either bound differing prints both. The default is 1:1, and a last frame of 0 stands for an
  // open end: "2:" gives 2:0, "all" gives 1:0 and "3" gives 3:3.
  add(s.firstFrame != plain.firstFrame || s.lastFrame != plain.lastFrame,
      "frames=" + std::to_string(s.firstFrame) + ":" + std::to_string(s.lastFrame));
  // A missing first bound becomes 1, so ":300" gives 1:300. A last bound too large for a 32-bit
  // int is clamped, not refused: 5:99999999999 gives 5:2147483647.
  add(s.firstPoint != plain.firstPoint || s.lastPoint != plain.lastPoint,
      "points=" + std::to_string(s.firstPoint) + ":" + std::to_string(s.lastPoint));
  // The named orientations map to the numbers 1 to 4. Since rows-up is the default it prints
  // nothing, while columns-up and "3" both print orientation=3.
  add(s.orientation != plain.orientation, "orientation=" + std::to_string(s.orientation));
  // std::to_string turns the bool into an int, so --no-header shows as header=0.
  add(s.includeHeader != plain.includeHeader, "header=" + std::to_string(s.includeHeader));
  add(!p.headerFileName.empty(), "header-file=" + p.headerFileName);
  // This compares with the default instead of testing for emptiness, because an empty text is a
  // valid choice: "--nan=" must show as "nan=" with nothing after it.
  add(s.notANumber != plain.notANumber, "nan=" + s.notANumber);
  // This flag and the ones printed by name alone below appear when true, without a look at the
  // defaults. Asking for crlf therefore leaves no trace.
  add(s.unixLineEnds, "lf");
  add(s.exactNumbers, "exact");
  add(s.syncToDisk, "fsync");
  add(p.json, "json");
  add(p.reporting.quiet, "quiet");
  // Automatic is the silent state of the three. Quiet wins over a forced line: "--progress -q"
  // prints "quiet progress=off".
  add(p.reporting.progress != ProgressMode::automatic,
      p.reporting.progress == ProgressMode::forced ? "progress=forced" : "progress=off");
  // Records that the option was given, whatever its value. "-t csv --frames 1" restores the
  // default 1:1 and prints only frames-given, while "-t csv" alone prints frames=1:0 without it.
  add(p.clipping.frames, "frames-given");
  add(p.clipping.points, "points-given");
  return text;
}

// One command line and the complete text Describe must give for it. The whole text is compared, so
// a field set by mistake fails a case just as a missing one does.
struct ParseCase {
  // Without the program name, which the test puts in front.
  std::vector<std::string> arguments;
  std::string expected;
};

class OptionParser : public ::testing::TestWithParam<ParseCase> {};

// Runs the parser alone on each case, with no file opened by the test, so the names in the cases
// need not exist.
TEST_P(OptionParser, GivesTheRequestOrTheUsageError) {
  // The parser gets its arguments as main does, with the program name first; no expected text
  // lists it as a positional.
  std::vector<const char*> argv{"morvane"};
  // The reference matters: argv keeps pointers into the strings of the parameter, which outlive
  // the parse. A copy made per iteration would leave them dangling.
  for (const std::string& argument : GetParam().arguments) argv.push_back(argument.c_str());
  // No null pointer closes this array, unlike the one main receives, so the count is its only
  // bound. Cases that end in an option without its value, such as {"-t"}, depend on the parser
  // respecting it.
  EXPECT_EQ(Describe(ParseOptions(static_cast<int>(argv.size()), argv.data())), GetParam().expected);
}

const std::string kHelpHint = "; see morvane --help";

// Converter cases show frames=1:0 even without --frames, because that form takes all frames by
// default while the plain settings take the first.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionParser,
    ::testing::Values(
        // Positions: before, between and after the positionals, in either form.
        ParseCase{{"--no-header", "x.wfm", "/CSV"}, "specified [x.wfm] [/CSV] header=0"},
        ParseCase{{"x.wfm", "--exact", "/CSV", "out.csv"}, "specified [x.wfm] [/CSV] [out.csv] exact"},
        ParseCase{{"x.wfm", "/CSV", "-q"}, "specified [x.wfm] [/CSV] quiet progress=off"},
        ParseCase{{"a.wfm", "-t", "csv", "b.wfm"}, "converter [a.wfm] [b.wfm] format=1 frames=1:0"},
        ParseCase{{"-tmlab", "a.wfm"}, "converter [a.wfm] format=4 frames=1:0"},
        ParseCase{{"--to=txt", "a.wfm"}, "converter [a.wfm] format=2 frames=1:0"},
        // A format name in any case.
        ParseCase{{"-t", "CSV", "a"}, "converter [a] format=1 frames=1:0"},
        ParseCase{{"--to=Mlab", "a"}, "converter [a] format=4 frames=1:0"},
        ParseCase{{"--fsync", "-t", "csv", "a.wfm"}, "converter [a.wfm] format=1 frames=1:0 fsync"},
        // "--" ends the options; "-", "/?" and a dash before a digit are positionals.
        ParseCase{{"-t", "csv", "--", "-x.wfm", "--exact"}, "converter [-x.wfm] [--exact] format=1 frames=1:0"},
        ParseCase{{"-q", "/?"}, "specified [/?] quiet progress=off"},
        ParseCase{{"-t", "csv", "-"}, "converter [-] format=1 frames=1:0"},
        ParseCase{{"-5.wfm", "-q", "/CSV"}, "specified [-5.wfm] [/CSV] quiet progress=off"},
        // Every option.
        ParseCase{{"-t", "csv", "-o", "out.csv", "a.wfm"}, "converter [a.wfm] format=1 output=out.csv frames=1:0"},
        ParseCase{{"-t", "csv", "--output=-", "a.wfm"}, "converter [a.wfm] format=1 output=- frames=1:0"},
        ParseCase{{"-t", "csv", "-d", "out", "a.wfm"}, "converter [a.wfm] format=1 dir=out frames=1:0"},
        ParseCase{{"-t", "csv", "--output-dir", "out", "a.wfm"}, "converter [a.wfm] format=1 dir=out frames=1:0"},
        ParseCase{{"-t", "csv", "-j4", "a.wfm"}, "converter [a.wfm] format=1 jobs=4 frames=1:0"},
        ParseCase{{"-t", "csv", "--jobs", "16", "a.wfm"}, "converter [a.wfm] format=1 jobs=16 frames=1:0"},
        ParseCase{{"-qt", "csv", "a.wfm"}, "converter [a.wfm] format=1 frames=1:0 quiet progress=off"},
        ParseCase{{"--frames", "all", "x", "/CSV"}, "specified [x] [/CSV] frames=1:0 frames-given"},
        ParseCase{{"--frames", "2:4", "x", "/CSV"}, "specified [x] [/CSV] frames=2:4 frames-given"},
        ParseCase{{"--frames=3", "x", "/CSV"}, "specified [x] [/CSV] frames=3:3 frames-given"},
        ParseCase{{"--frames", "2:", "x", "/CSV"}, "specified [x] [/CSV] frames=2:0 frames-given"},
        ParseCase{{"-t", "csv", "--frames", "1", "a"}, "converter [a] format=1 frames-given"},
        ParseCase{{"--points", ":300", "x", "/CSV"}, "specified [x] [/CSV] points=1:300 points-given"},
        ParseCase{{"--points", "200:300", "x", "/CSV"}, "specified [x] [/CSV] points=200:300 points-given"},
        ParseCase{{"--points", "5:99999999999", "x", "/CSV"},
                  "specified [x] [/CSV] points=5:2147483647 points-given"},
        ParseCase{{"--orientation", "3", "x", "/CSV"}, "specified [x] [/CSV] orientation=3"},
        ParseCase{{"--orientation", "rows-up", "x", "/CSV"}, "specified [x] [/CSV]"},
        ParseCase{{"--orientation", "rows-down", "x", "/CSV"}, "specified [x] [/CSV] orientation=2"},
        ParseCase{{"--orientation", "columns-up", "x", "/CSV"}, "specified [x] [/CSV] orientation=3"},
        ParseCase{{"--orientation", "columns-down", "x", "/CSV"}, "specified [x] [/CSV] orientation=4"},
        ParseCase{{"--header-file", "h.dat", "x", "/MCAD"}, "specified [x] [/MCAD] header-file=h.dat"},
        ParseCase{{"--nan", "nan", "x", "/MLAB"}, "specified [x] [/MLAB] nan=nan"},
        ParseCase{{"--nan=", "x", "/MLAB"}, "specified [x] [/MLAB] nan="},
        ParseCase{{"--nan", "-", "x", "/MLAB"}, "specified [x] [/MLAB] nan=-"},
        ParseCase{{"--line-ends", "lf", "x", "/CSV"}, "specified [x] [/CSV] lf"},
        ParseCase{{"--line-ends", "crlf", "x", "/CSV"}, "specified [x] [/CSV]"},
        ParseCase{{"--progress", "x", "/CSV"}, "specified [x] [/CSV] progress=forced"},
        ParseCase{{"--progress", "-q", "x", "/CSV"}, "specified [x] [/CSV] quiet progress=off"},
        ParseCase{{"--info", "a.wfm", "b.wfm"}, "info [a.wfm] [b.wfm]"},
        ParseCase{{"--json", "a.wfm"}, "info [a.wfm] json"},
        ParseCase{{"--info", "--json", "a.wfm"}, "info [a.wfm] json"},
        ParseCase{{"-h"}, "help"},
        ParseCase{{"x.wfm", "--help"}, "help [x.wfm]"},
        ParseCase{{"-V"}, "version"},
        ParseCase{{"--version"}, "version"},
        ParseCase{{"--ver"}, "version"},
        // Bad values name the option.
        ParseCase{{"--points", "9:x", "x", "/CSV"},
                  "error: invalid value '9:x' for --points (expected FIRST:LAST, N or all)"},
        ParseCase{{"--points", "0:5", "x", "/CSV"},
                  "error: invalid value '0:5' for --points (expected FIRST:LAST, N or all)"},
        ParseCase{{"--points", "5:2", "x", "/CSV"},
                  "error: invalid value '5:2' for --points (expected FIRST:LAST, N or all)"},
        ParseCase{{"--frames", ":", "x", "/CSV"},
                  "error: invalid value ':' for --frames (expected FIRST:LAST, N or all)"},
        ParseCase{{"--frames", "-1", "x", "/CSV"},
                  "error: invalid value '-1' for --frames (expected FIRST:LAST, N or all)"},
        ParseCase{{"--orientation", "7", "x", "/CSV"},
                  "error: invalid value '7' for --orientation (expected 1 to 4, rows-up, rows-down, columns-up or "
                  "columns-down)"},
        ParseCase{{"-t", "xls", "a"}, "error: invalid value 'xls' for --to (expected csv, txt, mcad, mlab, npy, mat, png or svg)"},
        ParseCase{{"-t", "csv", "-j", "0", "a"}, "error: invalid value '0' for --jobs (expected a count of at least 1)"},
        ParseCase{{"-t", "csv", "-j", "x", "a"}, "error: invalid value 'x' for --jobs (expected a count of at least 1)"},
        ParseCase{{"--line-ends", "cr", "x", "/CSV"}, "error: invalid value 'cr' for --line-ends (expected lf or crlf)"},
        ParseCase{{"--nan", "a\nb", "x", "/CSV"},
                  "error: invalid value 'a\nb' for --nan (expected a text without line breaks)"},
        ParseCase{{"--header-file=", "x", "/MCAD"}, "error: invalid value '' for --header-file (expected a file name)"},
        ParseCase{{"x", "/CSV", "--points"}, "error: option --points needs a value"},
        ParseCase{{"-t"}, "error: option --to needs a value"},
        ParseCase{{"--quiet=1", "x", "/CSV"}, "error: option --quiet takes no value"},
        // An unknown option names the one it is a slip of, when one is plainly meant; an ambiguous
        // abbreviation names every option it could be.
        ParseCase{{"--bogus", "x", "/CSV"}, "error: unknown option --bogus"},
        ParseCase{{"--fames", "2", "x", "/CSV"}, "error: unknown option --fames (did you mean --frames?)"},
        ParseCase{{"--no-headers", "x", "/CSV"}, "error: unknown option --no-headers (did you mean --no-header?)"},
        ParseCase{{"--jbos=2", "-t", "csv", "x"}, "error: unknown option --jbos (did you mean --jobs?)"},
        ParseCase{{"--o", "x", "/CSV"}, "error: ambiguous option --o (could be --output, --output-dir or --orientation)"},
        ParseCase{{"--out=a", "x", "/CSV"}, "error: ambiguous option --out (could be --output or --output-dir)"},
        ParseCase{{"-frames", "2", "x", "/CSV"}, "error: unknown option -f (did you mean --frames?)"},
        ParseCase{{"-x.wfm", "/CSV"}, "error: unknown option -x"},
        ParseCase{{"-qz", "x", "/CSV"}, "error: unknown option -z"},
        // Rules between options and positionals.
        ParseCase{{"-t", "csv"}, "error: no input file given"},
        ParseCase{{"--info"}, "error: no input file given"},
        ParseCase{{"-o", "out.csv", "x", "/CSV"}, "error: option --output belongs to the converter form (-t FORMAT)"},
        ParseCase{{"-d", "out", "x", "/CSV"}, "error: option --output-dir belongs to the converter form (-t FORMAT)"},
        ParseCase{{"-j", "2", "x", "/CSV"}, "error: option --jobs belongs to the converter form (-t FORMAT)"},
        ParseCase{{"-t", "csv", "-o", "o.csv", "a", "b"}, "error: -o names the output of a single input"},
        ParseCase{{"-t", "csv", "-o", "o.csv", "-d", "out", "a"}, "error: -o names the output itself; it takes no -d"},
        ParseCase{{"-t", "mcad", "--header-file", "h", "a", "b"}, "error: --header-file serves a single input"},
        ParseCase{{"-t", "csv", "-", "-"}, "error: the standard input (-) can be read only once"},
        ParseCase{{"--info", "-t", "csv", "a"}, "error: --info and --json describe files; they take no -t"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) {
      // Googletest wants a unique name of letters, digits and underscores for each case. Arguments
      // such as "--to=txt" do not qualify as they stand, and the index differs for every case.
      return testnames::CaseName(info.index, info.param.arguments);
    });

// The decision rests on spelling alone, not on whether the option exists: "--5" counts as an
// option although "-5.wfm" does not.
TEST(OptionRule, AnOptionBeginsWithTwoDashesOrADashAndALetter) {
  for (const char* option : {"--", "--x", "-x", "-Z", "--5"}) EXPECT_TRUE(LooksLikeOption(option)) << option;
  // The empty string checks that nothing is assumed about a first character, and "x-y" that only a
  // leading dash counts.
  for (const char* positional : {"-", "/?", "-5.wfm", "x-y", "", "-.wfm", "/CSV"}) {
    EXPECT_FALSE(LooksLikeOption(positional)) << positional;
  }
}

// A progress line on a terminal would be a message the option-free command line never printed.
TEST(OptionRule, ProgressIsOffWithoutAnOptionAndAutomaticWithOne) {
  const char* plain[] = {"morvane", "x.wfm", "/CSV", "x.csv"};
  const auto parsed = ParseCommandLine(4, plain, false);
  // An assertion that stops the test, since std::get on another alternative would throw.
  ASSERT_TRUE(std::holds_alternative<RunRequest>(parsed));
  EXPECT_EQ(std::get<RunRequest>(parsed).reporting.progress, ProgressMode::off);

  // The option has nothing to do with progress, which shows that the mere presence of an option
  // turns the mode to automatic.
  const char* withOption[] = {"morvane", "x.wfm", "/CSV", "x.csv", "--nan", "nan"};
  EXPECT_EQ(ParseOptions(6, withOption).reporting.progress, ProgressMode::automatic);
}

}  // namespace
