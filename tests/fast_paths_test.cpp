// The fast paths of the waveform writers (formatting threads, value-text reuse, block sizes) never
// change a byte of the output.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export/database_writers.h"
#include "export/value_column.h"
#include "export/waveform_blocks.h"
#include "export/waveform_writers.h"
#include "platform/stdio_file.h"
#include "tests/support/fake_waveform_helpers.h"
#include "tests/support/writer_calls.h"
#include "tests/support/operations_source.h"
#include "tests/support/process_helpers.h"
#include "tests/support/same_text.h"
#include "wfm_builder/wfm_builder.h"
#include "wfm/quen_wfm.h"

using namespace morvane::detail;

using testproc::TempDir;
using testtext::SameText;
using wfmtest::WfmRecipe;
using wfmtest::ByteOrder;

namespace {

enum class Layout { spreadsheet, math };

void OpenInput(CStdioFile& in, const std::string& input) {
  if (!in.Open(input.c_str(), CFile::modeRead | CFile::typeBinary)) throw std::runtime_error("open input");
}

// Opens `name` in the folder as a text output, lets write(out) fill it and answers its bytes.
template <typename Write>
std::string WrittenText(const TempDir& dir, const char* name, Write&& write) {
  const std::string outputPath = dir / name;
  CStdioFile out;
  if (!out.Open(outputPath.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText)) {
    throw std::runtime_error("open output");
  }
  const bool written = write(out);
  out.Close();
  if (!written) throw std::runtime_error("write failed");
  return testproc::ReadFileBytes(outputPath);
}

// Converts the file with one tuning and answers the output bytes; reads through the model's
// operations alone instead of the file's own source when asked.
std::string ConvertFrom(CFile& in, Layout layout, const ExportTuning& tuning, const TempDir& dir,
                        std::int32_t firstPoint = 1, std::int32_t lastPoint = 0, std::int32_t lastFrame = 0,
                        bool throughOperations = false) {
  QuenWfm file(&in);
  testwfm::ThroughOperations operations(file, &file);
  WaveformSource& waveform = throughOperations ? static_cast<WaveformSource&>(operations) : file;
  return WrittenText(dir, "out.txt", [&](CFile& out) {
    return layout == Layout::spreadsheet
               ? writer_calls::SpreadsheetWaveform(out, waveform, firstPoint, lastPoint, ",", 1, 1, lastFrame, tuning)
               : writer_calls::MathWaveform(out, waveform, firstPoint, lastPoint, "\t", 1, nullptr, 1, lastFrame, tuning);
  });
}

std::string Convert(const std::string& input, Layout layout, const ExportTuning& tuning, const TempDir& dir,
                    std::int32_t firstPoint = 1, std::int32_t lastPoint = 0, std::int32_t lastFrame = 0,
                    bool throughOperations = false) {
  CStdioFile in;
  OpenInput(in, input);
  return ConvertFrom(in, layout, tuning, dir, firstPoint, lastPoint, lastFrame, throughOperations);
}

// Fails every read at a position from `failAt` on, as a bad sector does, after delivering the bytes
// before it.
class FailingFromFile : public CStdioFile {
 public:
  explicit FailingFromFile(std::int64_t failAt) : failAt_(failAt) {}
  std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t position) override {
    const std::int64_t before = std::max<std::int64_t>(0, failAt_ - position);
    if (before == 0 && count > 0) throw CFileException::FromErrno(EIO, GetFilePath());
    return CStdioFile::ReadAt(buffer, std::min(count, static_cast<std::size_t>(before)), position);
  }
  std::int64_t LengthUpTo(std::int64_t limit) override { return std::min(failAt_, limit); }

 private:
  std::int64_t failAt_;
};

ExportTuning Plain() {
  ExportTuning tuning;
  tuning.threads = 1;
  tuning.blockPoints = 1 << 30;
  tuning.reuseValueTexts = false;
  return tuning;
}

