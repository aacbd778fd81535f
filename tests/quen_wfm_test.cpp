// The waveform model over builder-made files: derived quantities, the three sample readers, the cell
// reader and their positions in the file.
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>


#include <gtest/gtest.h>

#include "platform/stdio_file.h"
#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"
#include "wfm/quen_wfm.h"

using namespace morvane::detail;

using testproc::TempDir;
using wfmtest::ByteOrder;
using wfmtest::WfmRecipe;

namespace {

// Records the position of every seek and of every read at a position, so a test can tell where a
// read happened.
class SeekSpyFile : public CStdioFile {
 public:
  std::int64_t Seek(std::int64_t offset, SeekPosition from) override {
    if (from == begin) seeks.push_back(offset);
    return CStdioFile::Seek(offset, from);
  }
  std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t position) override {
    seeks.push_back(position);
    return CStdioFile::ReadAt(buffer, count, position);
  }
  std::vector<std::int64_t> seeks;
};

class Model {
 public:
  explicit Model(const WfmRecipe& recipe) : Model(wfmtest::BuildWfm(recipe)) {}
  explicit Model(const std::vector<std::uint8_t>& bytes) {
    testproc::WriteFileBytes(dir_ / "m.wfm", std::string(bytes.begin(), bytes.end()));
    Open();
  }
  // A file written elsewhere, e.g. a sparse one.
  explicit Model(std::string path) : externalPath_(std::move(path)) { Open(); }

  QuenWfm& operator*() { return *waveform_; }
  QuenWfm* operator->() { return waveform_.get(); }
  SeekSpyFile& File() { return file_; }

 private:
  void Open() {
    std::string path = externalPath_.empty() ? dir_ / "m.wfm" : externalPath_;
    if (!file_.Open(path.c_str(), CFile::modeRead | CFile::typeBinary)) throw std::runtime_error("open");
    waveform_ = std::make_unique<QuenWfm>(&file_);
  }
  TempDir dir_;
  std::string externalPath_;
  SeekSpyFile file_;
  std::unique_ptr<QuenWfm> waveform_;
};

WfmRecipe Vector(std::vector<double> raw, std::int32_t encoding = wfmtest::kInt16) {
  WfmRecipe recipe;
  recipe.sampleFormat = encoding;
  recipe.raw = std::move(raw);
  return recipe;
}

WfmRecipe Database(std::uint32_t columns, std::uint32_t rows, std::uint32_t storage = 4) {
  WfmRecipe recipe;
  recipe.database = true;
  recipe.storageType = storage;
  recipe.cells.assign(columns, std::vector<std::int64_t>(rows, 0));
  for (std::uint32_t c = 0; c < columns; ++c)
    for (std::uint32_t r = 0; r < rows; ++r) recipe.cells[c][r] = 1000 * c + r;
  return recipe;
}

}  // namespace

TEST(WaveformModel, TriggerPointTruncatesTowardZeroAndIsCached) {
  struct Case {
    double offset, interval;
    std::int32_t expected;
  } cases[] = {{-2.5e-7, 1e-7, 2}, {3.7e-7, 1e-7, -3}, {1.0, 0.0, 0},
               // Quotients that no int32 holds get defined answers.
               {std::numeric_limits<double>::quiet_NaN(), 1e-3, 0}, {-1e300, 1e-300, 2147483647},
               {1e300, 1e-300, -2147483647 - 1}, {-2147483647.9, 1.0, 2147483647}};
  for (const Case& c : cases) {
    WfmRecipe recipe = Vector({0});
    recipe.horizontalOffset = c.offset;
    recipe.sampleInterval = c.interval;
    Model model(recipe);
    EXPECT_EQ(model->GetTriggerPoint(), c.expected) << c.offset << " / " << c.interval;
    EXPECT_EQ(model->GetTriggerPoint(), c.expected);
  }
}

TEST(WaveformModel, SampleTimesCountFromTheTrigger) {
  WfmRecipe recipe = Vector({0});
  recipe.sampleInterval = 0.001;
  recipe.horizontalOffset = -0.0105;  // trigger point 10
  Model model(recipe);
  ASSERT_EQ(model->GetTriggerPoint(), 10);
  EXPECT_EQ(model->GetSampleTime(0), -0.01);
  EXPECT_EQ(model->GetSampleTime(10), 0.0);
  EXPECT_EQ(model->GetTriggerTime(), 0.0);

  // An index difference beyond 32 bits is still exact.
  WfmRecipe far = Vector({0});
  far.sampleInterval = 1.0;
  far.horizontalOffset = 1e10;  // trigger point held at the smallest int32
  Model farModel(far);
  EXPECT_EQ(farModel->GetSampleTime(2147483647), 4294967295.0);
}

