// The options as a user meets them: the built program in both forms, with every export setting, a
// batch of files, the standard streams, help and version.
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/option_table.h"
#include "morvane/version.h"
#include "tests/support/expected_layouts.h"
#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"

using namespace morvane::cli;

using testproc::FileExists;
using testproc::ReadFileBytes;
using testproc::RunMorvane;
using testproc::RunMorvaneIn;
using testproc::RunOptions;
using testproc::RunResult;
using testproc::TempDir;
using testproc::WriteFileBytes;
using testtext::CrLfLines;
using wfmtest::WfmRecipe;

namespace {

// Five frames of three int16 points; frame f holds 10f, 10f + 1, 10f + 2.
WfmRecipe FiveFrames() {
  WfmRecipe recipe;
  // Frames count from 1 and points from 0, so 42 is frame 4's third point, which the command line
  // calls --frames 4 --points 3. A wrong frame or point in an output shows in the value itself.
  for (int frame = 1; frame <= 5; ++frame) {
    for (int point = 0; point < 3; ++point) recipe.raw.push_back(10 * frame + point);
  }
  // The values lie in one flat list, frame after frame; 15 values in 5 frames make the three
  // points per frame that the clipping messages report.
  recipe.frames = 5;
  recipe.sampleInterval = 0.5;
  return recipe;
}

// Four columns by three rows; cell (c, r) holds 10c + r.
WfmRecipe SmallDatabase() {
  WfmRecipe recipe;
  recipe.database = true;
  // An inner list is one column, its row 0 first: {10, 11, 12} is column 1, which --points counts
  // as column 2.
  recipe.cells = {{0, 1, 2}, {10, 11, 12}, {20, 21, 22}, {30, 31, 32}};
  return recipe;
}

// A float64 waveform of four values, one not a number, a sub-microsecond interval.
WfmRecipe WithNotANumber() {
  WfmRecipe recipe;
  // An integer sample could not hold a NaN, hence the floating-point format.
  recipe.sampleFormat = wfmtest::kFloat64;
  // One third has no finite decimal form, so it tells the ordinary numbers (0.3333333) from those
  // of --exact (0.3333333333333333).
  recipe.raw = {0.1, std::numeric_limits<double>::quiet_NaN(), -2.5, 1.0 / 3.0};
  // With the offset of -5e-7 the four samples fall at -5e-7, -2.5e-7, 0 and 2.5e-7. Six fixed
  // decimals would flatten these times to zeros or round them, so they show whether --exact works.
  recipe.sampleInterval = 2.5e-7;
  recipe.horizontalOffset = -5e-7;
  return recipe;
}

// The default and "--frames all" must give the same bytes. The second round finds five.dat already
// there, so it also needs a run to accept an existing output.
TEST(ConverterForm, ExportsEveryFrameUnlessFramesSayOtherwise) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "five.wfm", FiveFrames());
  const std::vector<std::string> frameArguments[] = {{}, {"--frames", "all"}};
  for (const std::vector<std::string>& frames : frameArguments) {
    std::vector<std::string> arguments = {"-t", "mlab", "five.wfm"};
    // The frame arguments follow the input name here, so options must be accepted after it too.
    arguments.insert(arguments.end(), frames.begin(), frames.end());
    RunResult run = RunMorvaneIn(dir, arguments);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Morvane: Success.  five.wfm converted to five.dat\n");
    std::string all;
    for (int frame = 1; frame <= 5; ++frame) {
      // All values have two digits, so ten blanks fill the 12-character field; with CR LF a line
      // takes 14 bytes.
      for (int point = 0; point < 3; ++point) all += std::string(10, ' ') + std::to_string(10 * frame + point) + "\r\n";
    }
    EXPECT_EQ(ReadFileBytes(dir / "five.dat"), all);
  }

  // Both ranges are counted from 1 and include their ends: frames 2 to 4, and of each the second
  // and third point, which are 21, 22, 31, 32, 41 and 42.
  RunResult some = RunMorvaneIn(dir, {"five.wfm", "/MCAD", "some.dat", "--frames", "2:4", "--points", "2:3"});
  EXPECT_EQ(some.exitStatus, 0);
  // The specified form reports success on the standard output, so its error stream stays empty;
  // the converter form above does the reverse.
  EXPECT_EQ(some.err, "");
  EXPECT_EQ(ReadFileBytes(dir / "some.dat"),
            CrLfLines({"          21", "          22", "          31", "          32", "          41", "          42"}));
}

