// The library's whole-array reads and its table of formats, as another program uses them.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "morvane/morvane.h"
#include "tests/support/process_helpers.h"
#include "tests/support/raised_kind.h"
#include "wfm_builder/wfm_builder.h"

using testkinds::KindRaisedBy;
using testproc::TempDir;

namespace {

// Three frames of 5 points, raw value frame * 100 + point - 7.
wfmtest::WfmRecipe ThreeFrames(std::int32_t encoding, wfmtest::ByteOrder order) {
  wfmtest::WfmRecipe recipe;
  recipe.sampleFormat = encoding;
  recipe.byteOrder = order;
  recipe.frames = 3;
  for (int frame = 0; frame < 3; ++frame) {
    // The raw values go in frame after frame, so sample i is point i % 5 of frame i / 5. Frame 0
    // holds -7 to -3, frame 1 holds 93 to 97 and frame 2 holds 193 to 197, and the last of these
    // lie outside int8.
    for (int point = 0; point < 5; ++point) recipe.raw.push_back(frame * 100 + point - 7);
  }
  recipe.scale = 0.1;  // not exact in binary: a different rounding would show
  recipe.offset = -0.3;
  // Bytes before and after the samples of each frame make a reader that steps by the samples alone
  // land in the wrong place from the second frame on. With int16 samples a frame takes 4 + 5 * 2 +
  // 2 = 16 bytes, a figure the cut file's test relies on.
  recipe.prechargeBytes = 4;
  recipe.postchargeBytes = 2;
  return recipe;
}

// Comparing bit patterns is stricter than ==: it tells -0.0 from 0.0, and it lets a NaN equal
// itself when the bits are the same.
std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }


}  // namespace

// The values of every frame are those that ReadSamples gives frame by frame, bit for bit, on one
// thread or several, and with steps between frames and points.
TEST(LibraryArrays, ValuesAreTheScaledSamplesOnAnyThreads) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", ThreeFrames(wfmtest::kInt16, wfmtest::ByteOrder::big));
  morvane::WaveformFile file(dir / "in.wfm");
  const morvane::HeldArrays held = morvane::HeldByFile(file);
  EXPECT_EQ(held.frames.first, 0);
  EXPECT_EQ(held.frames.count, 3);
  EXPECT_EQ(held.points.count, 5);
  // Four threads are more than the three frames, so a split of the work that assumed at least one
  // frame for each thread would show here.
  for (unsigned threads : {1u, 4u}) {
    std::vector<double> values(15);
    morvane::ReadValues(file, held.frames, held.points, values.data(), threads);
    for (int frame = 0; frame < 3; ++frame) {
      // ReadSamples is the reference; the array holds its frames back to back, so point 2 of frame
      // 1 is at 1 * 5 + 2 = 7.
      const std::vector<double> expected = file.ReadSamples(frame, 0, 5);
      for (int point = 0; point < 5; ++point) {
        EXPECT_EQ(Bits(values[frame * 5 + point]), Bits(expected[point])) << frame << " " << point;
      }
    }
  }
  std::vector<double> stepped(4);
  // A run is first, count and step: {0, 2, 2} picks frames 0 and 2, and {1, 2, 3} picks points 1
  // and 4. The result is packed without gaps, so four doubles are enough room.
  morvane::ReadValues(file, {0, 2, 2}, {1, 2, 3}, stepped.data(), 2);
  const std::vector<double> frame0 = file.ReadSamples(0, 0, 5), frame2 = file.ReadSamples(2, 0, 5);
  EXPECT_EQ(Bits(stepped[0]), Bits(frame0[1]));
  EXPECT_EQ(Bits(stepped[1]), Bits(frame0[4]));
  EXPECT_EQ(Bits(stepped[2]), Bits(frame2[1]));
  EXPECT_EQ(Bits(stepped[3]), Bits(frame2[4]));
}

