// Choosing points by time (--time) and thinning them (--every): the time values as the parser reads
// them, the mapping from times to points at its boundaries, and the program's outputs, which must
// equal those of the same points named by number, or every Nth line of the whole output.
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/option_values.h"
#include "app/options.h"
#include "export/point_times.h"
#include "tests/support/fake_waveform_helpers.h"
#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"

using namespace morvane::detail;
using namespace morvane::cli;

using testproc::ReadFileBytes;
using testproc::RunMorvaneIn;
using testproc::RunResult;
using testproc::TempDir;

namespace {

constexpr double kOpen = std::numeric_limits<double>::infinity();

struct TimeCase {
  const char* text;
  std::optional<option_values::TimeRange> expected;
};

class TimeValues : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeValues, ReadAsTheDoubleOfTheSameDecimal) {
  const std::optional<option_values::TimeRange> parsed = option_values::ParseTimeRange(GetParam().text);
  ASSERT_EQ(parsed.has_value(), GetParam().expected.has_value()) << GetParam().text;
  if (!parsed) return;
  // Exactly the double of the decimal: a prefix is not a multiplication that rounds twice.
  EXPECT_EQ(parsed->first, GetParam().expected->first) << GetParam().text;
  EXPECT_EQ(parsed->last, GetParam().expected->last) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Times, TimeValues,
    ::testing::Values(
        // Every prefix, with and without the unit.
        TimeCase{"-1ms:2ms", {{-1e-3, 2e-3}}}, TimeCase{"-1m:2m", {{-1e-3, 2e-3}}},
        TimeCase{"0.1us:0.3us", {{0.1e-6, 0.3e-6}}}, TimeCase{"0.1u:0.3u", {{1e-7, 3e-7}}},
        TimeCase{"0.1\u00b5s:0.3\u00b5s", {{1e-7, 3e-7}}}, TimeCase{"0.1\u00b5:3\u00b5", {{1e-7, 3e-6}}},
        TimeCase{"0:10ns", {{0, 1e-8}}}, TimeCase{"0.7n:0.9n", {{7e-10, 9e-10}}},
        TimeCase{"1ps:3p", {{1e-12, 3e-12}}}, TimeCase{"-2s:3", {{-2, 3}}}, TimeCase{"0.1:0.3s", {{0.1, 0.3}}},
        // Open ends, exponents, signs and points.
        TimeCase{"-500us:", {{-5e-4, kOpen}}}, TimeCase{":1.5e-3", {{-kOpen, 1.5e-3}}},
        TimeCase{"1.5e-3ms:+2E+1us", {{1.5e-6, 2e-5}}}, TimeCase{".5ms:5.ms", {{5e-4, 5e-3}}},
        TimeCase{"1ms:1ms", {{1e-3, 1e-3}}},
        // Malformed.
        TimeCase{"", std::nullopt}, TimeCase{":", std::nullopt}, TimeCase{"1ms", std::nullopt},
        TimeCase{"2ms:1ms", std::nullopt}, TimeCase{"1:2:3", std::nullopt}, TimeCase{"ms:1", std::nullopt},
        TimeCase{"1ks:2", std::nullopt}, TimeCase{"1 ms:2", std::nullopt}, TimeCase{"1mss:2", std::nullopt},
        TimeCase{"s:1", std::nullopt}, TimeCase{"1e:2", std::nullopt}, TimeCase{"--1:2", std::nullopt},
        TimeCase{"+-1:2", std::nullopt}, TimeCase{"inf:2", std::nullopt}, TimeCase{"nan:2", std::nullopt},
        TimeCase{"1e999:", std::nullopt}, TimeCase{"1..2:3", std::nullopt}, TimeCase{"0x10:20", std::nullopt},
        TimeCase{"1m s:2", std::nullopt}, TimeCase{".:1", std::nullopt}),
    [](const ::testing::TestParamInfo<TimeCase>& info) { return "case" + std::to_string(info.index); });

std::string UsageErrorOf(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "morvane");
  const ParsedCommandLine parsed = ParseOptions(static_cast<int>(arguments.size()), arguments.data());
  return parsed.action == Action::usageError ? parsed.usageError : "(accepted)";
}