// On a database --points picks columns and leaves the rows whole: 2:3 keeps the columns starting
// at 10 and 20, with three rows each.
TEST(ExportSettings, PointsAndOrientationsOfADatabase) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "db.wfm", SmallDatabase());
  struct Case {
    std::string orientation;
    std::string expected;
  };
  // An orientation goes by name or by number. The first two write a line per row, lowest row first
  // and then highest first; the last two write a line per column, with the rows running up and
  // then down within the line.
  const Case cases[] = {
      {"rows-up", CrLfLines({"10\t20", "11\t21", "12\t22"})},
      {"2", CrLfLines({"12\t22", "11\t21", "10\t20"})},
      {"columns-up", CrLfLines({"10\t11\t12", "20\t21\t22"})},
      {"4", CrLfLines({"12\t11\t10", "22\t21\t20"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    RunResult run = RunMorvaneIn(dir, {"-t", "mlab", "-o", "out.dat", "--points", "2:3", "--orientation", c.orientation,
                                "db.wfm"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(ReadFileBytes(dir / "out.dat"), c.expected);
  }
}

TEST(ExportSettings, PointsOfAWaveformAndNoHeader) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "five.wfm", FiveFrames());
  // Options stand before the input, between it and the switch, and after the output, and all of
  // them count. A single number is a range of one, so --points 2 with frames 1 and 2 gives 11 and
  // 21.
  RunResult run = RunMorvaneIn(dir, {"--no-header", "--points", "2", "five.wfm", "/CSV", "out.csv", "--frames", "1:2"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "Morvane: Success.  five.wfm converted to out.csv\n");
  // Without header cells there is no time column either; the lines of the header block stay, empty.
  EXPECT_EQ(ReadFileBytes(dir / "out.csv"), CrLfLines({"          11", "          21", "", "", "", "", ""}));
}

TEST(ExportSettings, ARangeBeyondTheRecordIsClippedWithAWarning) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "five.wfm", FiveFrames());
  wfmtest::WriteWfm(dir / "db.wfm", SmallDatabase());
  // Both ranges start inside the record and end past it: 4:9 of five frames becomes 4 to 5, and
  // 3:7 of three points becomes 3 alone. That leaves 42 and 52, a warning for each range and a
  // status of 0.
  RunResult waveform = RunMorvaneIn(dir, {"-t", "mlab", "--frames", "4:9", "--points", "3:7", "five.wfm"});
  EXPECT_EQ(waveform.exitStatus, 0);
  EXPECT_EQ(waveform.err,
            "Morvane: Warning - five.wfm has 5 frames; --frames 4:9 exports frames 4 to 5\n"
            "Morvane: Warning - five.wfm has 3 points; --points 3:7 exports point 3 alone\n"
            "Morvane: Success.  five.wfm converted to five.dat\n");
  EXPECT_EQ(ReadFileBytes(dir / "five.dat"), CrLfLines({"          42", "          52"}));

  // A range that starts past the record would be read from whatever follows the curve: refused,
  // with nothing left under the output's name.
  struct Past {
    std::vector<std::string> range;
    // The message without its prefix, also used as the trace text of the case.
    std::string reason;
  };
  // A single number is reported as a range, so 6 comes back as 6:6. The second case starts at 4,
  // the first point past the three recorded.
  const Past pastCases[] = {
      {{"--frames", "6"}, "five.wfm has 5 frames; --frames 6:6 starts past the end of the record"},
      {{"--points", "4:9"}, "five.wfm has 3 points; --points 4:9 starts past the end of the record"},
  };
  for (const Past& c : pastCases) {
    SCOPED_TRACE(c.reason);
    std::vector<std::string> arguments = {"-t", "mlab", "-o", "past.dat", "five.wfm"};
    arguments.insert(arguments.begin(), c.range.begin(), c.range.end());
    RunResult past = RunMorvaneIn(dir, arguments);
    EXPECT_EQ(past.exitStatus, 1);
    EXPECT_EQ(past.err, "Morvane: Fatal Error - " + c.reason + "\nMorvane: Fatal Error - five.wfm was not converted\n");
    EXPECT_FALSE(FileExists(dir / "past.dat"));
  }

  // A database's columns likewise, in every layout: the spreadsheet one would start again at its
  // first column, the math-package one would write nothing.
  RunResult database = RunMorvaneIn(dir, {"-t", "csv", "--no-header", "--points", "3:", "db.wfm", "--points", "9:12"});
  // --points is given twice and the message names 9:12, so the later range replaces the earlier
  // one. The first, 3:, starts within the four columns and would not have been refused.
  EXPECT_EQ(database.exitStatus, 1);
  EXPECT_EQ(database.err, "Morvane: Fatal Error - db.wfm has 4 columns; --points 9:12 starts past the end of the record\n"
                          "Morvane: Fatal Error - db.wfm was not converted\n");
  // This must be checked before the next run, which writes db.csv under the same default name.
  EXPECT_FALSE(FileExists(dir / "db.csv"));
  RunResult clipped = RunMorvaneIn(dir, {"-t", "csv", "--no-header", "--points", "3:9", "db.wfm"});
  EXPECT_EQ(clipped.exitStatus, 0);
  EXPECT_EQ(clipped.err, "Morvane: Warning - db.wfm has 4 columns; --points 3:9 exports columns 3 to 4\n"
                         "Morvane: Success.  db.wfm converted to db.csv\n");
}

// An output that cannot be created is reported before anything about the input's contents: no
// clipping warning, no word of a file that is not a waveform.
TEST(ExportSettings, AnOutputThatCannotBeCreatedComesBeforeTheClippingWarningAndTheInputsContents) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "five.wfm", FiveFrames());
  WriteFileBytes(dir / "bad.wfm", "not a waveform");
  // Each input would bring its own message if the order changed: the good one a warning that 4:9
  // is clipped, the bad one an unknown byte order mark.
  for (const char* input : {"five.wfm", "bad.wfm"}) {
    SCOPED_TRACE(input);
    // The directory nodir does not exist and is not created for an output named outright, unlike
    // the directory given with -d in the batch tests.
    RunResult run = RunMorvaneIn(dir, {"--frames", "4:9", input, "/CSV", "nodir/out.csv"});
    EXPECT_EQ(run.exitStatus, 1);
    // The whole error text is compared, so one extra line about the input fails the test.
    EXPECT_EQ(run.err, "Morvane: Fatal Error - Cannot open nodir/out.csv for writing...\n");
  }
}