// Every encoding in either byte order: the stored samples in their own type, and values scaled
// from them.
TEST(LibraryArrays, StoredSamplesKeepTheirTypeInEitherByteOrder) {
  struct Case {
    std::int32_t encoding;
    morvane::StoredType type;
  };
  const Case cases[] = {{wfmtest::kInt8, morvane::StoredType::int8},
                        {wfmtest::kInt16, morvane::StoredType::int16},
                        {wfmtest::kInt32, morvane::StoredType::int32},
                        {wfmtest::kFloat32, morvane::StoredType::float32},
                        {wfmtest::kFloat64, morvane::StoredType::float64}};
  TempDir dir;
  for (const Case& c : cases) {
    for (wfmtest::ByteOrder order : {wfmtest::ByteOrder::little, wfmtest::ByteOrder::big}) {
      SCOPED_TRACE(std::to_string(c.encoding) + (order == wfmtest::ByteOrder::big ? " big" : " little"));
      const wfmtest::WfmRecipe recipe = ThreeFrames(c.encoding, order);
      wfmtest::WriteWfm(dir / "in.wfm", recipe);
      morvane::WaveformFile file(dir / "in.wfm");
      // A fatal check, because the buffer's size and the decoding below both depend on this type.
      ASSERT_EQ(morvane::StoredSampleType(file), c.type);
      const std::size_t size = morvane::SizeOf(c.type);
      std::vector<unsigned char> stored(15 * size);
      // The destination is raw bytes, sized by the type. The samples must arrive in the machine's
      // own byte order whatever the file's order is, since the switch below reads them back with
      // no swapping.
      morvane::ReadStoredSamples(file, {0, 3, 1}, {0, 5, 1}, stored.data(), 3);
      for (std::size_t i = 0; i < 15; ++i) {
        double value = 0;
        // The buffer has no type of its own, so the wider samples are copied out with memcpy
        // instead of being read through a cast pointer, which would break the aliasing rules.
        const unsigned char* at = stored.data() + i * size;
        switch (c.type) {
          case morvane::StoredType::int8: value = static_cast<std::int8_t>(*at); break;
          case morvane::StoredType::int16: { std::int16_t v; std::memcpy(&v, at, 2); value = v; break; }
          case morvane::StoredType::int32: { std::int32_t v; std::memcpy(&v, at, 4); value = v; break; }
          case morvane::StoredType::float32: { float v; std::memcpy(&v, at, 4); value = v; break; }
          case morvane::StoredType::float64: std::memcpy(&value, at, 8); break;
        }
        // int8 saturates at -128: frame 0's raw values stay within it, the others wrap as stored.
        const double expected = c.type == morvane::StoredType::int8
                                    ? static_cast<double>(static_cast<std::int8_t>(std::clamp(recipe.raw[i], -128.0, 127.0)))
                                    : recipe.raw[i];
        // Exact equality is right because these small whole numbers fit each type without
        // rounding. For int8 the clamp changes just frame 2, where 193 to 197 are all expected as
        // 127.
        EXPECT_EQ(value, expected) << i;
      }
    }
  }
}

// A file cut inside its second frame: the arrays hold the first two frames, the missing points of
// the second are NaN (or 0 as stored), and the file's delivery counts them.
TEST(LibraryArrays, ACutFileHoldsTheFramesThatBeginInIt) {
  TempDir dir;
  // The file is built in memory so that it can be cut at a chosen byte. HeaderEnd is given the
  // recipe's frame count, 3, because the cut must be measured from where the samples begin.
  std::vector<std::uint8_t> bytes = wfmtest::BuildWfm(ThreeFrames(wfmtest::kInt16, wfmtest::ByteOrder::little));
  // Each frame takes 4 + 10 + 2 bytes; cut after 3 points of the second frame.
  bytes.resize(wfmtest::HeaderEnd(3) + 16 + 4 + 6);
  testproc::WriteFileBytes(dir / "cut.wfm", std::string(bytes.begin(), bytes.end()));
  morvane::WaveformFile file(dir / "cut.wfm");
  const morvane::HeldArrays held = morvane::HeldByFile(file);
  // The header still announces three frames, but the third has no byte in the file, so the held
  // run stops at two. The buffers of 10 below depend on this count and the next.
  ASSERT_EQ(held.frames.count, 2);
  ASSERT_EQ(held.points.count, 5);
  std::vector<double> values(10);
  morvane::ReadValues(file, held.frames, held.points, values.data());
  // Index 7 is point 2 of the second frame, the last one before the cut; 8 and 9 are its points 3
  // and 4.
  EXPECT_FALSE(std::isnan(values[7]));
  EXPECT_TRUE(std::isnan(values[8]));
  EXPECT_TRUE(std::isnan(values[9]));
  // Filling with 99 first shows that the zeros expected below are written by the call and not left
  // over from the vector.
  std::vector<std::int16_t> stored(10, 99);
  morvane::ReadStoredSamples(file, held.frames, held.points, stored.data());
  EXPECT_EQ(stored[7], 100 + 2 - 7);
  EXPECT_EQ(stored[8], 0);
  // Two points were missing in ReadValues and the same two again in ReadStoredSamples, so the
  // count adds up over the reads of one file object: 2 + 2 = 4.
  EXPECT_EQ(file.Delivery().missing, 4);

  // Cut inside its first frame: the first frame ends with the file.
  bytes.resize(wfmtest::HeaderEnd(3) + 4 + 4);
  testproc::WriteFileBytes(dir / "short.wfm", std::string(bytes.begin(), bytes.end()));
  morvane::WaveformFile shortFile(dir / "short.wfm");
  const morvane::HeldArrays shortHeld = morvane::HeldByFile(shortFile);
  EXPECT_EQ(shortHeld.frames.count, 1);
  // Here the run of points itself shrinks to 2. In the earlier cut the first frame was whole, so
  // the run kept all 5 points and the gap was filled instead.
  EXPECT_EQ(shortHeld.points.count, 2);
}

