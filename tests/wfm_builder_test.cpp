// Checks the builder's bytes at the offsets of the format's tables, read back here by hand, so that
// a fault in the builder cannot hide behind the same fault in the reader.
#include "wfm_builder/wfm_builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using wfmtest::BuildWfm;
using wfmtest::ByteOrder;
using wfmtest::WfmRecipe;
using Bytes = std::vector<std::uint8_t>;

// Builds the number from the lowest byte up: k is the byte's significance, so a little-endian
// field is read at + k and a big-endian one from its far end. Bytes 02 01 give 0x0102 = 258 in
// little order. The checked at() throws when a field lies beyond the data, so a short build fails
// the test. A size above 8 would shift by 64 bits or more, which is undefined.
std::uint64_t Uint(const Bytes& b, std::size_t at, int size, ByteOrder order = ByteOrder::little) {
  std::uint64_t v = 0;
  for (int k = 0; k < size; ++k) {
    const std::uint8_t byte = b.at(at + (order == ByteOrder::little ? k : size - 1 - k));
    v |= std::uint64_t{byte} << (8 * k);
  }
  return v;
}
double F64(const Bytes& b, std::size_t at, ByteOrder order = ByteOrder::little) {
  // The eight bytes are taken as the bit pattern of the double, with no rounding, so the tests can
  // compare with EXPECT_EQ instead of a tolerance.
  return std::bit_cast<double>(Uint(b, at, 8, order));
}
// The iterator range keeps zero bytes, so padding takes part in the comparison. Unlike Uint this
// has no bounds check: at + size must not pass the end of b.
std::string Text(const Bytes& b, std::size_t at, std::size_t size) {
  return std::string(b.begin() + at, b.begin() + at + size);
}