std::vector<double> RandomRaw(std::int32_t encoding, std::size_t count, std::mt19937_64& random) {
  std::vector<double> raw(count);
  for (double& r : raw) {
    switch (encoding) {
      case wfmtest::kInt8:
        r = static_cast<double>(static_cast<std::int8_t>(random()));
        break;
      case wfmtest::kInt16:
        r = static_cast<double>(static_cast<std::int16_t>(random()));
        break;
      case wfmtest::kInt32:
        r = static_cast<double>(static_cast<std::int32_t>(random()));
        break;
      default:
        r = std::ldexp(static_cast<double>(static_cast<std::int32_t>(random())), static_cast<int>(random() % 80) - 40);
        break;
    }
  }
  return raw;
}

}  // namespace

TEST(FastPaths, EveryTuningGivesTheBytesOfThePlainPath) {
  TempDir dir;
  std::mt19937_64 random(20261222);
  WfmRecipe recipe;
  recipe.sampleFormat = wfmtest::kInt16;
  recipe.frames = 5;
  recipe.raw = RandomRaw(wfmtest::kInt16, 5 * 14001, random);  // enough points for the table of texts
  recipe.raw[17] = 0;
  recipe.scale = 0.00390625;
  recipe.offset = -0.1;
  recipe.sampleInterval = 2e-9;
  recipe.horizontalOffset = -1.5e-6;
  recipe.label = "CH1";
  recipe.prechargeBytes = 4;
  const std::string input = dir / "in.wfm";
  wfmtest::WriteWfm(input, recipe);

  ExportTuning tunings[] = {
      {1, 1, true}, {1, 7, true}, {4, 7, true}, {3, 1000, false}, {8, 2999, true}, {2, 3001, true}, {5, 4096, true},
  };
  for (Layout layout : {Layout::spreadsheet, Layout::math}) {
    // All frames, a range that cuts blocks in odd places, and a single point.
    for (auto [first, last, lastFrame] : {std::tuple{1, 0, 0}, std::tuple{13, 2500, 4}, std::tuple{14001, 0, 2}}) {
      const std::string plain = Convert(input, layout, Plain(), dir, first, last, lastFrame);
      for (const ExportTuning& tuning : tunings) {
        EXPECT_TRUE(SameText(Convert(input, layout, tuning, dir, first, last, lastFrame), plain))
            << "threads " << tuning.threads << ", block " << tuning.blockPoints << ", cache "
            << tuning.reuseValueTexts << ", points " << first << ".." << last;
      }
    }
  }
}

// Values that repeat are formatted once and copied, through the table of 8- and 16-bit texts or
// the cache: the copies are the texts of the values, in every encoding.
TEST(FastPaths, ReusedValueTextsAreTheTextsOfTheValuesForEveryEncoding) {
  // Raw values that every encoding holds exactly, and the texts of raw / 3 + 0.25.
  const std::pair<double, const char*> cycle[] = {
      {0, "        0.25"},   {1, "   0.5833333"},    {-1, " -0.08333333"}, {3, "        1.25"},
      {100, "    33.58333"}, {-128, "   -42.41667"}, {127, "    42.58333"}, {7, "    2.583333"},
  };
  constexpr std::size_t kPoints = 70000;  // enough points for the table of texts
  TempDir dir;
  std::mt19937_64 random(7);
  for (std::int32_t encoding : {wfmtest::kInt8, wfmtest::kInt16, wfmtest::kInt32, wfmtest::kFloat32,
                                wfmtest::kFloat64}) {
    SCOPED_TRACE(testing::Message() << "encoding " << encoding);
    WfmRecipe recipe;
    recipe.sampleFormat = encoding;
    std::string expected;
    for (std::size_t i = 0; i < kPoints; ++i) {
      recipe.raw.push_back(cycle[i % std::size(cycle)].first);
      expected.append(cycle[i % std::size(cycle)].second).append("\r\n");
    }
    recipe.scale = 1.0 / 3.0;
    recipe.offset = 0.25;
    const std::string input = dir / "enc.wfm";
    wfmtest::WriteWfm(input, recipe);
    ExportTuning fast;
    fast.threads = 4;
    fast.blockPoints = 1000;
    EXPECT_TRUE(SameText(Convert(input, Layout::math, fast, dir), expected));

    // Values of every kind: the copies are what formatting every value gives.
    recipe.raw = RandomRaw(encoding, kPoints, random);
    wfmtest::WriteWfm(input, recipe);
    EXPECT_TRUE(SameText(Convert(input, Layout::math, fast, dir), Convert(input, Layout::math, Plain(), dir)));
  }
}

