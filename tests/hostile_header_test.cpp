// A header that claims far more than its file holds: frames and database cells that lie wholly
// beyond the end of the file are never exported, so a file of a few hundred bytes makes a few lines
// with a warning, not billions of them.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "morvane/morvane.h"

#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"


using testproc::ReadFileBytes;
using testproc::RunMorvaneIn;
using testproc::RunResult;
using testproc::TempDir;
using wfmtest::WfmRecipe;

namespace {

constexpr std::size_t kAcquiredFrameCount = 150;  // version 3

std::vector<std::uint8_t> Built(const WfmRecipe& recipe, std::uint32_t claimedFrames, std::size_t keptBytes) {
  std::vector<std::uint8_t> bytes = wfmtest::BuildWfm(recipe);
  if (claimedFrames != 0) std::memcpy(bytes.data() + kAcquiredFrameCount, &claimedFrames, sizeof claimedFrames);
  if (keptBytes != 0) bytes.resize(keptBytes);
  return bytes;
}

WfmRecipe Points(int count) {
  WfmRecipe recipe;
  for (int i = 0; i < count; ++i) recipe.raw.push_back(i % 100);
  return recipe;
}

WfmRecipe Database(std::uint32_t storage, std::uint32_t claimedColumns, std::uint32_t rows) {
  WfmRecipe recipe;
  recipe.database = true;
  recipe.storageType = storage;
  recipe.cells.assign(3, std::vector<std::int64_t>(rows, 7));
  recipe.databaseColumns = claimedColumns;
  return recipe;
}

std::size_t LinesOf(const std::string& text) {
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

std::size_t CountOf(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

struct Case {
  std::string name;
  std::vector<std::uint8_t> file;
  std::vector<std::string> arguments;  // in.wfm is the input, out the output
  std::string warning;
  std::size_t lines;     // of the output
  std::size_t missing;   // "#N/A" in it
};

constexpr std::uint32_t kManyFrames = 0x7FFFFFFF;
constexpr std::uint32_t kTwoToThe31 = 0x80000000;

// 838 bytes of header and one of a two-byte sample.
const std::size_t kTiny = wfmtest::HeaderEnd(3) + 1;

std::vector<Case> Cases() {
  return {
      {"ManyFramesOfATinyFileConverter", Built(Points(1), kManyFrames, kTiny),
       {"-t", "mlab", "-o", "out", "in.wfm"},
       "in.wfm is truncated: 2147483646 of 2147483647 frames lie past its end and are left out; 1 of 1 points are "
       "missing",
       1, 1},
      {"ManyFramesOfATinyFileSpecifiedForm", Built(Points(1), kManyFrames, kTiny),
       {"--frames", "all", "in.wfm", "/CSV", "out"},
       "in.wfm is truncated: 2147483646 of 2147483647 frames lie past its end and are left out; 1 of 1 points are "
       "missing",
       7, 1},
      // Frame 1 whole, half of frame 2: frame 2 keeps its length, the frames after it are cut.
      {"FramesOfAThousandPoints", Built(Points(1000), kTwoToThe31, wfmtest::HeaderEnd(3) + 3000),
       {"-t", "mlab", "-o", "out", "in.wfm"},
       "in.wfm is truncated: 2147483645 of 2147483647 frames lie past its end and are left out; 500 of 2000 points "
       "are missing",
       2000, 500},
      // The first frame ends where the file ends.
      {"AFirstFrameHeldInPartEndsWithTheFile", Built(Points(1000), kTwoToThe31, wfmtest::HeaderEnd(3) + 601),
       {"-t", "mlab", "-o", "out", "in.wfm"},
       "in.wfm is truncated: 2147483646 of 2147483647 frames lie past its end and are left out; frame 1 ends with the "
       "file after 301 of 1000 points; 1 of 301 points are missing",
       301, 1},
      // The specified form keeps the layout of frame 1: one line per point.
      {"AFirstFrameHeldInPartSpecifiedForm", Built(Points(1000), kTwoToThe31, wfmtest::HeaderEnd(3) + 601),
       {"in.wfm", "/MLAB", "out"}, "in.wfm is truncated: 700 of 1000 points are missing", 1000, 700},
      // Nothing of frame 1: no data line, only the header cells.
      {"NoFrameAtAll", Built(Points(1000), kTwoToThe31, wfmtest::HeaderEnd(3)),
       {"-t", "csv", "-o", "out", "in.wfm"},
       "in.wfm is truncated: 2147483647 of 2147483647 frames lie past its end and are left out", 7, 0},
      // Rows of 2^31 - 1 columns: the first row ends where the file ends.
      {"ManyColumnsInRowOrder", Built(Database(4, kTwoToThe31, 4), 0, 0), {"in.wfm", "/MLAB", "out"},
       "in.wfm is truncated: 8589934576 of 8589934588 cells lie past its end and are left out", 1, 0},
      // Columns of 4 rows in column order: the columns beyond the end are cut.
      {"ManyColumnsInColumnOrder", Built(Database(5, kTwoToThe31, 4), 0, 0), {"-t", "mcad", "-o", "out", "in.wfm"},
       "in.wfm is truncated: 8589934576 of 8589934588 cells lie past its end and are left out", 4, 0},
  };
}

class HostileHeader : public ::testing::TestWithParam<Case> {};

TEST_P(HostileHeader, ExportsOnlyWhatTheFileHoldsAndSaysSo) {
  const Case& c = GetParam();
  TempDir dir;
  testproc::WriteFileBytes(dir / "in.wfm", std::string(c.file.begin(), c.file.end()));
  RunResult run = RunMorvaneIn(dir, c.arguments);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "Morvane: Warning - " + c.warning + "\n");
  const std::string output = ReadFileBytes(dir / "out");
  EXPECT_EQ(LinesOf(output), c.lines);
  EXPECT_EQ(CountOf(output, "#N/A"), c.missing);
  // No more than some tens of bytes for each byte of the file.
  EXPECT_LE(output.size(), 64 * c.file.size());
}

INSTANTIATE_TEST_SUITE_P(Files, HostileHeader, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Through the library, whose settings keep a first frame's whole record for the switches' layouts:
// an array still holds only the points the file has, not the billion its header claims.
TEST(HostileHeaderArrays, HoldOnlyWhatTheFileHoldsWhateverTheSettings) {
  TempDir dir;
  WfmRecipe recipe = Points(1000);
  recipe.postchargeStartOffset = 2'000'000'000u;
  recipe.postchargeStopOffset = 2'000'000'000u;
  wfmtest::WriteWfm(dir / "in.wfm", recipe);
  morvane::WaveformFile input(dir / "in.wfm");
  ASSERT_EQ(input.Info().recordLength, 1'000'000'000);
  for (const char* format : {"npy", "mat"}) {
    SCOPED_TRACE(format);
    std::ostringstream out;
    morvane::Convert(input, morvane::FormatCode(format), morvane::DefaultExportSettings(), out);
    EXPECT_GT(out.str().size(), 8'000u);  // the thousand points it holds
    EXPECT_LT(out.str().size(), 100'000u);
  }
  // A database of no row that claims 2^31 columns: no cell, so no column times either.
  testproc::WriteFileBytes(dir / "grid.wfm", [] {
    const std::vector<std::uint8_t> bytes = Built(Database(4, kTwoToThe31, 0), 0, 0);
    return std::string(bytes.begin(), bytes.end());
  }());
  morvane::WaveformFile grid(dir / "grid.wfm");
  for (const char* format : {"npy", "mat"}) {
    SCOPED_TRACE(std::string("database ") + format);
    std::ostringstream out;
    morvane::Convert(grid, morvane::FormatCode(format), morvane::DefaultExportSettings(), out);
    EXPECT_LT(out.str().size(), 100'000u);
  }
}

}  // namespace
