// Every option of the command line, once: the parser and the help text both read this table.
#pragma once

#include <string_view>

namespace morvane::cli {

// Identifies an option by a single int, whether it was written in its short or its long form. An
// option with a short form has its letter's character code as id, so -t and --to mean the same
// value. The others count up without gaps from 256 to 272 for kOptRange; their order here sets
// only the ids, not the place in the help.
enum OptionId : int {
  kOptTo = 't',
  kOptOutput = 'o',
  kOptOutputDirectory = 'd',
  kOptJobs = 'j',
  kOptQuiet = 'q',
  kOptHelp = 'h',
  kOptVersion = 'V',
  // Long-only options take ids above every character.
  kOptFrames = 256,
  kOptPoints,
  kOptOrientation,
  kOptNoHeader,
  kOptHeaderFile,
  kOptNan,
  kOptLineEnds,
  kOptExact,
  kOptFsync,
  kOptInfo,
  kOptJson,
  kOptProgress,
  kOptTime,
  kOptEvery,
  kOptTable,
  kOptSize,
  kOptRange,
};

// One row of the table. The views own nothing: they point at the string literals of kOptions,
// which last as long as the program.
struct OptionSpec {
  OptionId id;
  char shortName;             // '\0' for none
  std::string_view longName;
  std::string_view argument;  // empty when the option takes no value
  std::string_view help;
};

// The order of the rows is the order of the help. In a row with a short letter, the letter and the
// id have to agree. The suggestions for unknown options search the long names here too, so a new
// name can make an abbreviation ambiguous: \"--f\" already fits both frames and fsync.
inline constexpr OptionSpec kOptions[] = {
    {kOptTo, 't', "to", "FORMAT", "convert to FORMAT (below, any case); every argument is then an input"},
    {kOptOutput, 'o', "output", "FILE", "the output of a single input; - is the standard output"},
    {kOptOutputDirectory, 'd', "output-dir", "DIR", "put the derived outputs in DIR"},
    {kOptJobs, 'j', "jobs", "N", "convert N files at once"},
    {kOptFrames, '\0', "frames", "RANGE", "frames to export: FIRST:LAST, N or all (counted from 1)"},
    {kOptPoints, '\0', "points", "RANGE", "points, or database columns, to export: FIRST:LAST, N or all"},
    {kOptTime, '\0', "time", "START:END", "points (columns) by their time from the trigger: -1ms:2ms, -500us:"},
    {kOptEvery, '\0', "every", "N", "keep every Nth point of the range (decimation, no filtering)"},
    {kOptSize, '\0', "size", "WIDTHxHEIGHT", "picture size in pixels, 64 to 16384 each (default 1200x600)"},
    {kOptRange, '\0', "range", "LOW:HIGH", "vertical range of a waveform picture, in its units (default: fits)"},
    {kOptOrientation, '\0', "orientation", "ORDER",
     "database lines: 1 rows-up, 2 rows-down, 3 columns-up, 4 columns-down"},
    {kOptNoHeader, '\0', "no-header", "", "write no header cells, no time column (csv, txt), no header values"},
    {kOptTable, '\0', "table", "", "a plain table: a line of column names, then a column per frame"},
    {kOptHeaderFile, '\0', "header-file", "FILE", "write the header values of mcad and mlab to FILE"},
    {kOptNan, '\0', "nan", "TEXT", "write a sample that is not a number as TEXT (default #N/A)"},
    {kOptLineEnds, '\0', "line-ends", "lf|crlf", "end lines with LF, or with CR LF (the default)"},
    {kOptExact, '\0', "exact", "", "write every number in its shortest form that reads back exactly"},
    {kOptFsync, '\0', "fsync", "", "succeed only once the outputs are on the disk"},
    {kOptInfo, '\0', "info", "", "describe each input instead of converting it"},
    {kOptJson, '\0', "json", "", "describe each input as a JSON object"},
    {kOptProgress, '\0', "progress", "", "show progress even when the error stream is no terminal"},
    {kOptQuiet, 'q', "quiet", "", "print no progress, name or success lines"},
    {kOptHelp, 'h', "help", "", "print this help and exit"},
    {kOptVersion, 'V', "version", "", "print the version and exit"},
};

// One past the largest id: the size of a table indexed by id.
inline constexpr int kOptionIdLimit = [] {
  // Worked out at compile time by looking at every row, because the rows are not sorted by id: the
  // largest is kOptRange, 272, which gives 273, while the last row, kOptVersion, has only the code
  // of 'V'.
  int limit = 0;
  for (const OptionSpec& option : kOptions) limit = option.id + 1 > limit ? option.id + 1 : limit;
  return limit;
}();

}  // namespace morvane::cli
