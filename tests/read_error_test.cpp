// A read error costs only the bytes it hits. A shim preloaded into the program fails every read of
// the input at one offset, as a bad sector would; the output must match the file's true content up
// to the failure, and what is read after it must come from the right place.
#include <algorithm>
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

RunResult RunWithReadErrorAt(const TempDir& dir, long offset, const std::string& formatSwitch) {
  RunOptions options;
  options.environment = {{"LD_PRELOAD", FAULT_SHIM},
                         {"FAULT_SHIM_READ_FILE", dir / "in.wfm"},
                         {"FAULT_SHIM_READ_OFFSET", std::to_string(offset)},
                         // The sanitizers' runtime would otherwise insist on being loaded first.
                         {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  return RunMorvaneIn(dir, {"in.wfm", formatSwitch, "out.dat"}, options);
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

// Cells that the failure hits read as 0; every other cell comes from its own place.
TEST(ReadError, InsideADatabaseCostsOnlyTheCellsItHits) {
  TempDir dir;
  WfmRecipe recipe;
  recipe.database = true;
  recipe.storageType = 5;
  recipe.cells.assign(300, std::vector<std::int64_t>(200, 0));
  for (std::uint32_t c = 0; c < 300; ++c)
    for (std::uint32_t r = 0; r < 200; ++r) recipe.cells[c][r] = 72623859790382856 + 1000003 * c + r;
  wfmtest::WriteWfm(dir / "in.wfm", recipe);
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

}  // namespace