TEST(LibraryArrays, TimesAreThoseOfThePoints) {
  TempDir dir;
  wfmtest::WfmRecipe recipe = ThreeFrames(wfmtest::kInt16, wfmtest::ByteOrder::little);
  // Neither the interval nor the offset is exact in binary, so times worked out in another way,
  // such as by repeated adding, could differ in the last bit.
  recipe.sampleInterval = 1e-7;
  recipe.horizontalOffset = -3.3e-7;
  wfmtest::WriteWfm(dir / "in.wfm", recipe);
  morvane::WaveformFile file(dir / "in.wfm");
  std::vector<double> times(2);
  // Points 1 and 4, about -2.3e-7 and 0.7e-7 seconds.
  morvane::ReadTimes(file, {1, 2, 3}, times.data());
  EXPECT_EQ(Bits(times[0]), Bits(file.SampleTime(1)));
  EXPECT_EQ(Bits(times[1]), Bits(file.SampleTime(4)));
}

// The counts of each orientation, from a database stored in either order, are the cells in the
// traversal's order.
TEST(LibraryArrays, CountsFollowTheOrientationInEitherStorageOrder) {
  TempDir dir;
  for (std::uint32_t storage : {4u, 5u}) {
    wfmtest::WfmRecipe recipe;
    recipe.database = true;
    recipe.storageType = storage;
    // Row 0 read across the columns is 1, 2, 3 and row 1 is 4, 5, 6. The recipe is the same for
    // both storage types, so the expected counts do not depend on the storage.
    recipe.cells = {{1, 4}, {2, 5}, {3, 6}};  // [column][row]
    wfmtest::WriteWfm(dir / "db.wfm", recipe);
    morvane::WaveformFile file(dir / "db.wfm");
    const std::vector<std::vector<std::int64_t>> expected[] = {
        {{1, 2, 3}, {4, 5, 6}}, {{4, 5, 6}, {1, 2, 3}}, {{1, 4}, {2, 5}, {3, 6}}, {{4, 1}, {5, 2}, {6, 3}}};
    // Orientations 1 and 2 go row by row, from the first row or from the last. Orientations 3 and
    // 4 go column by column, with the rows of each column upwards or downwards.
    for (std::int32_t orientation = 1; orientation <= 4; ++orientation) {
      SCOPED_TRACE("storage " + std::to_string(storage) + ", orientation " + std::to_string(orientation));
      const morvane::MatrixShape shape = morvane::CountsShape(file, orientation);
      const std::vector<std::vector<std::int64_t>>& lines = expected[orientation - 1];
      // The shape describes the traversal, not the database: orientations 3 and 4 give 3 rows of 2
      // columns for a database of 3 columns by 2 rows.
      ASSERT_EQ(shape.rows, static_cast<std::int64_t>(lines.size()));
      ASSERT_EQ(shape.columns, static_cast<std::int64_t>(lines[0].size()));
      std::vector<std::int64_t> counts(static_cast<std::size_t>(shape.rows * shape.columns));
      // The counts come out line after line, so flattening the expected lines in order gives the
      // same layout.
      morvane::ReadCounts(file, orientation, counts.data(), 2);
      std::vector<std::int64_t> flat;
      for (const auto& line : lines) flat.insert(flat.end(), line.begin(), line.end());
      EXPECT_EQ(counts, flat);
    }
  }
}