TEST(ExportSettings, HeaderFileBesideTheMathLayout) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "five.wfm", FiveFrames());
  RunResult run = RunMorvaneIn(dir, {"-t", "mcad", "--header-file", "five.hdr", "--frames", "2:3", "five.wfm"});
  EXPECT_EQ(run.exitStatus, 0);
  // The header values describe the export: three points at an interval of 0.5 and, on the last
  // line, the two frames picked by 2:3, not the five recorded.
  EXPECT_EQ(ReadFileBytes(dir / "five.hdr"), CrLfLines({"3", "  0.5", "0", "           0", "           0", "2"}));
  // Two frames of three points make six lines, each a 12-character field plus CR LF.
  EXPECT_EQ(ReadFileBytes(dir / "five.dat").size(), 6u * 14u);

  // A spreadsheet layout has its header cells in the output itself. Asking for a separate header
  // file is a usage error with status 2, where a failed conversion gives 1, and it is found before
  // the output is created.
  RunResult spreadsheet = RunMorvaneIn(dir, {"--header-file", "x.hdr", "five.wfm", "/CSV", "x.csv"});
  EXPECT_EQ(spreadsheet.exitStatus, 2);
  EXPECT_EQ(spreadsheet.err, "Morvane: Usage error - --header-file serves only mcad and mlab; see morvane --help\n");
  EXPECT_FALSE(FileExists(dir / "x.csv"));
}