// The table of texts is made for the first block's own samples first, the rest later: a first block
// whose samples sit on both sides of the table's inner edges, with later blocks over the whole
// range, still copies exactly the texts of its values, on any number of threads.
TEST(FastPaths, TheFirstBlockCopiesTheTextsOfItsOwnSamplesWhateverTheirRange) {
  TempDir dir;
  std::mt19937_64 random(11);
  struct Case {
    std::int32_t encoding;
    std::vector<double> first;  // the samples of the first block, repeated across it
  };
  const Case cases[] = {
      {wfmtest::kInt16, {511, 512}},
      {wfmtest::kInt16, {-1, 0, 1}},
      {wfmtest::kInt16, {-32768, -32257, -32256}},
      {wfmtest::kInt16, {32255, 32256, 32767}},
      {wfmtest::kInt16, {-32768, 32767}},
      {wfmtest::kInt8, {-128, 127, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "encoding " << c.encoding << ", first block of " << testing::PrintToString(c.first));
    WfmRecipe recipe;
    recipe.sampleFormat = c.encoding;
    recipe.raw = RandomRaw(c.encoding, 70000, random);  // enough points for the table of texts
    for (std::size_t i = 0; i < 1000; ++i) recipe.raw[i] = c.first[i % c.first.size()];
    recipe.scale = 1.0 / 3.0;
    recipe.offset = 0.25;
    const std::string input = dir / "edges.wfm";
    wfmtest::WriteWfm(input, recipe);
    for (unsigned threads : {1u, 2u, 6u}) {
      ExportTuning fast;
      fast.threads = threads;
      fast.blockPoints = 1000;
      for (Layout layout : {Layout::spreadsheet, Layout::math}) {
        EXPECT_TRUE(SameText(Convert(input, layout, fast, dir), Convert(input, layout, Plain(), dir))) << threads << " threads";
      }
    }
  }
}

// Texts of every length come from the table as formatting makes them: "%12.7g" up to its longest,
// "-1.234567e-006" with the line end in 16 bytes, and shortest exact texts of up to 24.
TEST(FastPaths, TableTextsOfEveryLengthAreTheFormattedOnes) {
  TempDir dir;
  std::mt19937_64 random(3);
  struct Case {
    double scale;
    bool exact;
    bool longest;  // whether the longest "%12.7g" entry, "-1.234567e-006\r\n", is among them
  };
  for (const Case& c : {Case{3.7e-11, false, true}, Case{3.7e-7, false, false}, Case{1.0 / 3.0, true, false},
                        Case{3.7e-11, true, false}}) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.exact ? ", exact" : ""));
    WfmRecipe recipe;
    recipe.sampleFormat = wfmtest::kInt16;
    recipe.raw = RandomRaw(wfmtest::kInt16, 70000, random);  // enough points for the table of texts
    recipe.scale = c.scale;
    const std::string input = dir / "lengths.wfm";
    wfmtest::WriteWfm(input, recipe);
    auto convert = [&](const ExportTuning& tuning) {
      CStdioFile in;
      OpenInput(in, input);
      QuenWfm file(&in);
      WriterJob job = writer_calls::Job(1, 0, ",", 1, tuning);
      job.settings.exactNumbers = c.exact;
      return WrittenText(dir, "out.txt", [&](CFile& out) { return WriteSpreadsheetWaveform(out, file, job); });
    };
    ExportTuning fast;
    fast.threads = 3;
    fast.blockPoints = 4000;
    const std::string text = convert(fast);
    EXPECT_TRUE(SameText(text, convert(Plain())));
    if (c.longest) {
      bool longest = false;
      for (std::size_t at = text.find("e-006\r\n"); at != std::string::npos && !longest; at = text.find("e-006\r\n", at + 1)) {
        longest = at >= 9 && text[at - 9] == '-' && text[at - 7] == '.';
      }
      EXPECT_TRUE(longest);
    }
  }
}

