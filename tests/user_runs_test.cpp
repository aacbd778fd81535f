// Runs of the built program as a user makes them, for what the plain layouts did not foresee: the
// output sent to the standard output, quotes in the label and units, a derived name beside an input
// in a folder with dots, a cut file.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/expected_layouts.h"
#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"


using testproc::ReadFileBytes;
using testproc::RunMorvaneIn;
using testproc::RunOptions;
using testproc::RunResult;
using testproc::TempDir;
using testtext::SuccessLine;
using wfmtest::WfmRecipe;

namespace {

std::string NameLines(const std::string& derived) {
  return "Morvane: No output file name specified\nMorvane: Using " + derived + " for output filename...\n";
}

WfmRecipe TwelvePoints() {
  WfmRecipe recipe;
  for (int i = 0; i < 12; ++i) recipe.raw.push_back(i * 7 % 11 - 5);
  recipe.scale = 0.125;
  recipe.label = "CH1";
  return recipe;
}

// The text of a conversion into a plain file, which no status line can reach.
std::string PlainOutput(const TempDir& dir, const std::string& formatSwitch) {
  RunResult run = RunMorvaneIn(dir, {"in.wfm", formatSwitch, "plain.out"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  std::string text = ReadFileBytes(dir / "plain.out");
  ::unlink((dir / "plain.out").c_str());
  return text;
}

// ---------------------------------------------------------------------------------------------
// An output that is the standard output gets the data alone; the status lines go to the error
// stream with the same text.

struct StandardOutputCase {
  std::string name;
  std::vector<std::string> arguments;
  std::string redirectedTo;  // empty: the standard output is a pipe
  std::string statusLines;   // on the error stream
};

class StatusLinesBesideTheData : public ::testing::TestWithParam<StandardOutputCase> {};

TEST_P(StatusLinesBesideTheData, GoToTheErrorStream) {
  const StandardOutputCase& c = GetParam();
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", TwelvePoints());
  const std::string data = PlainOutput(dir, c.arguments[1]);
  RunOptions options;
  if (!c.redirectedTo.empty()) options.standardOutputFile = dir / c.redirectedTo;
  RunResult run = RunMorvaneIn(dir, c.arguments, options);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, c.statusLines);
  if (c.redirectedTo.empty()) {
    EXPECT_EQ(run.out, data);
  } else {
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFileBytes(dir / c.redirectedTo), data);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, StatusLinesBesideTheData,
    ::testing::Values(
        // "morvane in.wfm /MLAB /dev/stdout | wc -l"
        StandardOutputCase{"DevStdoutToAPipe", {"in.wfm", "/MLAB", "/dev/stdout"}, "",
                           SuccessLine("in.wfm", "/dev/stdout")},
        StandardOutputCase{"DevFd1ToAPipe", {"in.wfm", "/CSV", "/dev/fd/1"}, "", SuccessLine("in.wfm", "/dev/fd/1")},
        StandardOutputCase{"DevStdoutToAFile", {"in.wfm", "/TXT", "/dev/stdout"}, "shell.out",
                           SuccessLine("in.wfm", "/dev/stdout")},
        // "morvane in.wfm /CSV out.csv > out.csv"
        StandardOutputCase{"ItsOwnNameToTheSameFile", {"in.wfm", "/CSV", "out.csv"}, "out.csv",
                           SuccessLine("in.wfm", "out.csv")},
        // "morvane in.wfm /MLAB > in.dat": the derived name is the file the shell made.
        StandardOutputCase{"DerivedNameToTheSameFile", {"in.wfm", "/MLAB"}, "in.dat",
                           NameLines("in.dat") + SuccessLine("in.wfm", "in.dat")}),
    [](const ::testing::TestParamInfo<StandardOutputCase>& info) { return info.param.name; });

TEST(StatusLines, StayOnTheStandardOutputForAnyOtherOutput) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", TwelvePoints());
  const std::string data = PlainOutput(dir, "/MLAB");
  RunOptions options;
  options.standardOutputFile = dir / "log.txt";
  RunResult run = RunMorvaneIn(dir, {"in.wfm", "/MLAB"}, options);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFileBytes(dir / "log.txt"), NameLines("in.dat") + SuccessLine("in.wfm", "in.dat"));
  EXPECT_EQ(ReadFileBytes(dir / "in.dat"), data);
}

TEST(StatusLines, StayOnTheStandardOutputWhenBothAreADevice) {
  // "morvane in.wfm /CSV /dev/null > /dev/null" stays silent.
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", TwelvePoints());
  RunOptions options;
  options.standardOutputFile = "/dev/null";
  RunResult run = RunMorvaneIn(dir, {"in.wfm", "/CSV", "/dev/null"}, options);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
}

// ---------------------------------------------------------------------------------------------
// A quote inside a quoted cell is doubled; texts without one are written as they are.