// Binary mode keeps line-end translation away from the sample bytes. A file that cannot be opened
// gives an empty vector, which then differs from the expected build.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WfmBuilder, Version3LittleEndianFieldsSitAtTheirOffsets) {
  WfmRecipe recipe;
  recipe.label = "CH1";
  // 258 is 0x0102, whose two bytes differ and so show the byte order; -2 shows that the sign
  // survives in two's complement.
  recipe.raw = {258, -2, 7};
  recipe.scale = 0.01;
  recipe.offset = -1.5;
  recipe.sampleInterval = 2e-9;
  recipe.horizontalOffset = -5e-6;
  recipe.verticalUserOffset = 3.25;
  recipe.ttOffset = 0.75;
  const Bytes b = BuildWfm(recipe);

  // Three int16 samples follow the 838 header bytes. This is an ASSERT because the lines below
  // index b directly.
  ASSERT_EQ(b.size(), 838u + 6);
  EXPECT_EQ(b[0], 0x0F);
  EXPECT_EQ(b[1], 0x0F);
  EXPECT_EQ(Text(b, 2, 8), ":WFM#003");
  // The count starts after the field itself, which fills bytes 11 to 14: 844 - 15 = 829.
  EXPECT_EQ(Uint(b, 11, 4), b.size() - 15);  // bytesToEndOfFile
  EXPECT_EQ(b[15], 2);                        // bytesPerPoint
  EXPECT_EQ(Uint(b, 16, 4), 838u);            // curveBufferOffset
  EXPECT_EQ(Text(b, 40, 32), std::string("CH1") + std::string(29, '\0'));
  EXPECT_EQ(Uint(b, 72, 4), 0u);              // frameCountMinusOne
  EXPECT_EQ(Uint(b, 76, 2), 838u);            // headerSize
  // WaveformHeader at 78.
  EXPECT_EQ(Uint(b, 78 + 0, 4), 0u);          // setType
  EXPECT_EQ(Uint(b, 78 + 36, 4), 1u);         // implicitDimensionCount
  EXPECT_EQ(Uint(b, 78 + 40, 4), 1u);         // explicitDimensionCount
  EXPECT_EQ(Uint(b, 78 + 44, 4), 2u);         // dataType
  EXPECT_EQ(Uint(b, 78 + 72, 4), 1u);         // acquiredFrameCount
  // Explicit dimension 1 at 168, implicit dimensions at 488 and 624.
  EXPECT_EQ(F64(b, 168), 0.01);
  EXPECT_EQ(F64(b, 168 + 8), -1.5);
  EXPECT_EQ(Text(b, 168 + 20, 2), std::string("V\0", 2));
  EXPECT_EQ(Uint(b, 168 + 72, 4), 0u);        // sampleFormat int16
  EXPECT_EQ(F64(b, 488), 2e-9);
  EXPECT_EQ(F64(b, 488 + 8), -5e-6);
  EXPECT_EQ(Uint(b, 488 + 16, 4), 3u);        // size = points
  EXPECT_EQ(Text(b, 488 + 20, 2), std::string("s\0", 2));
  // The view begins 76 bytes into the dimension and its user offset 28 bytes into the view, at
  // byte 728 here.
  EXPECT_EQ(F64(b, 624 + 76 + 28), 3.25);     // implicit 2 userView.userOffset
  EXPECT_EQ(F64(b, 784 + 4), 0.75);           // ttOffset
  // CurveInfo at 808.
  EXPECT_EQ(Uint(b, 808 + 10, 4), 0u);        // prechargeStartOffset
  EXPECT_EQ(Uint(b, 822, 4), 0u);             // dataStartOffset
  // The CurveInfo offsets count from the start of the curve buffer, not of the file. Three samples
  // of two bytes end at 6, and without postcharge the stop and the buffer's end coincide there.
  EXPECT_EQ(Uint(b, 826, 4), 6u);             // postchargeStartOffset
  EXPECT_EQ(Uint(b, 830, 4), 6u);             // postchargeStopOffset
  EXPECT_EQ(Uint(b, 834, 4), 6u);             // endOfCurveBufferOffset
  // Samples from 838.
  EXPECT_EQ(Uint(b, 838, 2), 258u);
  EXPECT_EQ(Uint(b, 840, 2), 0xFFFEu);
  EXPECT_EQ(Uint(b, 842, 2), 7u);
}

// The two version differences: summaryFrameType shifts the WaveformHeader tail, and pointDensity
// is 8 bytes only in version 3; both move every later block.
TEST(WfmBuilder, VersionsMoveTheBlocks) {
  // The five numbers are absolute file offsets; end is both the header's length and the place of
  // the first sample. In each row curveInfo lies 24 bytes after updateSpec and end 30 after
  // curveInfo, so those blocks move without changing size.
  struct Case {
    int version;
    const char* text;
    std::uint32_t pixmapMaxValue, implicit2, updateSpec, curveInfo, end;
  };
  // From version 3 to 2 implicit dimension 2 moves by 12 bytes but updateSpec by 16, since the
  // dimension's own pointDensity shrinks too. From 2 to 1 everything moves by the same 2 bytes.
  // Version 9 pins that this unknown number is laid out as version 1.
  const Case cases[] = {
      {3, ":WFM#003", 78 + 82, 624, 784, 808, 838},
      {2, ":WFM#002", 78 + 82, 612, 768, 792, 822},
      {1, ":WFM#001", 78 + 80, 610, 766, 790, 820},
      {9, ":WFM#001", 78 + 80, 610, 766, 790, 820},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    WfmRecipe recipe;
    recipe.version = c.version;
    recipe.raw = {258, 1};
    recipe.pointDensity = 3;
    recipe.verticalUserOffset = -0.5;
    recipe.ttOffset = 0.125;
    const Bytes b = BuildWfm(recipe);

    EXPECT_EQ(wfmtest::HeaderEnd(c.version), c.end);
    ASSERT_EQ(b.size(), c.end + 4);
    EXPECT_EQ(Text(b, 2, 8), c.text);
    EXPECT_EQ(Uint(b, 16, 4), c.end);
    EXPECT_EQ(Uint(b, 76, 2), c.end);
    EXPECT_EQ(Uint(b, c.pixmapMaxValue, 8), 65535u);
    const std::uint32_t view2 = c.implicit2 + 76;
    EXPECT_EQ(F64(b, view2 + 28), -0.5);
    // The field is a double in version 3 and a 4-byte integer in the others. Reading hRef directly
    // behind it proves the width: it starts at 44 in one case and at 40 in the other.
    if (c.version == 3) {
      EXPECT_EQ(F64(b, view2 + 36), 3.0);
      EXPECT_EQ(F64(b, view2 + 44), 50.0);  // hRef follows
    } else {
      EXPECT_EQ(Uint(b, view2 + 36, 4), 3u);
      EXPECT_EQ(F64(b, view2 + 40), 50.0);
    }
    EXPECT_EQ(F64(b, c.updateSpec + 4), 0.125);
    EXPECT_EQ(Uint(b, c.curveInfo + 18, 4), 4u);  // postchargeStartOffset
    EXPECT_EQ(Uint(b, c.end, 2), 258u);
  }
}