TEST(WaveformModel, VerticalValueAndTriggerTime) {
  WfmRecipe recipe = Database(2, 8);
  recipe.verticalOffset = 1.0;
  recipe.verticalInterval = 0.5;
  recipe.verticalUserOffset = 2.0;
  recipe.sampleInterval = 0.25;
  recipe.ttOffset = 3.0;
  Model model(recipe);
  EXPECT_EQ(model->GetVerticalValue(6), 3.0);
  EXPECT_EQ(model->GetTriggerTime(), 0.75);
}

TEST(WaveformModel, RecordLengthAndVerticalSizeByKind) {
  WfmRecipe recipe = Vector({});
  recipe.dataStartOffset = 0;
  recipe.postchargeStartOffset = 20000;
  recipe.bytesPerPoint = 2;
  EXPECT_EQ(Model(recipe)->GetRecordLength(), 10000);
  EXPECT_EQ(Model(recipe)->GetVerticalSize(), 0);
  recipe.bytesPerPoint = 0;
  EXPECT_EQ(Model(recipe)->GetRecordLength(), 0);
  // A span that no int32 holds stays at the largest record length instead of turning negative.
  recipe.bytesPerPoint = 1;
  recipe.postchargeStartOffset = 0xFFFFFFF0u;
  EXPECT_EQ(Model(recipe)->GetRecordLength(), 2147483647);

  WfmRecipe database = Database(3, 4);
  database.dataStartOffset = 0;
  database.postchargeStartOffset = 2;
  Model model(database);
  EXPECT_TRUE(model->IsWaveformDatabase());
  EXPECT_EQ(model->GetRecordLength(), 3);
  EXPECT_EQ(model->GetVerticalSize(), 4);
}

TEST(WaveformModel, ReadFrameSamplesSeeksToThePointOfTheFrame) {
  WfmRecipe recipe = Vector(std::vector<double>(3 * 1000));
  recipe.frames = 3;
  recipe.prechargeBytes = 16;    // dataStartOffset 16
  recipe.postchargeBytes = 16;   // postchargeStopOffset 16 + 2000 + 16 = 2032
  recipe.raw[2 * 1000 + 5] = 1234;
  recipe.raw[2 * 1000 + 6] = -77;
  Model model(recipe);
  ASSERT_EQ(model->GetRecordLength(), 1000);
  double values[2] = {};
  model->ReadFrameSamples(values, 2, 5, 2);
  EXPECT_EQ(model.File().seeks.back(), 838 + 16 + 2 * 2032 + 5 * 2);
  EXPECT_EQ(values[0], 1234.0);
  EXPECT_EQ(values[1], -77.0);

  double untouched[1] = {42.0};
  model->ReadFrameSamples(untouched, 0, 0, 0);
  EXPECT_EQ(untouched[0], 42.0);
}

TEST(WaveformModel, OnlyTheBlockReaderGivesNullValues) {
  struct Case {
    std::int32_t encoding;
    double raw, scale, offset;
    double scaled, block;
    double scaledOne;  // the second sample, raw 1
  } cases[] = {
      {wfmtest::kInt16, -32768, 0.01, 0.0, -327.68, -32768.0, 0.01},
      {wfmtest::kInt32, -32768, 2.0, 1.0, -65535.0, -32768.0, 3.0},
      {wfmtest::kInt32, -2147483648.0, 1.0, 0.0, -2147483648.0, -2147483648.0, 1.0},
      {wfmtest::kFloat32, -32768, 0.5, 0.0, -16384.0, -32768.0, 0.5},
      {wfmtest::kFloat64, -32768, 0.5, 0.0, -16384.0, -32768.0, 0.5},
      {wfmtest::kInt8, -128, 1.0, 0.5, -127.5, -128.0, 1.5},
      {wfmtest::kInt8, -1, 1.0, 0.5, -0.5, -0.5, 1.5},  // stored byte 0xFF is signed
  };
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    for (const Case& c : cases) {
      WfmRecipe recipe = Vector({c.raw, 1}, c.encoding);
      recipe.byteOrder = order;
      recipe.scale = c.scale;
      recipe.offset = c.offset;
      Model model(recipe);
      double frame[2], block[2];
      model->ReadFrameSamples(frame, 0, 0, 2);
      model->ReadSamples(0, 2, block);
      EXPECT_EQ(model->GetSample(0), c.scaled) << c.encoding;
      EXPECT_EQ(frame[0], c.scaled) << c.encoding;
      EXPECT_EQ(block[0], c.block) << c.encoding;
      EXPECT_EQ(block[1], c.scaledOne) << c.encoding;
    }
  }
}

TEST(WaveformModel, BigEndianSampleBytesAreReversed) {
  WfmRecipe recipe = Vector({258});
  recipe.byteOrder = ByteOrder::big;
  std::vector<std::uint8_t> bytes = wfmtest::BuildWfm(recipe);
  ASSERT_EQ(bytes[838], 0x01);
  ASSERT_EQ(bytes[839], 0x02);
  EXPECT_EQ(Model(bytes)->GetSample(0), 258.0);
}