TEST(ExportSettings, NotANumberTextLineEndsAndExactNumbers) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", WithNotANumber());
  RunResult run = RunMorvaneIn(dir, {"-t", "csv", "--nan", "nan", "--line-ends", "lf", "--exact", "in.wfm"});
  EXPECT_EQ(run.exitStatus, 0);
  // Time and value share the lines of the seven-line header block. The four samples fill the first
  // four lines, from -5e-7 in steps of 2.5e-7, and the other three keep empty cells so that the
  // number of columns does not change.
  EXPECT_EQ(ReadFileBytes(dir / "in.csv"), testtext::Lines({
                                                R"("Record Length",4,"Points",-5e-007,0.1)",
                                                R"("Sample Interval",2.5e-007,s,-2.5e-007,nan)",
                                                R"("Trigger Point",2,"Samples",0,-2.5)",
                                                R"("Trigger Time",0,s,2.5e-007,0.3333333333333333)",
                                                R"("",,,)",
                                                R"("Horizontial Offset",-5e-007,s,)",
                                                R"(,,,)",
                                            }));

  // Without --exact the values have seven significant digits in a 12-character field. The NaN text
  // is written as given, in its own case and without padding.
  RunMorvaneIn(dir, {"-t", "mlab", "-o", "fixed.dat", "in.wfm", "--nan", "NaN"});
  EXPECT_EQ(ReadFileBytes(dir / "fixed.dat"), CrLfLines({"         0.1", "NaN", "        -2.5", "   0.3333333"}));
}

// The first Python that has numpy, or nothing.
std::string PythonWithNumpy() {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    // An interpreter that is missing and one that lacks numpy both give a nonzero status, so the
    // loop goes on to the next candidate; the error text is dropped to keep the test log quiet.
    if (std::system((std::string(python) + " -c 'import numpy' 2>/dev/null").c_str()) == 0) return python;
  }
  return {};
}

TEST(ExportSettings, NotANumberTextIsReadByNumpy) {
  const std::string python = PythonWithNumpy();
  if (python.empty()) GTEST_SKIP() << "numpy is not installed";
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", WithNotANumber());
  // Asserted, since without in.dat the script would fail for a reason that has nothing to do with
  // the NaN text.
  ASSERT_EQ(RunMorvaneIn(dir, {"-t", "mlab", "--nan", "nan", "in.wfm"}).exitStatus, 0);
  // The script stands between single quotes in the shell command below, so it must contain none
  // itself. Comparing with -2.5 is exact because a double holds that value without rounding.
  const std::string script = "import numpy, sys; v = numpy.loadtxt(sys.argv[1]); "
                             "sys.exit(0 if len(v) == 4 and numpy.isnan(v[1]) and v[2] == -2.5 else 1)";
  EXPECT_EQ(std::system((python + " -c '" + script + "' " + (dir / "in.dat")).c_str()), 0);
}

TEST(StandardStreams, DataAloneGoesToTheStandardOutput) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "five.wfm", FiveFrames());
  RunResult run = RunMorvaneIn(dir, {"-t", "mlab", "-o", "-", "--frames", "5", "five.wfm"});
  EXPECT_EQ(run.exitStatus, 0);
  // The data must be the whole standard output; the success line goes to the error stream, where
  // it cannot mix with what the next program in a pipe reads.
  EXPECT_EQ(run.out, CrLfLines({"          50", "          51", "          52"}));
  EXPECT_EQ(run.err, "Morvane: Success.  five.wfm converted to standard output\n");
  // Neither a file called "-" nor the default five.dat may appear.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"five.wfm"});
}