TEST(WfmBuilder, BigEndianReversesNumbersButNotTexts) {
  WfmRecipe recipe;
  recipe.byteOrder = ByteOrder::big;
  recipe.label = "Math1";
  recipe.raw = {258};
  recipe.scale = 0.5;
  const Bytes b = BuildWfm(recipe);

  EXPECT_EQ(b[0], 0xF0);
  EXPECT_EQ(b[1], 0xF0);
  EXPECT_EQ(Text(b, 2, 8), ":WFM#003");
  EXPECT_EQ(Text(b, 40, 6), std::string("Math1\0", 6));
  // 838 is 0x346. The bytes are spelled out so that this check does not depend on Uint's own
  // reversal.
  EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 20), (Bytes{0x00, 0x00, 0x03, 0x46}));  // 838
  EXPECT_EQ(F64(b, 168, ByteOrder::big), 0.5);
  EXPECT_EQ(Uint(b, 78 + 44, 4, ByteOrder::big), 2u);
  EXPECT_EQ(b[838], 0x01);
  EXPECT_EQ(b[839], 0x02);
}

TEST(WfmBuilder, EncodingsStoreTheirTypeAndWidth) {
  struct Case {
    std::int32_t format;
    double raw;
    int width;
    std::uint64_t bits;
  };
  // The bits are the stored pattern in the low bytes of the number. -40000 is below the int16
  // range and lands on -32768, that is 0x8000, rather than wrapping to 25536.
  const Case cases[] = {
      {wfmtest::kInt8, -2, 1, 0xFE},
      {wfmtest::kInt8, 300, 1, 0x7F},  // saturates
      {wfmtest::kInt16, -40000, 2, 0x8000},
      {wfmtest::kInt32, -2, 4, 0xFFFFFFFE},
      {wfmtest::kFloat32, 1.5, 4, 0x3FC00000},
      {wfmtest::kFloat64, -2.0, 8, 0xC000000000000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " " << c.raw);
    WfmRecipe recipe;
    recipe.sampleFormat = c.format;
    recipe.raw = {c.raw, 0};
    const Bytes b = BuildWfm(recipe);
    EXPECT_EQ(wfmtest::EncodingWidth(c.format), c.width);
    ASSERT_EQ(b.size(), 838u + 2 * c.width);
    EXPECT_EQ(b[15], c.width);
    EXPECT_EQ(Uint(b, 168 + 72, 4), static_cast<std::uint32_t>(c.format));
    EXPECT_EQ(Uint(b, 838, c.width), c.bits);
  }
}