TEST(WaveformModel, SamplesTheFileDoesNotDeliverAreNotNumbers) {
  Model model(Vector({5, 6, 7}));
  double values[5];
  model->ReadFrameSamples(values, 0, 1, 5);
  EXPECT_EQ(values[0], 6.0);
  EXPECT_EQ(values[1], 7.0);
  EXPECT_TRUE(std::isnan(values[2]) && std::isnan(values[4]));
  double block[3];
  model->ReadSamples(2, 3, block);
  EXPECT_EQ(block[0], 7.0);
  EXPECT_TRUE(std::isnan(block[1]));
  EXPECT_TRUE(std::isnan(model->GetSample(3)));
  // Half a sample at the end is no sample.
  std::vector<std::uint8_t> cut = wfmtest::BuildWfm(Vector({5, 6, 7}));
  cut.pop_back();
  EXPECT_TRUE(std::isnan(Model(cut)->GetSample(2)));
}

TEST(WaveformModel, UnconvertedEncodingsAndOtherKindsProduceNothing) {
  Model unconverted(Vector({1, 2}, 3));
  double values[2] = {42.0, 43.0};
  EXPECT_EQ(unconverted->GetSample(0), 0.0);
  unconverted->ReadFrameSamples(values, 0, 0, 2);
  EXPECT_EQ(values[0], 42.0);
  EXPECT_EQ(unconverted->ReadSamples(0, 2, values), 0.0);
  EXPECT_EQ(values[1], 43.0);

  WfmRecipe setType2 = Vector({1, 2});
  setType2.setType = 2;
  WfmRecipe twoDimensionsOfVectors = Vector({1, 2});
  twoDimensionsOfVectors.implicitDimensionCount = 2;
  for (const WfmRecipe& recipe : {setType2, twoDimensionsOfVectors}) {
    Model model(recipe);
    EXPECT_FALSE(model->IsWaveformDatabase());
    EXPECT_FALSE(model->IsVectorData());
    EXPECT_EQ(model->GetSample(0), 0.0);
    model->ReadFrameSamples(values, 0, 0, 2);
    EXPECT_EQ(values[0], 42.0);
    EXPECT_TRUE(model.File().seeks.empty());
  }
}

TEST(WaveformModel, CellsAreFoundByStorageOrder) {
  WfmRecipe rowOrder = Database(500, 3, 4);
  rowOrder.cells[3][2] = std::int64_t{1} << 40;
  Model model(rowOrder);
  EXPECT_EQ(model->GetCellCount(3, 2), std::int64_t{1} << 40);
  EXPECT_EQ(model.File().seeks.back(), 838 + 8024);

  WfmRecipe columnOrder = Database(4, 3, 5);
  columnOrder.cells[1][2] = -9;
  columnOrder.byteOrder = ByteOrder::big;
  Model columns(columnOrder);
  EXPECT_EQ(columns->GetCellCount(1, 2), -9);
  EXPECT_EQ(columns->GetCellCount(3, 0), 3000);
  EXPECT_EQ(columns.File().seeks.back(), 838 + (0 + 3 * 3) * 8);

  WfmRecipe noOrder = Database(4, 3, 6);
  Model none(noOrder);
  EXPECT_EQ(none->GetCellCount(1, 1), 0);
  EXPECT_TRUE(none.File().seeks.empty());
  // A cell beyond the end of the file counts nothing.
  EXPECT_EQ(model->GetCellCount(499, 1000), 0);
}

TEST(WaveformModel, PositionsBeyondTwoGigabytesAreReadAndNegativeOnesRaise) {
  TempDir dir;
  WfmRecipe recipe = Vector({});
  recipe.dataStartOffset = 0xC0000000u;  // data base beyond 3 GiB
  recipe.postchargeStartOffset = 0xC0000000u + 4;
  recipe.bytesPerPoint = 2;
  std::vector<std::uint8_t> header = wfmtest::BuildWfm(recipe);
  std::string path = dir / "sparse.wfm";
  testproc::WriteFileBytes(path, std::string(header.begin(), header.begin() + 838));
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  ASSERT_TRUE(file.is_open());
  const char sample[4] = {0x39, 0x30, static_cast<char>(0xC7), static_cast<char>(0xCF)};  // 12345 and -12345
  file.seekp(838 + 0xC0000000LL);
  file.write(sample, 4);
  file.close();
  ASSERT_TRUE(file);
  Model model(path);
  double values[2];
  model->ReadFrameSamples(values, 0, 0, 2);
  EXPECT_EQ(values[0], 12345.0);
  EXPECT_EQ(values[1], -12345.0);

  WfmRecipe negative = Vector({1});
  negative.curveBufferOffset = -1000;
  Model bad(negative);
  EXPECT_THROW(bad->GetSample(0), CFileException);
}