// A bad file among good ones costs the batch its status of 0, but the others are still converted.
TEST(Batch, EachFileOnItsOwnWithJobs) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "a.wfm", FiveFrames());
  wfmtest::WriteWfm(dir / "b.wfm", SmallDatabase());
  wfmtest::WriteWfm(dir / "c.wfm", WithNotANumber());
  testproc::WriteFileBytes(dir / "bad.wfm", "not a waveform at all");
  RunResult batch = RunMorvaneIn(dir, {"-t", "txt", "-j", "4", "-d", "out", "a.wfm", "bad.wfm", "b.wfm", "c.wfm"});
  EXPECT_EQ(batch.exitStatus, 1);
  EXPECT_EQ(batch.out, "");
  // Four jobs may finish in any order, so the lines are looked up one by one; the totals alone
  // have a fixed place, at the end.
  for (const char* line : {"Morvane: Success.  a.wfm converted to out/a.txt\n",
                           "Morvane: Success.  b.wfm converted to out/b.txt\n",
                           "Morvane: Success.  c.wfm converted to out/c.txt\n",
                           "Morvane: Fatal Error - bad.wfm is not a waveform file (unknown byte order mark)\n",
                           "Morvane: Fatal Error - bad.wfm was not converted\n"}) {
    EXPECT_NE(batch.err.find(line), std::string::npos) << line;
  }
  EXPECT_TRUE(batch.err.ends_with("Morvane: 3 converted, 1 failed\n")) << batch.err;
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.wfm", "b.wfm", "bad.wfm", "c.wfm", "out"}));

  // Converting the same inputs one at a time gives the reference. A difference would mean that
  // conversions running side by side disturb each other.
  for (const char* input : {"a", "b", "c"}) {
    SCOPED_TRACE(input);
    const std::string alone = std::string(input) + ".alone";
    ASSERT_EQ(RunMorvaneIn(dir, {"-t", "txt", "-o", alone, std::string(input) + ".wfm"}).exitStatus, 0);
    EXPECT_EQ(ReadFileBytes(dir / ("out/" + std::string(input) + ".txt")), ReadFileBytes(dir / alone));
  }
  RunOptions inOut;
  inOut.workingDirectory = dir / "out";
  // With -q a successful batch prints neither the success lines nor the totals.
  EXPECT_EQ(testproc::RunMorvane({"-t", "csv", "-q", "../a.wfm", "../b.wfm"}, inOut).err, "");
}

// A limit on open files lowers how many conversions go at once; it never fails a file.
#ifndef _WIN32  // resource limits
TEST(Batch, ALimitOnOpenFilesConvertsEveryFile) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' own checks open pipes, and report false faults where none is free.
  GTEST_SKIP() << "no limit on open files under the sanitizers, whose checks need descriptors of their own";