TEST(LibraryArrays, ReadsOutsideTheRecordOrOfTheWrongKindAreInvalid) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", ThreeFrames(wfmtest::kInt16, wfmtest::ByteOrder::little));
  wfmtest::WfmRecipe database;
  database.database = true;
  database.cells = {{1, 2}};
  wfmtest::WriteWfm(dir / "db.wfm", database);
  morvane::WaveformFile file(dir / "in.wfm");
  morvane::WaveformFile cells(dir / "db.wfm");
  std::vector<double> room(64);
  // In order: a frame past the last, six points of five, a step that leads to point 5 although the
  // count fits, a negative start, a step of zero, a negative count, times past the end, samples
  // asked of a database, a shape asked of a waveform, and an orientation above 4.
  const std::function<void()> invalid[] = {
      [&] { morvane::ReadValues(file, {3, 1, 1}, {0, 5, 1}, room.data()); },
      [&] { morvane::ReadValues(file, {0, 1, 1}, {0, 6, 1}, room.data()); },
      [&] { morvane::ReadValues(file, {0, 1, 1}, {1, 3, 2}, room.data()); },
      [&] { morvane::ReadValues(file, {0, 1, 1}, {-1, 1, 1}, room.data()); },
      [&] { morvane::ReadValues(file, {0, 1, 0}, {0, 1, 1}, room.data()); },
      [&] { morvane::ReadValues(file, {0, 1, 1}, {0, -1, 1}, room.data()); },
      [&] { morvane::ReadTimes(file, {4, 2, 1}, room.data()); },
      [&] { morvane::ReadValues(cells, {0, 1, 1}, {0, 1, 1}, room.data()); },
      [&] { morvane::CountsShape(file, 1); },
      [&] { morvane::CountsShape(cells, 5); },
  };
  for (std::size_t i = 0; i < std::size(invalid); ++i) {
    EXPECT_EQ(KindRaisedBy(invalid[i]), morvane::ErrorKind::invalidRequest) << "case " << i;
  }
  // An empty run reads nothing, wherever it starts.
  morvane::ReadValues(file, {0, 0, 1}, {9, 0, 1}, nullptr);
}

TEST(LibraryFormats, NameEveryFormatAndDeriveOutputNames) {
  const std::vector<morvane::FormatInfo> formats = morvane::Formats();
  ASSERT_FALSE(formats.empty());
  // Looking up each listed name must lead back to the same entry's code, which also fails if two
  // entries share a name but not a code.
  for (const morvane::FormatInfo& format : formats) EXPECT_EQ(morvane::FormatCode(format.name), format.code);
  const std::int32_t csv = morvane::FormatCode("csv"), mlab = morvane::FormatCode("mlab");
  struct Case {
    const char* input;
    std::int32_t format;
    const char* directory;
    const char* expected;
  };
  // The format's extension replaces the last one of the file name alone, so b.c.wfm keeps its b.c.
  // A dot in a folder's name or at the start of the file name begins no extension. A given
  // directory takes the place of the input's own, with one slash whether or not it ends in one.
  const Case cases[] = {{"scope.wfm", csv, "", "scope.csv"},
                        {"dir.v2/wave", csv, "", "dir.v2/wave.csv"},
                        {"a/.hidden", mlab, "", "a/.hidden.dat"},
                        {"a/b.c.wfm", csv, "out", "out/b.c.csv"},
                        {"b.wfm", csv, "out/", "out/b.csv"}};
  for (const Case& c : cases) EXPECT_EQ(morvane::DerivedOutputName(c.input, c.format, c.directory), c.expected);
  EXPECT_EQ(KindRaisedBy([] { morvane::DerivedOutputName("a.wfm", 99); }), morvane::ErrorKind::invalidRequest);
}