// The first block decides whether the run formats through the cache: scope-like data, of few
// distinct values, does; data that does not repeat does not. Either way the text is that of
// formatting every value, in a column's later blocks and in whole conversions.
TEST(FastPaths, TheFirstBlockDecidesWhetherValueTextsAreCached) {
  TempDir dir;
  std::mt19937_64 random(5);
  struct Case {
    const char* data;
    std::uint32_t newOfEight;  // of every eight values, this many are any float, the others one of 300
    bool cached;
  };
  for (const Case& c : {Case{"scope-like", 0, true}, Case{"half new", 4, false}, Case{"random", 8, false}}) {
    SCOPED_TRACE(c.data);
    WfmRecipe recipe;
    recipe.sampleFormat = wfmtest::kFloat32;
    for (std::uint32_t i = 0; i < 50000; ++i) {
      recipe.raw.push_back(i % 8 < c.newOfEight ? RandomRaw(wfmtest::kFloat32, 1, random)[0]
                                              : static_cast<double>(random() % 300) - 150.0);
    }
    recipe.raw[3] = std::nan("");
    recipe.scale = 1e-3;
    const std::string input = dir / "float.wfm";
    wfmtest::WriteWfm(input, recipe);

    testwfm::FakeWaveform source;
    const WaveformRange range{0, 49999, 0, 0};
    ExportTuning tuning;
    tuning.threads = 2;
    ValueColumn column(source, range, tuning, "\r\n");
    ValueColumn formatting(source, range, Plain(), "\r\n");
    for (std::int32_t first = 0; first < 50000; first += 10000) {
      LineBlock block;
      block.firstLine = block.firstPoint = first;
      block.count = 10000;
      for (std::int32_t j = 0; j < block.count; ++j) {
        block.values.push_back(static_cast<float>(recipe.raw[static_cast<std::size_t>(first + j)]) * recipe.scale);
      }
      column.AppendAll(block.encoded, block, static_cast<unsigned>(first / 10000 % 2));
      const std::string text(block.encoded.View());
      block.encoded.Clear();
      formatting.AppendAll(block.encoded, block, 0);
      EXPECT_TRUE(SameText(text, block.encoded.View())) << "block from " << first;
    }
    EXPECT_EQ(column.CachesValueTexts(), c.cached);
    EXPECT_FALSE(formatting.CachesValueTexts());

    ExportTuning fast;
    fast.threads = 3;
    fast.blockPoints = 4000;
    for (Layout layout : {Layout::spreadsheet, Layout::math}) {
      EXPECT_TRUE(SameText(Convert(input, layout, fast, dir), Convert(input, layout, Plain(), dir)));
    }
  }
}

// A run too short for the cache to pay formats every value, however often its values repeat.
TEST(FastPaths, AShortRunDoesNotTryTheCache) {
  std::mt19937_64 random(7);
  testwfm::FakeWaveform source;
  for (const std::int64_t points : {std::int64_t{1}, ValueColumn::kShortestCachedRun - 1, ValueColumn::kShortestCachedRun}) {
    SCOPED_TRACE(testing::Message() << points << " points");
    const WaveformRange range{0, points - 1, 0, 0};
    ExportTuning tuning;
    tuning.threads = 1;
    ValueColumn column(source, range, tuning, "\r\n");
    ValueColumn formatting(source, range, Plain(), "\r\n");
    LineBlock block;
    block.firstLine = block.firstPoint = 0;
    block.count = static_cast<std::int32_t>(points);
    for (std::int64_t j = 0; j < points; ++j) block.values.push_back(static_cast<double>(random() % 300) * 1e-3);
    column.AppendAll(block.encoded, block, 0);
    const std::string text(block.encoded.View());
    block.encoded.Clear();
    formatting.AppendAll(block.encoded, block, 0);
    EXPECT_TRUE(SameText(text, block.encoded.View()));
    EXPECT_EQ(column.CachesValueTexts(), points >= ValueColumn::kShortestCachedRun);
  }
}

