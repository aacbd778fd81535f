// A read error costs only the bytes it hits. A shim preloaded into the program fails every read of
// the input at one offset, as a bad sector would; the output must match the file's true content up
// to the failure, and what is read after it must come from the right place.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"


using testproc::ReadFileBytes;
using testproc::RunMorvaneIn;
using testproc::RunOptions;
using testproc::RunResult;
using testproc::TempDir;
using wfmtest::WfmRecipe;

namespace {

constexpr std::uint32_t kHeaderEnd = 838;

// `fault` is FAULT_SHIM_READ_OFFSET (a read error there) or FAULT_SHIM_GROW_AT_OFFSET.
RunResult RunWithShim(const TempDir& dir, const std::vector<std::string>& arguments, long offset,
                      const std::string& fault = "FAULT_SHIM_READ_OFFSET") {
  RunOptions options;
  options.environment = {{"LD_PRELOAD", FAULT_SHIM},
                         {"FAULT_SHIM_READ_FILE", dir / "in.wfm"},
                         {fault, std::to_string(offset)},
                         // The sanitizers' runtime would otherwise insist on being loaded first.
                         {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  return RunMorvaneIn(dir, arguments, options);
}

RunResult RunWithReadErrorAt(const TempDir& dir, long offset, const std::string& formatSwitch) {
  return RunWithShim(dir, {"in.wfm", formatSwitch, "out.dat"}, offset);
}

std::string CleanOutput(const TempDir& dir, const std::string& formatSwitch) {
  EXPECT_EQ(RunMorvaneIn(dir, {"in.wfm", formatSwitch, "clean.dat"}).exitStatus, 0);
  return ReadFileBytes(dir / "clean.dat");
}

std::vector<std::string> Split(const std::string& text, const std::string& separators) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string::npos) end = text.size();
    pieces.push_back(text.substr(start, end - start));
    start = text.find_first_not_of(separators, end);
    if (start == std::string::npos) break;
  }
  return pieces;
}

WfmRecipe Waveform() {
  WfmRecipe recipe;
  for (int i = 0; i < 100'000; ++i) recipe.raw.push_back(static_cast<double>(i % 30000) - 15000);
  return recipe;
}

TEST(ReadError, InsideTheHeaderIsReportedAsAnUnreadableHeader) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", Waveform());
  for (long offset : {2L, 100L, 500L, 808L}) {
    SCOPED_TRACE(offset);
    RunResult run = RunWithReadErrorAt(dir, offset, "/CSV");
    EXPECT_EQ(run.err,
              "Morvane: Fatal Error - Cannot read the header of in.wfm\n"
              "Morvane: Fatal Error - Conversion failed...could not create out.dat\n");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.wfm"});
  }
}

// The points before the failure are those of the file, the point it hits is not available, and the
// blocks after it are read again from their own place.
TEST(ReadError, InsideTheCurveCostsOnlyThePointsItHits) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", Waveform());
  const std::vector<std::string> clean = Split(CleanOutput(dir, "/MLAB"), "\r\n");
  ASSERT_EQ(clean.size(), 100'000u);
  // Right after the header's read-ahead; inside a sample in the middle; the last sample.
  for (long offset : {5000L, kHeaderEnd + 2L * 50'001 + 1, kHeaderEnd + 2L * 99'999}) {
    SCOPED_TRACE(offset);
    RunResult run = RunWithReadErrorAt(dir, offset, "/MLAB");
    EXPECT_EQ(run.err.find("Fatal"), std::string::npos) << run.err;
    EXPECT_EQ(run.exitStatus, 0);
    const std::vector<std::string> lines = Split(ReadFileBytes(dir / "out.dat"), "\r\n");
    ASSERT_EQ(lines.size(), clean.size());
    const auto failed = static_cast<std::size_t>((offset - kHeaderEnd) / 2);
    EXPECT_TRUE(std::equal(clean.begin(), clean.begin() + failed, lines.begin())) << "before the failure";
    EXPECT_EQ(lines[failed], "#N/A");
    if (failed + 1 < clean.size()) {
      EXPECT_EQ(lines.back(), clean.back()) << "after the failure";
    }
  }
}

// 300 columns of 200 cells in column order; no count is 0.
WfmRecipe Database() {
  WfmRecipe recipe;
  recipe.database = true;
  recipe.storageType = 5;
  recipe.cells.assign(300, std::vector<std::int64_t>(200, 0));
  for (std::uint32_t c = 0; c < 300; ++c)
    for (std::uint32_t r = 0; r < 200; ++r) recipe.cells[c][r] = 72623859790382856 + 1000003 * c + r;
  return recipe;
}

// Cells that the failure hits read as 0; every other cell comes from its own place.
TEST(ReadError, InsideADatabaseCostsOnlyTheCellsItHits) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", Database());
  for (const std::string formatSwitch : {"/MLAB", "/CSV"}) {
    SCOPED_TRACE(formatSwitch);
    const std::vector<std::string> clean = Split(CleanOutput(dir, formatSwitch), "\r\n,\t");
    for (long cell : {0L, 7'777L, 59'999L}) {
      SCOPED_TRACE(cell);
      RunResult run = RunWithReadErrorAt(dir, kHeaderEnd + 8 * cell + 3, formatSwitch);
      EXPECT_EQ(run.err.find("Fatal"), std::string::npos) << run.err;
      EXPECT_EQ(run.exitStatus, 0);
      const std::vector<std::string> cells = Split(ReadFileBytes(dir / "out.dat"), "\r\n,\t");
      ASSERT_EQ(cells.size(), clean.size());
      std::size_t differing = 0;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i] == clean[i]) continue;
        ++differing;
        EXPECT_EQ(cells[i], "0") << "cell text " << i << " read from the wrong place: " << cells[i];
      }
      EXPECT_GE(differing, 1u);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// A read error is said with the system's reason, the byte it struck and what it cost; the converter