TEST(PointSelectionOptions, MalformedValuesAndConflictsAreUsageErrorsNamingTheOption) {
  EXPECT_EQ(UsageErrorOf({"-t", "csv", "--time", "1ms", "x.wfm"}),
            "invalid value '1ms' for --time (expected START:END, times such as -1ms:2ms, -500us: or :1.5e-3)");
  EXPECT_EQ(UsageErrorOf({"-t", "csv", "--time=2:1", "x.wfm"}),
            "invalid value '2:1' for --time (expected START:END, times such as -1ms:2ms, -500us: or :1.5e-3)");
  for (const char* step : {"0", "-3", "x", "", "2.5"}) {
    EXPECT_EQ(UsageErrorOf({"-t", "csv", "--every", step, "x.wfm"}),
              std::string("invalid value '") + step + "' for --every (expected a count of at least 1)");
  }
  EXPECT_EQ(UsageErrorOf({"-t", "csv", "--time", "0:1ms", "--points", "3", "x.wfm"}),
            "--time and --points both choose the points; give one");
  EXPECT_EQ(UsageErrorOf({"x.wfm", "/CSV", "--points", "3", "--time", "0:1"}),
            "--time and --points both choose the points; give one");
  // A negative start is the option's value, not an option.
  EXPECT_EQ(UsageErrorOf({"-t", "npy", "--time", "-1ms:", "--every", "4", "x.wfm"}), "(accepted)");
}

// Ten points 1 ms apart with the trigger at the fourth: times -3 ms to 6 ms.
testwfm::FakeWaveform TenPoints(double interval = 1e-3) {
  testwfm::FakeWaveform w;
  w.SetFrames({std::vector<double>(10, 0.0)});
  w.sampleInterval = interval;
  w.triggerPoint = 3;
  return w;
}

TEST(TimesToPoints, TakeEveryPointWhosePrintedTimeLiesInTheRangeEndsIncluded) {
  testwfm::FakeWaveform w = TenPoints();
  auto indices = [&](double first, double last) {
    const TimeIndices found = IndicesOfTimes(w, first, last);
    return std::to_string(found.firstIndex) + ":" + std::to_string(found.lastIndex);
  };
  // The ends are the times exactly as GetSampleTime gives them.
  EXPECT_EQ(indices(w.GetSampleTime(1), w.GetSampleTime(5)), "1:5");
  EXPECT_EQ(indices(std::nextafter(w.GetSampleTime(1), kOpen), std::nextafter(w.GetSampleTime(5), -kOpen)), "2:4");
  EXPECT_EQ(indices(-kOpen, kOpen), "0:9");
  EXPECT_EQ(indices(-1, 1), "0:9");
  EXPECT_EQ(indices(-kOpen, 0), "0:3");
  EXPECT_EQ(indices(0.0015, 0.0017), "5:4");  // between two points: none
  EXPECT_EQ(indices(0.007, 1), "10:9");       // after the last
  EXPECT_EQ(indices(-1, -0.004), "0:-1");     // before the first

  // Times that fall as the index grows.
  testwfm::FakeWaveform falling = TenPoints(-1e-3);
  const TimeIndices down = IndicesOfTimes(falling, falling.GetSampleTime(6), falling.GetSampleTime(2));
  EXPECT_EQ(down.firstIndex, 2);
  EXPECT_EQ(down.lastIndex, 6);

  // A zero interval puts every point at 0.
  testwfm::FakeWaveform still = TenPoints(0.0);
  EXPECT_EQ(IndicesOfTimes(still, 0, 0).lastIndex, 9);
  EXPECT_LT(IndicesOfTimes(still, 1e-9, 1).lastIndex, IndicesOfTimes(still, 1e-9, 1).firstIndex);
}

TEST(TimesToPoints, RequestedPointsAreTheSettingsOwnWithoutTimes) {
  testwfm::FakeWaveform w = TenPoints();
  morvane::ExportSettings s = morvane::DefaultExportSettings();
  s.firstPoint = 4;
  s.lastPoint = 7;
  EXPECT_EQ(RequestedPoints(w, s).first, 4);
  EXPECT_EQ(RequestedPoints(w, s).last, 7);
  s.pointsByTime = true;
  s.firstTime = -0.0005;
  s.lastTime = 0.002;
  EXPECT_EQ(RequestedPoints(w, s).first, 4);  // point 4 (index 3) is at 0
  EXPECT_EQ(RequestedPoints(w, s).last, 6);
  s.firstTime = 0.5;
  s.lastTime = 0.6;
  EXPECT_EQ(RequestedPoints(w, s).first, 11);  // past the end
}