// The file's own source and its operations alone give the same bytes: a header whose point width
// differs from the sample width puts the first point by the one and the following points by the
// other, as one read of the whole range gives them, whatever the blocks.
TEST(FastPaths, TheFileReadsAsItsOperationsDoWhateverTheBlocks) {
  TempDir dir;
  struct Case {
    std::int32_t encoding;
    std::int8_t bytesPerPoint;
  };
  for (const Case& c : {Case{wfmtest::kInt16, 4}, Case{wfmtest::kInt32, 2}, Case{wfmtest::kInt8, 3},
                        Case{wfmtest::kFloat32, 4}}) {
    WfmRecipe recipe;
    recipe.sampleFormat = c.encoding;
    recipe.frames = 2;
    for (int i = 0; i < 2 * 17000; ++i) recipe.raw.push_back(i % 1000 - 500);
    recipe.bytesPerPoint = c.bytesPerPoint;
    recipe.prechargeBytes = 6;
    recipe.scale = 0.25;
    const std::string input = dir / "width.wfm";
    wfmtest::WriteWfm(input, recipe);
    for (Layout layout : {Layout::spreadsheet, Layout::math}) {
      for (auto [first, last] : {std::pair{1, 0}, std::pair{3, 16390}}) {
        const std::string throughOperations = Convert(input, layout, Plain(), dir, first, last, 2, true);
        for (std::int32_t block : {1, 7, 333, 16 * 1024}) {
          const ExportTuning tuning{block == 1 ? 1u : 3u, block, true};
          EXPECT_TRUE(SameText(Convert(input, layout, tuning, dir, first, last, 2), throughOperations))
              << "encoding " << c.encoding << ", bytes per point " << int{c.bytesPerPoint} << ", block " << block
              << ", points " << first << ".." << last;
          if (block == 7) {
            EXPECT_TRUE(SameText(Convert(input, layout, tuning, dir, first, last, 2, true), throughOperations));
          }
        }
      }
    }
  }
}

// Blocks read at their positions on several threads: a failed read costs the points from it on, as
// the end of a file cut there does, and the run goes on. The failing file is as long as the cut
// one, so that both export the same frames.
TEST(FastPaths, AFailedReadOnThreadsGivesTheBytesOfAFileCutThere) {
  TempDir dir;
  WfmRecipe recipe;
  recipe.sampleFormat = wfmtest::kInt16;
  recipe.frames = 2;
  for (int i = 0; i < 2 * 9000; ++i) recipe.raw.push_back(i % 700 - 350);
  recipe.scale = 0.5;
  const std::vector<std::uint8_t> bytes = wfmtest::BuildWfm(recipe);
  const std::string input = dir / "whole.wfm";
  testproc::WriteFileBytes(input, std::string(bytes.begin(), bytes.end()));
  const std::string cutInput = dir / "cut.wfm";
  for (std::size_t failAt : {std::size_t{838 + 2 * 5000 + 1}, bytes.size() - 3}) {
    SCOPED_TRACE(failAt);
    testproc::WriteFileBytes(cutInput, std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(failAt)));
    for (Layout layout : {Layout::spreadsheet, Layout::math}) {
      const std::string expected = Convert(cutInput, layout, Plain(), dir, 1, 0, 2);
      FailingFromFile failing(static_cast<std::int64_t>(failAt));
      ASSERT_TRUE(failing.Open(input.c_str(), CFile::modeRead | CFile::typeBinary));
      EXPECT_TRUE(SameText(ConvertFrom(failing, layout, ExportTuning{4, 1000, true}, dir, 1, 0, 2), expected));
    }
  }
}

namespace {

std::string ConvertDatabase(const std::string& input, bool spreadsheet, std::int32_t orientation, bool cellByCell,
                            std::int32_t firstPoint, std::int32_t lastPoint, const TempDir& dir,
                            const ExportTuning& tuning = {}) {
  CStdioFile in;
  OpenInput(in, input);
  QuenWfm file(&in);
  testwfm::ThroughOperations plain(file, &file);
  WaveformSource& waveform = cellByCell ? static_cast<WaveformSource&>(plain) : file;
  return WrittenText(dir, "db.txt", [&](CFile& out) {
    return spreadsheet
               ? writer_calls::SpreadsheetDatabase(out, waveform, firstPoint, lastPoint, ",", orientation, 1, tuning)
               : writer_calls::MathDatabase(out, waveform, firstPoint, lastPoint, orientation, "\t", 1, &out, tuning);
  });
}

}  // namespace

