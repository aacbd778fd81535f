// The spreadsheet limit: the line count that the warning states equals the lines the writers write,
// layout by layout, and the converter form warns from 1,048,577 lines of csv or txt on, with status
// 0, while the first form says nothing new.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "morvane/conversion.h"
#include "morvane/export_extent.h"
#include "morvane/formats.h"
#include "morvane/waveform_file.h"
#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"

using testproc::RunMorvaneIn;
using testproc::RunResult;
using testproc::TempDir;

namespace {

// The samples lie in one flat run with the frames end to end, cycling through 0 to 49: Waveform(5,
// 4) pushes 20 values and sets frames to 4.
wfmtest::WfmRecipe Waveform(int points, int frames) {
  wfmtest::WfmRecipe recipe;
  for (int i = 0; i < points * frames; ++i) recipe.raw.push_back(i % 50);
  recipe.frames = frames;
  return recipe;
}

// The outer index of cells is the column here, the reverse of the fake waveform's row-first cells:
// Database(4, 3) holds four vectors of three 3s.
wfmtest::WfmRecipe Database(int columns, int rows) {
  wfmtest::WfmRecipe recipe;
  recipe.database = true;
  recipe.cells.assign(columns, std::vector<std::int64_t>(rows, 3));
  return recipe;
}

// The lambdas below capture nothing, so they convert to this plain function pointer; the name
// serves only the failure message.
struct Settings {
  const char* name;
  void (*apply)(morvane::ExportSettings&);
};

TEST(OutputLineCount, IsTheNumberOfLinesTheWritersWrite) {
  TempDir dir;
  // The three-point input has fewer points than the spreadsheet header block has lines, so the
  // count must include header-only closing lines; with 40 points the data outlasts the header.
  const std::vector<std::pair<std::string, wfmtest::WfmRecipe>> inputs = {
      {"short", Waveform(3, 1)}, {"long", Waveform(40, 1)}, {"frames", Waveform(5, 4)},
      {"db", Database(4, 3)},    {"tall", Database(3, 20)},
  };
  const Settings settings[] = {
      {"plain", [](morvane::ExportSettings&) {}},
      {"all frames", [](morvane::ExportSettings& s) { s.lastFrame = 0; }},
      {"no header", [](morvane::ExportSettings& s) { s.includeHeader = 0; s.lastFrame = 0; }},
      {"table", [](morvane::ExportSettings& s) { s.table = true; s.lastFrame = 0; }},
      {"table, no header", [](morvane::ExportSettings& s) { s.table = true; s.includeHeader = 0; }},
      {"every 3", [](morvane::ExportSettings& s) { s.pointStep = 3; s.lastFrame = 0; }},
      {"columns", [](morvane::ExportSettings& s) { s.orientation = 3; s.table = true; }},
  };
  for (const auto& [name, recipe] : inputs) {
    wfmtest::WriteWfm(dir / (name + ".wfm"), recipe);
    morvane::WaveformFile input(dir / (name + ".wfm"));
    for (const morvane::FormatInfo& format : morvane::Formats()) {
      // Counting "\n" has a meaning only where the output is text.
      if (!format.text) continue;
      for (const Settings& change : settings) {
        // Each case starts from fresh defaults, so one case's change cannot leak into the next.
        morvane::ExportSettings s = morvane::DefaultExportSettings();
        change.apply(s);
        std::ostringstream output;
        morvane::Convert(input, format.code, s, output);
        const std::string text = output.str();
        // Extent gets the same settings that Convert got, and a line counts once its "\n" is
        // written.
        EXPECT_EQ(morvane::Extent(input, format.code, s).lines, std::count(text.begin(), text.end(), '\n'))
            << name << " " << format.name << " " << change.name;
      }
    }
  }
}

TEST(SpreadsheetLimit, TheConverterFormWarnsOfALongerCsvOrTxtAndKeepsStatus0) {
  TempDir dir;
  // One point makes one line here, so "over" passes the limit by a single line and "fits" meets it
  // exactly.
  constexpr int kRows = 1048576;
  wfmtest::WriteWfm(dir / "over.wfm", Waveform(kRows + 1, 1));
  wfmtest::WriteWfm(dir / "fits.wfm", Waveform(kRows, 1));
  const std::string warning =
      "Morvane: Warning - over.csv has 1048577 lines; the common spreadsheets keep only the first 1048576 rows: "
      "thin it with --time or --every\n";

  // The comparison is of the whole error stream, so it also fixes the order: the warning first,
  // then the success line.
  RunResult over = RunMorvaneIn(dir, {"-t", "csv", "over.wfm"});
  EXPECT_EQ(over.exitStatus, 0);
  EXPECT_EQ(over.err, warning + "Morvane: Success.  over.wfm converted to over.csv\n");
  // Exactly 1048576 lines draw no warning, which pins the boundary from below.
  RunResult fits = RunMorvaneIn(dir, {"-t", "txt", "fits.wfm"});
  EXPECT_EQ(fits.err, "Morvane: Success.  fits.wfm converted to fits.txt\n");
  // The table's names line is a row too.
  RunResult table = RunMorvaneIn(dir, {"-q", "-t", "txt", "--table", "-o", "fits-table.txt", "fits.wfm"});
  EXPECT_EQ(table.exitStatus, 0);
  // The 1048576 points plus the names line make 1048577. With -q the success line goes but the
  // warning stays.
  EXPECT_EQ(table.err, "Morvane: Warning - fits-table.txt has 1048577 lines; the common spreadsheets keep only the "
                       "first 1048576 rows: thin it with --time or --every\n");
  // Thinned, it fits; a math layout is no spreadsheet's.
  EXPECT_EQ(RunMorvaneIn(dir, {"-q", "-t", "csv", "--every", "2", "over.wfm"}).err, "");
  // The input is the over-long one again, and -q drops the success line, so an empty stream shows
  // that the format alone keeps the warning away.
  EXPECT_EQ(RunMorvaneIn(dir, {"-q", "-t", "mlab", "over.wfm"}).err, "");
  // The first form prints what it always did, with options too.
  RunResult first = RunMorvaneIn(dir, {"over.wfm", "/CSV"});
  EXPECT_EQ(first.exitStatus, 0);
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(RunMorvaneIn(dir, {"over.wfm", "/TXT", "-q"}).err, "");
}

}  // namespace