#endif
  TempDir dir;
  // Long enough that eight conversions overlap, each holding its input and output open.
  WfmRecipe recipe;
  for (int i = 0; i < 20'000; ++i) recipe.raw.push_back(i % 300);
  std::vector<std::string> inputs;
  for (int i = 0; i < 100; ++i) {
    inputs.push_back("in" + std::to_string(i) + ".wfm");
    // Every tenth input is a database, so both kinds of record are converted under the limit.
    wfmtest::WriteWfm(dir / inputs.back(), i % 10 == 0 ? SmallDatabase() : recipe);
  }
  // The reference outputs come from a run without the limit, and are compared byte for byte below.
  std::vector<std::string> unlimited = {"-q", "-t", "csv", "-d", "free"};
  unlimited.insert(unlimited.end(), inputs.begin(), inputs.end());
  ASSERT_EQ(RunMorvaneIn(dir, unlimited).exitStatus, 0);
  for (const std::string jobs : {"1", "8"}) {
    SCOPED_TRACE("-j " + jobs);
    std::vector<std::string> arguments = {"-t", "csv", "-j", jobs, "-d", "limited"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    RunOptions options;
    // The standard streams take three of the eight descriptors. The five left hold input and
    // output for at most two conversions, while eight jobs at once would need sixteen.
    options.limits = {{RLIMIT_NOFILE, 8}};
    RunResult run = RunMorvaneIn(dir, arguments, options);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(run.err.ends_with("Morvane: 100 converted, 0 failed\n")) << run.err;
    for (const std::string& input : inputs) {
      // Dropping three characters keeps the dot: in12.wfm becomes in12.csv.
      const std::string output = input.substr(0, input.size() - 3) + "csv";
      EXPECT_EQ(ReadFileBytes(dir / ("limited/" + output)), ReadFileBytes(dir / ("free/" + output))) << output;
    }
    // Without this the second round could pass on the files that the first one left.
    std::filesystem::remove_all(dir / "limited");
  }
}
#endif

TEST(Batch, CollidingOutputsAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "x.wfm", FiveFrames());
  ASSERT_EQ(std::system(("mkdir " + (dir / "a") + " " + (dir / "b")).c_str()), 0);
  wfmtest::WriteWfm(dir / "a/x.wfm", FiveFrames());
  wfmtest::WriteWfm(dir / "b/x.wfm", FiveFrames());
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // Names are compared by the file they lead to, not by spelling: ./x.csv and a/../x.csv both
  // count as x.csv, which does not even exist here. In the last case /MLAB gives x.wfm the default
  // output x.dat, the very name chosen for the header values.
  const Case cases[] = {
      {{"-t", "csv", "-d", "out", "a/x.wfm", "b/x.wfm"}, "a/x.wfm and b/x.wfm would both be converted to out/x.csv"},
      {{"-t", "csv", "x.wfm", "./x.csv"}, "./x.csv would be overwritten by the output of x.wfm"},
      {{"-t", "csv", "a/../x.csv"}, "a/../x.csv would be converted onto itself"},
      {{"-t", "mcad", "--header-file", "./a/x.wfm", "a/x.wfm"}, "a/x.wfm would be overwritten by the header values of a/x.wfm"},
      {{"--header-file", "x.dat", "x.wfm", "/MLAB"}, "x.dat cannot hold both the output and the header values of x.wfm"},
  };
  for (const Case& c : cases) {
    RunResult run = RunMorvaneIn(dir, c.arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "Morvane: Fatal Error - " + c.error + "; nothing was converted\n");
  }
  // The directory out is missing too, so the check comes before any directory is made.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a", "b", "x.wfm"}));
}