// Reading blocks of database lines in runs on several threads, bands of lines or pieces of one,
// gives the counts that reading cell by cell gives, for every traversal across either storage
// order, overlapping cells, a file cut short and either byte order.
TEST(FastPaths, DatabaseRunsGiveTheCountsOfCellByCellReads) {
  TempDir dir;
  std::mt19937_64 random(99);
  for (std::uint32_t storage : {4u, 5u}) {
    for (std::int8_t bytesPerPoint : {std::int8_t{8}, std::int8_t{3}}) {
      for (auto [cut, order] : {std::pair{false, ByteOrder::little}, std::pair{true, ByteOrder::little},
                                std::pair{false, ByteOrder::big}, std::pair{true, ByteOrder::big}}) {
        WfmRecipe recipe;
        recipe.byteOrder = order;
        recipe.database = true;
        recipe.storageType = storage;
        recipe.cells.assign(37, std::vector<std::int64_t>(23));
        for (auto& column : recipe.cells)
          for (std::int64_t& count : column) count = static_cast<std::int64_t>(random() % 100000) - 500;
        recipe.bytesPerPoint = bytesPerPoint;
        std::vector<std::uint8_t> bytes = wfmtest::BuildWfm(recipe);
        if (cut) bytes.resize(bytes.size() - 2000);
        const std::string input = dir / "db.wfm";
        testproc::WriteFileBytes(input, std::string(bytes.begin(), bytes.end()));
        for (bool spreadsheet : {true, false}) {
          for (std::int32_t orientation = 1; orientation <= 4; ++orientation) {
            for (auto [first, last] : {std::pair{0, 0}, std::pair{5, 30}}) {
              const std::string cellByCell = ConvertDatabase(input, spreadsheet, orientation, true, first, last, dir);
              for (const ExportTuning& tuning : {ExportTuning{}, ExportTuning{.threads = 4, .blockCells = 7},
                                                 ExportTuning{.threads = 3, .blockCells = 50}}) {
                EXPECT_TRUE(SameText(ConvertDatabase(input, spreadsheet, orientation, false, first, last, dir, tuning), cellByCell))
                    << "storage " << storage << ", bytes per point " << int{bytesPerPoint} << ", cut " << cut
                    << ", big-endian " << (order == ByteOrder::big)
                    << ", orientation " << orientation << ", columns " << first << ".." << last << ", threads "
                    << tuning.threads << ", block " << tuning.blockCells;
              }
            }
          }
        }
      }
    }
  }
}

// Blocks are as large as the tuning allows where the record gives every thread eight of them, and
// halve towards 16 Ki points for shorter records; a tuning of smaller blocks is kept as it is.
TEST(FastPaths, BlocksShrinkForShortRecordsDownToTheSmallSize) {
  struct Case {
    std::int64_t points, frames;
    unsigned threads;
    std::int32_t tuned;
    std::int64_t expected;
  };
  const Case cases[] = {
      {10000000, 1, 15, 65536, 65536},  // 153 blocks for 15 threads
      {1000000, 1, 15, 65536, 16384},   // 62 blocks even so: not below 16 Ki
      {1000000, 1, 2, 65536, 65536},    // 16 blocks for 2 threads
      {700000, 1, 2, 65536, 32768},
      {300000, 4, 2, 65536, 65536},     // the frames count: 20 blocks
      {5000, 1, 8, 65536, 16384},
      {5000, 1, 8, 1000, 1000},         // a smaller tuning stands
  };
  for (const Case& c : cases) {
    ExportTuning tuning;
    tuning.threads = c.threads;
    tuning.blockPoints = c.tuned;
    const WaveformRange range{0, c.points - 1, 0, c.frames - 1};
    EXPECT_EQ(BlockPointsFor(range, tuning), c.expected) << c.points << " points, " << c.frames << " frames, "
                                                         << c.threads << " threads";
  }
}
