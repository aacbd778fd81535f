// The binary encoders on the block engines: whatever the threads and the block size, the bytes
// are the source's own doubles and counts, little-endian, in the engines' order.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "export/binary_blocks.h"
#include "export/database_traversal.h"
#include "export/export_range.h"
#include "export/waveform_blocks.h"
#include "tests/support/fake_waveform_helpers.h"

using namespace morvane::detail;

namespace {

template <typename Value>
std::vector<Value> ValuesOf(const std::string& bytes) {
  // The machines we build on are little-endian: the bytes are the values as they lie in memory.
  std::vector<Value> values(bytes.size() / sizeof(Value));
  // The vector's size is rounded down to whole values: 17 bytes would give two doubles, and the
  // check below then reports the odd byte.
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(Value));
  EXPECT_EQ(bytes.size() % sizeof(Value), 0u);
  return values;
}

// The defaults, then very small blocks on several threads, so that values which belong together
// are made in different blocks and any mistake in joining them shows up in the bytes.
std::vector<ExportTuning> Tunings() {
  return {ExportTuning{}, ExportTuning{.threads = 3, .blockPoints = 2, .blockCells = 3},
          ExportTuning{.threads = 2, .blockPoints = 1, .blockCells = 1}};
}

TEST(BinaryBlocks, WaveformValuesAreTheScaledDoublesFrameAfterFrame) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  testwfm::FakeWaveform w;
  w.SetFrames({{0.1, -0.5, nan, 3.25, 1e-300}, {7, 8, 9, 10, 11}, {-1, -2, -3, -4, -5}});
  for (const ExportTuning& tuning : Tunings()) {
    testwfm::MemoryFile out;
    // Points and frames count from 1 with both ends included: points 2 to 4 of frames 1 to 2 are 3
    // * 2 = 6 values, and the third frame stays out.
    const WaveformRange range = ClipToRecord(w, 2, 4, 1, 2);
    Float64Points values(w);
    EXPECT_EQ(WriteWaveformBlocks(out, w, range, tuning, values), 6);
    const std::vector<double> got = ValuesOf<double>(out.Text());
    ASSERT_EQ(got.size(), 6u);
    const double expected[] = {-0.5, nan, 3.25, 8, 9, 10};
    for (std::size_t i = 0; i < got.size(); ++i) {
      // A NaN is unequal even to itself, so it needs its own check. The other values are compared
      // exactly, since the encoder must not round them.
      if (std::isnan(expected[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << i;
      } else {
        EXPECT_EQ(got[i], expected[i]) << i;
      }
    }
  }
}

TEST(BinaryBlocks, WaveformTimesAreTheSampleTimes) {
  testwfm::FakeWaveform w = testwfm::FivePointWaveform();
  testwfm::MemoryFile out;
  Float64Points times(w, Float64Points::Quantity::times);
  // Zeros for the first and last point take the whole record. Five points do not divide evenly
  // into blocks of 2, so a short last block is covered too.
  WriteWaveformBlocks(out, w, ClipToRecord(w, 0, 0, 1, 1), ExportTuning{.threads = 2, .blockPoints = 2}, times);
  const std::vector<double> got = ValuesOf<double>(out.Text());
  ASSERT_EQ(got.size(), 5u);
  for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], w.GetSampleTime(i)) << i;
}

TEST(BinaryBlocks, DatabaseCountsComeLineAfterLineInEveryOrientation) {
  testwfm::FakeWaveform w = testwfm::ThreeByFourDatabase();
  // The lowest 64-bit count would not survive being narrowed to 32 bits. It lies in row 1, column
  // 3: index 1 * 4 + 3 = 7 when rows are the lines, and 3 * 3 + 1 = 10 when columns are.
  w.cells[1][3] = std::numeric_limits<std::int64_t>::min();
  // The lines of each orientation: rows up, rows down, columns up, columns down.
  const std::vector<std::vector<std::int64_t>> expected = {
      {0, 0, 1, 0, 5, 12, 7, std::numeric_limits<std::int64_t>::min(), 0, 2, 0, 0},
      {0, 2, 0, 0, 5, 12, 7, std::numeric_limits<std::int64_t>::min(), 0, 0, 1, 0},
      {0, 5, 0, 0, 12, 2, 1, 7, 0, 0, std::numeric_limits<std::int64_t>::min(), 0},
      {0, 5, 0, 2, 12, 0, 0, 7, 1, 0, std::numeric_limits<std::int64_t>::min(), 0},
  };
  for (std::int32_t orientation = 1; orientation <= 4; ++orientation) {
    for (const ExportTuning& tuning : Tunings()) {
      testwfm::MemoryFile out;
      const DatabaseTraversal traversal(orientation, ClipDatabaseColumns(w, 0, 0, false), w.GetVerticalSize());
      const DatabaseBlocks blocks(w, traversal, traversal.LineCount(), tuning.blockCells);
      Int64Counts counts;
      EXPECT_TRUE(WriteDatabaseBlocks(out, w, traversal, blocks, tuning, counts, 0, [](std::int64_t) { return true; }));
      // Orientations count from 1 and the expected lists from 0. Each list holds all 3 * 4 = 12
      // cells, because the column limits of 0 leave nothing out.
      EXPECT_EQ(ValuesOf<std::int64_t>(out.Text()), expected[static_cast<std::size_t>(orientation - 1)])
          << "orientation " << orientation << ", " << tuning.threads << " threads";
    }
  }
}

}  // namespace