// Runs side by side each have a temporary output; an interruption removes every one of them.
#ifndef _WIN32  // signals, and a view of another process's files
TEST(Batch, AnInterruptionLeavesNoFileOfAnyRun) {
  TempDir dir;
  WfmRecipe recipe;
  recipe.sampleFormat = wfmtest::kInt8;
  const std::vector<std::string> inputs = {"a.wfm", "b.wfm", "c.wfm", "d.wfm"};
  for (const std::string& input : inputs) {
    // Twenty million points per file keep the conversions busy long enough to be interrupted. The
    // function supplies values from -100 to 99, all within int8.
    wfmtest::WriteLargeWfm(dir / input, recipe, 20'000'000, [](std::uint32_t, std::uint32_t point) {
      return static_cast<double>(point % 200) - 100;
    });
  }
  RunOptions options;
  options.workingDirectory = dir.Path();
  std::vector<std::string> arguments = {"-t", "csv", "-j", "4", "-d", "out"};
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  // The child runs while the test goes on, so the test can watch its files and signal it in
  // mid-conversion.
  testproc::Child child(arguments, options);
  // Signalled once every run has text in its temporary file: a fast machine finishes these runs in
  // a fraction of a second, so a fixed wait could find them done.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Four jobs for four inputs let all conversions be open at once, which this count relies on. The
  // deadline keeps a child that never gets there from hanging the test.
  while (testproc::UnnamedFilesWithText(child.Id()) < inputs.size() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::kill(child.Id(), SIGINT);
  RunResult run = child.Finish();
  // A run ended by a signal reports 128 plus its number, as shells do: 130 for SIGINT.
  EXPECT_EQ(run.exitStatus, 128 + SIGINT);
  // Asserted first, since iterating over a missing directory throws. It also shows that the run
  // had begun its output, so that an empty directory means something.
  ASSERT_TRUE(std::filesystem::is_directory(dir / "out"));
  for (const auto& entry : std::filesystem::directory_iterator(dir / "out")) ADD_FAILURE() << "left: " << entry.path();
}
#endif

// Options say that the converter form is meant; the bare usage line would not tell what is missing.
TEST(UsageErrors, OptionsWithoutAFormatSaySo) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", FiveFrames());
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--frames", "2:3", "in.wfm"}, std::vector<std::string>{"-q", "in.wfm"},
        std::vector<std::string>{"in.wfm", "--no-header", "out.csv"}, std::vector<std::string>{"-q"}}) {
    RunResult run = RunMorvaneIn(dir, arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, "Morvane: Usage error - no output format: add -t csv|txt|mcad|mlab|npy|mat|png|svg (see morvane --help)\n");
    EXPECT_EQ(run.out, "");
  }
  // Without an option, the specified usage text; with a switch, the specified form runs.
  EXPECT_EQ(RunMorvaneIn(dir, {"in.wfm"}).err,
            "\nUsage: Morvane [ /? | InputFile [ /TXT | /CSV | /MCAD | /MLAB ] [OutputFile] ]\n");
  EXPECT_EQ(RunMorvaneIn(dir, {"-q", "in.wfm", "/CSV"}).exitStatus, 0);
  EXPECT_EQ(RunMorvaneIn(dir, {"-q", "/?"}).exitStatus, 0);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.csv", "in.wfm"}));
  // A format name in capitals is the same format.
  RunResult capitals = RunMorvaneIn(dir, {"-t", "MLAB", "in.wfm"});
  EXPECT_EQ(capitals.exitStatus, 0);
  EXPECT_EQ(capitals.err, "Morvane: Success.  in.wfm converted to in.dat\n");
}

TEST(UsageErrors, NameTheOptionAndOpenNothing) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", FiveFrames());
  // One bad value in each form: a range whose end is no number, and an orientation that does not
  // exist.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--points", "9:x", "in.wfm", "/CSV"},
        std::vector<std::string>{"-t", "csv", "--orientation", "7", "in.wfm"}}) {
    RunResult run = RunMorvaneIn(dir, arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    // The first line end is also the last character, so the message is exactly one line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    // The first argument tells the two cases apart: the list that starts with --points must name
    // that option, the other one --orientation.
    EXPECT_NE(run.err.find(arguments[0] == "--points" ? "--points" : "--orientation"), std::string::npos);
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.wfm"});
}

TEST(Help, ShowsBothFormsEveryOptionAndTheExitStatuses) {
  for (const char* flag : {"-h", "--help"}) {
    RunResult run = RunMorvane({flag});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with("Usage: morvane [OPTIONS] INPUT /TXT|/CSV|/MCAD|/MLAB [OUTPUT]\n"
                                    "       morvane -t csv|txt|mcad|mlab|npy|mat|png|svg [OPTIONS] INPUT...\n"));
    // The names come from the program's own option table, so an option added there without a place
    // in the help text fails here with no change to this test.
    for (const OptionSpec& recipe : kOptions) {
      EXPECT_NE(run.out.find("--" + std::string(recipe.longName)), std::string::npos) << recipe.longName;
    }
    EXPECT_NE(run.out.find("Exit status: 0"), std::string::npos);
  }
  for (const char* flag : {"-V", "--version"}) {
    RunResult run = RunMorvane({flag});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, std::string("morvane ") + morvane::kVersion + "\n");
  }
}

}  // namespace