TEST(WfmBuilder, FramesSitInSlotsBetweenFiller) {
  WfmRecipe recipe;
  recipe.sampleFormat = wfmtest::kInt32;
  recipe.frames = 3;
  recipe.prechargeBytes = 6;
  recipe.postchargeBytes = 10;
  for (int f = 0; f < 3; ++f)
    for (int i = 0; i < 4; ++i) recipe.raw.push_back(100 * f + i);
  const Bytes b = BuildWfm(recipe);

  // One slot is 6 + 16 + 10 = 32 bytes. The CurveInfo offsets below describe a single slot, except
  // the end of the curve buffer, which covers all three slots: 96.
  const std::uint32_t stride = 6 + 4 * 4 + 10;
  ASSERT_EQ(b.size(), 838 + 3 * stride);
  EXPECT_EQ(Uint(b, 72, 4), 2u);        // frameCountMinusOne
  EXPECT_EQ(Uint(b, 78, 4), 1u);        // setType: several frames
  EXPECT_EQ(Uint(b, 78 + 72, 4), 3u);   // acquiredFrameCount
  EXPECT_EQ(Uint(b, 818, 4), 0u);       // prechargeStartOffset
  EXPECT_EQ(Uint(b, 822, 4), 6u);       // dataStartOffset
  EXPECT_EQ(Uint(b, 826, 4), 22u);      // postchargeStartOffset
  EXPECT_EQ(Uint(b, 830, 4), stride);   // postchargeStopOffset
  EXPECT_EQ(Uint(b, 834, 4), 3 * stride);
  for (std::uint32_t f = 0; f < 3; ++f) {
    const std::uint32_t slot = 838 + f * stride;
    EXPECT_EQ(Uint(b, slot + 6, 4), 100 * f);
    EXPECT_EQ(Uint(b, slot + 6 + 12, 4), 100 * f + 3);
    // Bytes 0 and 5 are the first and last of the precharge, 22 and 31 those of the postcharge, so
    // filler that is too short or too long by one byte shows up.
    for (std::uint32_t k : {0u, 5u, 22u, stride - 1}) EXPECT_EQ(b[slot + k], wfmtest::kFillerByte);
  }
}

TEST(WfmBuilder, DatabaseCellsFollowStorageOrder) {
  for (std::uint32_t storage : {4u, 5u}) {
    SCOPED_TRACE(storage);
    WfmRecipe recipe;
    recipe.database = true;
    recipe.storageType = storage;
    recipe.cells = {{1, 2}, {11, 12}, {21, 22}};  // 3 columns, 2 rows
    const Bytes b = BuildWfm(recipe);

    ASSERT_EQ(b.size(), 838u + 6 * 8);
    EXPECT_EQ(b[15], 8);
    EXPECT_EQ(Uint(b, 78 + 36, 4), 2u);   // implicitDimensionCount
    EXPECT_EQ(Uint(b, 78 + 44, 4), 3u);   // dataType
    EXPECT_EQ(Uint(b, 168 + 76, 4), storage);
    EXPECT_EQ(Uint(b, 488 + 16, 4), 3u);  // columns
    EXPECT_EQ(Uint(b, 624 + 16, 4), 2u);  // rows
    EXPECT_EQ(Uint(b, 822, 4), 0u);
    EXPECT_EQ(Uint(b, 826, 4), 48u);
    for (std::uint32_t c = 0; c < 3; ++c) {
      for (std::uint32_t r = 0; r < 2; ++r) {
        // Storage 4 runs along a row first, storage 5 down a column first. Cell (1, 1), which
        // holds 12, is number 1 + 3 = 4 in the first and 1 + 2 = 3 in the second.
        const std::uint32_t n = storage == 4 ? c + r * 3 : r + c * 2;
        EXPECT_EQ(Uint(b, 838 + 8 * n, 8), recipe.cells[c][r]) << c << "," << r;
      }
    }
  }
}