// The first `count` lines of a text, each without its CR LF.
std::vector<std::string> FirstLines(const std::string& text, std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; lines.size() < count && start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(QuotesInTexts, AreDoubledInsideQuotes) {
  TempDir dir;
  WfmRecipe recipe = TwelvePoints();
  recipe.label = R"(Probe "A", 10x)";
  recipe.horizontalUnits = R"("s)";
  wfmtest::WriteWfm(dir / "in.wfm", recipe);
  for (const std::string separator : {",", "\t"}) {
    const std::string formatSwitch = separator == "," ? "/CSV" : "/TXT";
    SCOPED_TRACE(formatSwitch);
    RunResult run = RunMorvaneIn(dir, {"in.wfm", formatSwitch, "out"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<std::string> lines = FirstLines(ReadFileBytes(dir / "out"), 6);
    ASSERT_EQ(lines.size(), 6u);
    std::vector<std::string> expected = {
        R"("Record Length",12,"Points",           0,      -0.625)",
        R"("Sample Interval",       0.001,"""s",       0.001,        0.25)",
        R"("Trigger Point",0,"Samples",       0.002,       -0.25)",
        R"("Trigger Time",           0,"""s",       0.003,       0.625)",
        R"("Probe ""A"", 10x",,,       0.004,       0.125)",
        R"("Horizontial Offset",           0,"""s",       0.005,      -0.375)",
    };
    // The tab layout: every separating comma a tab, the one inside the label kept.
    if (separator != ",") {
      for (std::string& line : expected) {
        for (std::size_t at = line.find(','); at != std::string::npos; at = line.find(',', at + 1)) {
          if (line.compare(at, 5, ", 10x") != 0) line[at] = '\t';
        }
      }
    }
    EXPECT_EQ(lines, expected);
  }
}

// ---------------------------------------------------------------------------------------------
// A cut file converts what it holds, writes the rest as missing, and says how much is missing.

std::size_t CountOf(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

TEST(TruncatedInput, IsSaidWithWhatIsMissing) {
  struct Case {
    std::string name;
    WfmRecipe recipe;
    std::size_t keptBytes;  // of the curve
    std::string warning;
  };
  WfmRecipe waveform;
  for (int i = 0; i < 10000; ++i) waveform.raw.push_back(i % 200 - 100);
  WfmRecipe database;
  database.database = true;
  database.cells.assign(40, std::vector<std::int64_t>(16, 3));
  const std::vector<Case> cases = {
      // 2081 whole int16 samples and half of the next.
      {"waveform", waveform, 2081 * 2 + 1, "in.wfm is truncated: 7919 of 10000 points are missing"},
      // 300 whole cells and half of the next: rows of 40 columns, of which 8 begin in the file.
      {"database", database, 300 * 8 + 4,
       "in.wfm is truncated: 320 of 640 cells lie past its end and are left out; 20 of 320 cells are missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::uint8_t> bytes = wfmtest::BuildWfm(c.recipe);
    bytes.resize(wfmtest::HeaderEnd(3) + c.keptBytes);
    testproc::WriteFileBytes(dir / "in.wfm", std::string(bytes.begin(), bytes.end()));
    for (const std::string formatSwitch : {"/CSV", "/MLAB"}) {
      SCOPED_TRACE(formatSwitch);
      RunResult run = RunMorvaneIn(dir, {"in.wfm", formatSwitch, "out"});
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.out, SuccessLine("in.wfm", "out"));
      EXPECT_EQ(run.err, "Morvane: Warning - " + c.warning + "\n");
      if (!c.recipe.database) {
        EXPECT_EQ(CountOf(ReadFileBytes(dir / "out"), "#N/A"), 7919u);
      }
      // With the success line on the same stream, the warning comes first.
      RunResult piped = RunMorvaneIn(dir, {"in.wfm", formatSwitch, "/dev/stdout"});
      EXPECT_EQ(piped.err, "Morvane: Warning - " + c.warning + "\n" + SuccessLine("in.wfm", "/dev/stdout"));
    }
  }
}

TEST(TruncatedInput, AWholeFileGivesNoWarning) {
  TempDir dir;
  WfmRecipe database;
  database.database = true;
  database.cells.assign(40, std::vector<std::int64_t>(16, 3));
  wfmtest::WriteWfm(dir / "db.wfm", database);
  wfmtest::WriteWfm(dir / "wave.wfm", TwelvePoints());
  for (const std::string input : {"db.wfm", "wave.wfm"}) {
    RunResult run = RunMorvaneIn(dir, {input, "/CSV", "out"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "") << input;
  }
}

// ---------------------------------------------------------------------------------------------
// A derived name stays in the input's folder, whatever dots the folder's name holds.

TEST(DerivedNames, StayInAFolderWithDots) {
  TempDir dir;
  const std::string folder = "run 2024.05.01";
  ASSERT_TRUE(std::filesystem::create_directory(dir / folder));
  wfmtest::WriteWfm(dir / (folder + "/CH1"), TwelvePoints());
  wfmtest::WriteWfm(dir / (folder + "/CH2.wfm"), TwelvePoints());
  struct Case {
    std::string input, formatSwitch, derived;
  };
  for (const Case& c : {Case{folder + "/CH1", "/CSV", folder + "/CH1csv"},
                        Case{folder + "/CH2.wfm", "/MLAB", folder + "/CH2.dat"}}) {
    SCOPED_TRACE(c.input);
    RunResult run = RunMorvaneIn(dir, {c.input, c.formatSwitch});
    EXPECT_EQ(run.out, NameLines(c.derived) + SuccessLine(c.input, c.derived));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{folder});
  std::vector<std::string> inFolder;
  for (const auto& entry : std::filesystem::directory_iterator(dir / folder)) {
    inFolder.push_back(entry.path().filename().string());
  }
  std::sort(inFolder.begin(), inFolder.end());
  EXPECT_EQ(inFolder, (std::vector<std::string>{"CH1", "CH1csv", "CH2.dat", "CH2.wfm"}));
}

}  // namespace