// 1000 points of a ramp 1 us apart, the trigger at point 201; two frames.
wfmtest::WfmRecipe Ramp(int frames = 1) {
  wfmtest::WfmRecipe recipe;
  for (int frame = 0; frame < frames; ++frame) {
    for (int point = 0; point < 1000; ++point) recipe.raw.push_back(point % 700 - 300 + 1000 * frame);
  }
  recipe.frames = frames;
  recipe.scale = 0.001;
  recipe.sampleInterval = 1e-6;
  recipe.horizontalOffset = -2e-4;
  recipe.label = "CH1";
  recipe.verticalUnits = "V";
  return recipe;
}

// Four columns by three rows, 1 us apart, the trigger at the second: cell (c, r) holds 10c + r.
wfmtest::WfmRecipe Database() {
  wfmtest::WfmRecipe recipe;
  recipe.database = true;
  recipe.cells = {{0, 1, 2}, {10, 11, 12}, {20, 21, 22}, {30, 31, 32}, {40, 41, 42}};
  recipe.sampleInterval = 1e-6;
  recipe.horizontalOffset = -1e-6;
  return recipe;
}

// The lines of a text, each with the CR of its line end, if any.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ConvertedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    wfmtest::WriteWfm(dir_ / "ramp.wfm", Ramp());
    wfmtest::WriteWfm(dir_ / "two.wfm", Ramp(2));
    wfmtest::WriteWfm(dir_ / "db.wfm", Database());
  }

  // The output of a run that must succeed.
  std::string Output(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"-q", "-o", "out"});
    const RunResult run = RunMorvaneIn(dir_, arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return ReadFileBytes(dir_ / "out");
  }

  TempDir dir_;
};

TEST_F(ConvertedFiles, ATimeRangeGivesTheBytesOfItsPoints) {
  for (const char* format : {"csv", "txt", "mlab", "npy"}) {
    for (const char* input : {"ramp.wfm", "two.wfm"}) {
      // Point 201 is at 0; 1 us apart.
      EXPECT_EQ(Output({"-t", format, "--time", "-100us:0.25ms", input}),
                Output({"-t", format, "--points", "101:451", input}))
          << format << " " << input;
      EXPECT_EQ(Output({"-t", format, "--time", "-0.2ms:", input}), Output({"-t", format, input}));
      EXPECT_EQ(Output({"-t", format, "--time", ":+0s", input}), Output({"-t", format, "--points", ":201", input}));
    }
    // A database's columns by their time: column 2 is at 0.
    EXPECT_EQ(Output({"-t", format, "--time", "0:2us", "db.wfm"}), Output({"-t", format, "--points", "2:4", "db.wfm"}))
        << format;
  }
  // The specified form with options too.
  RunMorvaneIn(dir_, {"ramp.wfm", "/TXT", "by-time", "--time", "1us:1us"});
  RunMorvaneIn(dir_, {"ramp.wfm", "/TXT", "by-number", "--points", "202"});
  EXPECT_EQ(ReadFileBytes(dir_ / "by-time"), ReadFileBytes(dir_ / "by-number"));
  EXPECT_EQ(LinesOf(ReadFileBytes(dir_ / "by-time")).size(), 7u);
}

TEST_F(ConvertedFiles, ATimeRangePastTheRecordIsClippedWithAWarningAndOneWithoutPointsFails) {
  RunResult wide = RunMorvaneIn(dir_, {"-t", "mlab", "--time", "-1ms:10ms", "-o", "wide", "ramp.wfm"});
  EXPECT_EQ(wide.exitStatus, 0);
  EXPECT_EQ(wide.err,
            "Morvane: Warning - ramp.wfm has 1000 points from -0.00019999999999999998 to 0.000799 s; --time -1ms:10ms exports points 1 "
            "to 1000\nMorvane: Success.  ramp.wfm converted to wide\n");
  EXPECT_EQ(ReadFileBytes(dir_ / "wide"), Output({"-t", "mlab", "ramp.wfm"}));

  RunResult none = RunMorvaneIn(dir_, {"-t", "mlab", "--time", "1ms:2ms", "-o", "none", "ramp.wfm"});
  EXPECT_EQ(none.exitStatus, 1);
  EXPECT_EQ(none.err,
            "Morvane: Fatal Error - ramp.wfm has 1000 points from -0.00019999999999999998 to 0.000799 s; --time 1ms:2ms holds none of "
            "them\nMorvane: Fatal Error - ramp.wfm was not converted\n");
  EXPECT_FALSE(testproc::FileExists(dir_ / "none"));

  RunResult between = RunMorvaneIn(dir_, {"-t", "csv", "--time", "0.2us:0.7us", "-o", "none", "db.wfm"});
  EXPECT_EQ(between.exitStatus, 1);
  EXPECT_NE(between.err.find("db.wfm has 5 columns from -1e-06 to 3e-06 s; --time 0.2us:0.7us holds none"),
            std::string::npos)
      << between.err;
}