TEST(WfmBuilder, OverridesReplaceOnlyTheirHeaderField) {
  WfmRecipe recipe;
  recipe.raw = {258, 3};
  // The mark is written high byte first and does not change the order of the numbers, which stay
  // little-endian below.
  recipe.byteOrderMark = 0x1234;
  recipe.versionText = ":WFM#3";
  recipe.curveBufferOffset = -7;
  recipe.bytesPerPoint = 3;
  recipe.dataType = 9;
  recipe.dataStartOffset = 1000;
  recipe.databaseColumns = 77;
  const Bytes b = BuildWfm(recipe);

  ASSERT_EQ(b.size(), 838u + 4);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[1], 0x34);
  EXPECT_EQ(Text(b, 2, 8), std::string(":WFM#3\0\0", 8));
  EXPECT_EQ(Uint(b, 16, 4), 0xFFFFFFF9u);
  EXPECT_EQ(b[15], 3);
  EXPECT_EQ(Uint(b, 78 + 44, 4), 9u);
  EXPECT_EQ(Uint(b, 822, 4), 1000u);
  EXPECT_EQ(Uint(b, 826, 4), 4u);       // still derived from the data
  EXPECT_EQ(Uint(b, 488 + 16, 4), 77u);
  EXPECT_EQ(Uint(b, 838, 2), 258u);     // data stays where it belongs
}

TEST(WfmBuilder, BadShapesAreRejected) {
  WfmRecipe vector;
  vector.frames = 2;
  // Three samples cannot be divided evenly between two frames.
  vector.raw = {1, 2, 3};
  EXPECT_THROW(BuildWfm(vector), std::invalid_argument);

  WfmRecipe database;
  database.database = true;
  database.cells = {{1, 2}, {3}};
  EXPECT_THROW(BuildWfm(database), std::invalid_argument);

  // A refused shape throws std::invalid_argument, which is not a std::runtime_error, so this check
  // passes on the failed file alone.
  EXPECT_THROW(wfmtest::WriteWfm("/nonexistent-dir/x.wfm", WfmRecipe{}), std::runtime_error);
}

// The block-wise writers must give the same bytes as the in-memory build, across block boundaries.
TEST(WfmBuilder, LargeWritersMatchTheInMemoryBuild) {
  // The process id keeps test processes running at the same time from writing to one file.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("wfm_builder_test_" + std::to_string(::getpid()) + ".wfm")).string();
  // The remainder is converted to double before 30000 is taken off, since an unsigned subtraction
  // would wrap. The results, -30000 to 29999, fit int16 and so do not saturate.
  const auto rawAt = [](std::uint32_t f, std::uint32_t i) { return double((i * 7 + f * 13) % 60000) - 30000; };
  WfmRecipe vector;
  vector.byteOrder = ByteOrder::big;
  vector.frames = 3;
  vector.prechargeBytes = 3;  // odd, so samples straddle block ends
  vector.postchargeBytes = 5;
  const std::uint32_t points = 300000;
  for (std::uint32_t f = 0; f < 3; ++f)
    for (std::uint32_t i = 0; i < points; ++i) vector.raw.push_back(rawAt(f, i));
  wfmtest::WriteLargeWfm(path, vector, points, rawAt);
  EXPECT_EQ(ReadFile(path), BuildWfm(vector));

  const auto cellAt = [](std::uint32_t c, std::uint32_t r) { return std::int64_t{c} * 1000 - r; };
  WfmRecipe database;
  database.database = true;
  database.storageType = 5;
  // One byte of precharge puts the 8-byte cells at odd positions in the curve buffer.
  database.prechargeBytes = 1;
  database.cells.assign(500, std::vector<std::int64_t>(300));
  for (std::uint32_t c = 0; c < 500; ++c)
    for (std::uint32_t r = 0; r < 300; ++r) database.cells[c][r] = cellAt(c, r);
  wfmtest::WriteLargeDatabase(path, database, 500, 300, cellAt);
  EXPECT_EQ(ReadFile(path), BuildWfm(database));
  std::filesystem::remove(path);
}

}  // namespace