// form keeps the output and answers 3, the specified form keeps its status 0.

std::size_t CountOf(const std::vector<std::string>& pieces, const std::string& piece) {
  return static_cast<std::size_t>(std::count(pieces.begin(), pieces.end(), piece));
}

TEST(ReadError, IsNamedWithItsCauseWhereItStruckAndWhatItCost) {
  struct Case {
    std::string name;
    bool database;
    long failingItem;  // the point or cell that the error strikes
    std::vector<std::string> arguments;
    int status;
  };
  const std::vector<Case> cases = {
      {"curve, specified form", false, 50'001, {"in.wfm", "/MLAB", "out.dat"}, 0},
      {"curve, converter form", false, 70'000, {"-t", "mlab", "-o", "out.dat", "in.wfm"}, 3},
      {"database, specified form", true, 7'777, {"in.wfm", "/MLAB", "out.dat"}, 0},
      {"database, converter form", true, 30'000, {"-t", "mlab", "-o", "out.dat", "in.wfm"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    wfmtest::WriteWfm(dir / "in.wfm", c.database ? Database() : Waveform());
    const long width = c.database ? 8 : 2;
    const long offset = kHeaderEnd + width * c.failingItem + 1;
    RunResult run = RunWithShim(dir, c.arguments, offset);
    EXPECT_EQ(run.exitStatus, c.status) << run.err;
    static const std::regex kWarning(
        "Morvane: Warning - in\\.wfm: read error at byte ([0-9]+) \\(Input/output error\\): "
        "(points|cells) ([0-9]+) to ([0-9]+) are missing\n");
    std::smatch found;
    const std::string firstLine = run.err.substr(0, run.err.find('\n') + 1);
    ASSERT_TRUE(std::regex_match(firstLine, found, kWarning)) << run.err;
    EXPECT_EQ(found[1], std::to_string(offset));
    EXPECT_EQ(found[2], c.database ? "cells" : "points");
    const long first = std::stol(found[3]), last = std::stol(found[4]);
    EXPECT_EQ(first, c.failingItem + 1) << "counted from 1, from the item the error struck";
    EXPECT_GE(last, first);
    // Nothing of it is taken for a truncated file, and nothing failed.
    EXPECT_EQ(run.err.find("truncated"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Fatal"), std::string::npos) << run.err;
    // The output is kept, and it lacks exactly what the warning says.
    const std::vector<std::string> values = Split(ReadFileBytes(dir / "out.dat"), "\r\n\t");
    if (c.database) {
      EXPECT_EQ(CountOf(values, "0"), static_cast<std::size_t>(last - first + 1));
    } else {
      EXPECT_EQ(CountOf(values, "#N/A"), static_cast<std::size_t>(last - first + 1));
    }
  }
}

// Several inputs: the one with a read error is converted with data missing, which the summary and
// the status say.
TEST(ReadError, InABatchIsCountedApartFromFailures) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", Waveform());
  wfmtest::WriteWfm(dir / "other.wfm", Waveform());
  RunResult run = RunWithShim(dir, {"-t", "mlab", "in.wfm", "other.wfm"}, kHeaderEnd + 2 * 10'000);
  EXPECT_EQ(run.exitStatus, 3);
  EXPECT_NE(run.err.find("Morvane: 2 converted (1 with data missing), 0 failed\n"), std::string::npos) << run.err;
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.dat", "in.wfm", "other.dat", "other.wfm"}));
}

TEST(ReadError, AnInputThatGrowsDuringTheRunIsSaid) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", Waveform());
  const std::size_t size = ReadFileBytes(dir / "in.wfm").size();
  const std::string warning = "Morvane: Warning - in.wfm changed while it was converted: its size went from " +
                              std::to_string(size) + " to " + std::to_string(size + 1024) + " bytes\n";
  const long during = kHeaderEnd + 2 * 30'000;
  RunResult specified = RunWithShim(dir, {"in.wfm", "/MLAB", "out.dat"}, during, "FAULT_SHIM_GROW_AT_OFFSET");
  EXPECT_EQ(specified.exitStatus, 0);
  EXPECT_EQ(specified.err, warning);
  wfmtest::WriteWfm(dir / "in.wfm", Waveform());
  RunResult converter =
      RunWithShim(dir, {"-t", "mlab", "-o", "out.dat", "in.wfm"}, during, "FAULT_SHIM_GROW_AT_OFFSET");
  EXPECT_EQ(converter.exitStatus, 3);
  EXPECT_EQ(converter.err.substr(0, warning.size()), warning);
  // What was read is still the file as it was.
  EXPECT_EQ(ReadFileBytes(dir / "out.dat"), CleanOutput(dir, "/MLAB"));
}

}  // namespace