std::string EveryNth(const std::vector<std::string>& lines, std::size_t first, std::size_t step, std::size_t end) {
  std::string kept;
  for (std::size_t i = first; i < end; i += step) kept += lines[i] + "\n";
  return kept;
}

TEST_F(ConvertedFiles, EveryNthPointIsEveryNthLineOfTheWholeOutput) {
  // Each frame on its own: the first point of a frame is always kept.
  const std::vector<std::string> all = LinesOf(Output({"-t", "mlab", "two.wfm"}));
  ASSERT_EQ(all.size(), 2000u);
  EXPECT_EQ(Output({"-t", "mlab", "--every", "10", "two.wfm"}), EveryNth(all, 0, 10, 1000) + EveryNth(all, 1000, 10, 2000));
  EXPECT_EQ(Output({"-t", "mlab", "--every", "7", "--points", "101:", "two.wfm"}),
            EveryNth(all, 100, 7, 1000) + EveryNth(all, 1100, 7, 2000));
  EXPECT_EQ(Output({"-t", "mlab", "--every", "1", "two.wfm"}), EveryNth(all, 0, 1, 2000));
  // A step beyond the range keeps its first point.
  EXPECT_EQ(Output({"-t", "mlab", "--every", "2147483647", "ramp.wfm"}), all[0] + "\n");

  // The time column goes with the values; the header cells count the points kept.
  const std::vector<std::string> table = LinesOf(Output({"-t", "csv", "--no-header", "--line-ends", "lf", "ramp.wfm"}));
  EXPECT_EQ(Output({"-t", "csv", "--no-header", "--line-ends", "lf", "--every", "10", "ramp.wfm"}),
            EveryNth(table, 0, 10, 1000));
  const std::vector<std::string> withHeader = LinesOf(Output({"-t", "csv", "--every", "10", "ramp.wfm"}));
  ASSERT_EQ(withHeader.size(), 100u);
  EXPECT_TRUE(withHeader[0].starts_with("\"Record Length\",100,")) << withHeader[0];
  EXPECT_TRUE(withHeader[1].ends_with(",    -0.00019,       -0.29\r")) << withHeader[1];
}

TEST_F(ConvertedFiles, EveryNthPointThinsTheBinaryFormatsAndTheDatabaseColumns) {
  // float64 values, 8 bytes each after the header; the header states the shape.
  const std::string all = Output({"-t", "npy", "two.wfm"});
  const std::string thinned = Output({"-t", "npy", "--every", "3", "--time", "1us:", "two.wfm"});
  EXPECT_NE(thinned.find("'shape': (2, 267)"), std::string::npos);
  const std::size_t header = all.size() - 2000 * 8, thinnedHeader = thinned.size() - 2 * 267 * 8;
  for (int frame = 0; frame < 2; ++frame) {
    for (int j = 0; j < 267; ++j) {
      ASSERT_EQ(thinned.substr(thinnedHeader + (frame * 267 + j) * 8, 8),
                all.substr(header + (frame * 1000 + 201 + 3 * j) * 8, 8))
          << frame << " " << j;
    }
  }
  // Columns 1, 3 and 5 of each row; and of each line when the lines are columns.
  EXPECT_EQ(Output({"-t", "mlab", "--every", "2", "db.wfm"}), "0\t20\t40\r\n1\t21\t41\r\n2\t22\t42\r\n");
  EXPECT_EQ(Output({"-t", "mlab", "--every", "2", "--orientation", "4", "db.wfm"}),
            "2\t1\t0\r\n22\t21\t20\r\n42\t41\t40\r\n");
  const std::vector<std::string> csv = LinesOf(Output({"-t", "csv", "--every", "2", "--points", "2:", "db.wfm"}));
  EXPECT_EQ(csv[0], "Total Rows,3,10,30\r");
  EXPECT_EQ(csv[3], "Total Columns,2,\r");
}

}  // namespace
