// Reading the header of builder-made files of every version and byte order.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "library/input_check.h"
#include "platform/stdio_file.h"
#include "tests/support/case_names.h"
#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"
#include "wfm/header_reader.h"
#include "wfm/quen_wfm.h"

using namespace morvane::detail;

using testproc::TempDir;
using wfmtest::ByteOrder;
using wfmtest::WfmRecipe;

namespace {

// A file written by the builder, opened as the run opens its input.
class OpenedWfm {
 public:
  // The bytes must be on disk and the file open before the QuenWfm is built, because it is given
  // the file's address at once. That is why waveform_ is a pointer filled in the body rather than
  // a member built in the initializer list.
  OpenedWfm(const TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes)
      : path_(dir / name) {
    testproc::WriteFileBytes(path_, std::string(bytes.begin(), bytes.end()));
    // A failed open throws, so the test ends here instead of going on to check a header that was
    // never read.
    if (!file_.Open(path_.c_str(), CFile::modeRead | CFile::typeBinary)) throw std::runtime_error("open " + path_);
    waveform_ = std::make_unique<QuenWfm>(&file_);
  }
  QuenWfm& Waveform() { return *waveform_; }
  // Seeking by zero from the current place moves nothing and returns the offset, which shows how
  // far the reading of the header has got.
  std::int64_t Position() { return file_.Seek(0, CFile::current); }

 private:
  std::string path_;
  CStdioFile file_;
  // Declared after file_, so it is destroyed first, while the file it was given still exists.
  std::unique_ptr<QuenWfm> waveform_;
};

// Most fields get a value of their own, so that a field read from the wrong place or in the wrong
// byte order shows up as a wrong number. The samples include both ends of the 16-bit range.
WfmRecipe RichRecipe(int version, ByteOrder order) {
  WfmRecipe recipe;
  recipe.version = version;
  recipe.byteOrder = order;
  recipe.sampleFormat = wfmtest::kInt16;
  recipe.raw = {1, -2, 300, -32768, 32767};
  recipe.scale = 0.015625;
  recipe.offset = -1.5;
  recipe.sampleInterval = 2.5e-9;
  recipe.horizontalOffset = -1.25e-8;
  recipe.verticalInterval = 0.125;
  recipe.verticalOffset = 3.5;
  recipe.verticalUserOffset = 7.0;
  recipe.ttOffset = 0.375;
  recipe.pointDensity = 5.0;
  recipe.label = "CH3 probe";
  recipe.horizontalUnits = "s";
  recipe.verticalUnits = "V";
  recipe.prechargeBytes = 6;
  recipe.postchargeBytes = 10;
  return recipe;
}

// Compares bytes, not values: every field is covered without being listed, and 0.0 and -0.0 count
// as different.
bool SameRecords(const WfmFileHeader& a, const WfmFileHeader& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Builder bytes whose reads raise from byte `failAt` on, as a failing device does.
class FailingInput : public CFile {
 public:
  FailingInput(std::vector<std::uint8_t> bytes, std::size_t failAt) : bytes_(std::move(bytes)), failAt_(failAt) {}

  std::size_t Read(void* buffer, std::size_t count) override {
    // The whole request fails if it touches byte failAt_ or a later one, and the position stays
    // where it was. With failAt_ 2, a two-byte read at 0 passes (0 + 2 is not above 2) and the
    // next non-empty read raises.
    if (position_ + count > failAt_) throw CFileException::FromErrno(EIO, "in.wfm");
    // Past the last byte the read comes back short, or with 0, as at the end of a real file. The
    // inner min keeps the unsigned subtraction from wrapping.
    std::size_t take = std::min(count, bytes_.size() - std::min(position_, bytes_.size()));
    if (take > 0) std::memcpy(buffer, bytes_.data() + position_, take);
    position_ += take;
    return take;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t failAt_;
  std::size_t position_ = 0;
};

}  // namespace

TEST(HeaderReader, BothByteOrdersOfVersion3GiveIdenticalRecords) {
  // Declared before the opened files, so the directory outlives them.
  TempDir dir;
  OpenedWfm little(dir, "le.wfm", wfmtest::BuildWfm(RichRecipe(3, ByteOrder::little)));
  OpenedWfm big(dir, "be.wfm", wfmtest::BuildWfm(RichRecipe(3, ByteOrder::big)));
  ASSERT_EQ(little.Waveform().Verdict(), HeaderVerdict::convertible);
  ASSERT_EQ(big.Waveform().Verdict(), HeaderVerdict::convertible);
  EXPECT_FALSE(little.Waveform().SwapsBytes());
  EXPECT_TRUE(big.Waveform().SwapsBytes());

  WfmFileHeader littleHeader = little.Waveform().Header();
  WfmFileHeader bigHeader = big.Waveform().Header();
  // Each mark consists of two equal bytes, so it reads the same whether or not its bytes are
  // swapped.
  EXPECT_EQ(littleHeader.staticFileInfo.byteOrderMark, 0x0F0F);
  EXPECT_EQ(bigHeader.staticFileInfo.byteOrderMark, 0xF0F0);
  // The mark is the one field that rightly differs. It is evened out in a copy of the header, so
  // the byte comparison can demand that all the rest be equal.
  bigHeader.staticFileInfo.byteOrderMark = littleHeader.staticFileInfo.byteOrderMark;
  EXPECT_TRUE(SameRecords(littleHeader, bigHeader));

  const WfmFileHeader& h = littleHeader;
  EXPECT_STREQ(h.staticFileInfo.versionString, ":WFM#003");
  EXPECT_EQ(h.staticFileInfo.bytesPerPoint, 2);
  EXPECT_EQ(h.staticFileInfo.curveBufferOffset, 838);
  EXPECT_STREQ(h.staticFileInfo.label, "CH3 probe");
  EXPECT_EQ(h.waveformHeader.implicitDimensionCount, 1u);
  EXPECT_EQ(h.waveformHeader.dataType, 2u);
  EXPECT_EQ(h.waveformHeader.acquiredFrameCount, 1u);
  EXPECT_EQ(h.explicitDimension1.scale, 0.015625);
  EXPECT_EQ(h.explicitDimension1.offset, -1.5);
  EXPECT_EQ(h.implicitDimension1.scale, 2.5e-9);
  EXPECT_EQ(h.implicitDimension1.offset, -1.25e-8);
  EXPECT_STREQ(h.implicitDimension1.units, "s");
  EXPECT_EQ(h.implicitDimension2.userView.userOffset, 7.0);
  EXPECT_EQ(h.implicitDimension2.userView.pointDensity, 5.0);
  EXPECT_EQ(h.updateSpec.ttOffset, 0.375);
  // The precharge takes 6 bytes, the five two-byte samples end at 6 + 10 = 16, and 10 bytes of
  // postcharge end at 26.
  EXPECT_EQ(h.curveInfo.dataStartOffset, 6u);
  EXPECT_EQ(h.curveInfo.postchargeStartOffset, 16u);
  EXPECT_EQ(h.curveInfo.postchargeStopOffset, 26u);
  // The header is read in one sequential pass that ends where the header ends.
  EXPECT_EQ(little.Position(), 838);
  EXPECT_EQ(big.Position(), 838);
}

// version picks the layout the builder writes and versionText the string it stores; they are
// separate so that the two can disagree. expectedVersion is what the reader must make of the text.
struct VersionCase {
  int version;
  const char* versionText;
  std::int64_t headerEnd;
  int expectedVersion;
};

class HeaderVersions : public ::testing::TestWithParam<VersionCase> {};

TEST_P(HeaderVersions, PlaceEveryBlockByTheVersion) {
  const VersionCase& c = GetParam();
  TempDir dir;
  WfmRecipe recipe = RichRecipe(c.version, ByteOrder::big);
  // Set after the recipe is made, so the text is replaced while the layout stays that of
  // c.version.
  recipe.versionText = c.versionText;
  OpenedWfm opened(dir, "v.wfm", wfmtest::BuildWfm(recipe));
  ASSERT_EQ(opened.Waveform().Verdict(), HeaderVerdict::convertible);
  const WfmFileHeader& h = opened.Waveform().Header();
  EXPECT_EQ(header_reader::VersionOf(h.staticFileInfo.versionString), c.expectedVersion);
  // Fields from the first block to the last land where this version puts them.
  EXPECT_EQ(h.waveformHeader.acquiredFrameCount, 1u);
  EXPECT_EQ(h.explicitDimension1.offset, -1.5);
  EXPECT_EQ(h.implicitDimension2.scale, 0.125);
  EXPECT_EQ(h.implicitDimension2.userView.userOffset, 7.0);
  EXPECT_EQ(h.implicitDimension2.userView.pointDensity, 5.0);
  EXPECT_EQ(h.updateSpec.ttOffset, 0.375);
  EXPECT_EQ(h.curveInfo.postchargeStopOffset, 26u);
  EXPECT_EQ(h.staticFileInfo.curveBufferOffset, c.headerEnd);
  // The line above checks the offset stored in the file, this one where the reader really stopped.
  // A field read with the wrong width for its version would move the second and not the first.
  EXPECT_EQ(opened.Position(), c.headerEnd);
  // (16 - 6) bytes of curve data at 2 bytes a point make 5 points.
  EXPECT_EQ(opened.Waveform().GetRecordLength(), 5);
}

// The last case has the digits 002 but no leading colon, and is laid out and recognized as version
// 1.
INSTANTIATE_TEST_SUITE_P(AllVersions, HeaderVersions,
                         ::testing::Values(VersionCase{3, ":WFM#003", 838, 3}, VersionCase{2, ":WFM#002", 822, 2},
                                           VersionCase{1, ":WFM#001", 820, 1}, VersionCase{1, "WFM#002 ", 820, 1}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) {
                           // The test framework wants unique names without characters such as ':'
                           // and '#'. The index tells the two version 1 cases apart.
                           return testnames::CaseName(info.index, {"version", std::to_string(info.param.version),
                                                                   info.param.versionText});
                         });

TEST(HeaderReader, FourBytePointDensityIsUnsigned) {
  TempDir dir;
  for (int version : {1, 2}) {
    WfmRecipe recipe = RichRecipe(version, ByteOrder::little);
    // With all bits set the reading is unambiguous: a signed integer would give -1 and a float
    // NaN, while unsigned gives 4294967295, which a double holds exactly.
    recipe.pointDensityBits = 0xFFFFFFFFu;
    OpenedWfm opened(dir, "pd" + std::to_string(version) + ".wfm", wfmtest::BuildWfm(recipe));
    EXPECT_EQ(opened.Waveform().Header().implicitDimension1.userView.pointDensity, 4294967295.0) << version;
  }
}

TEST(HeaderReader, AFullLabelIsHeldTerminated) {
  TempDir dir;
  WfmRecipe recipe = RichRecipe(3, ByteOrder::little);
  // The text fills its field to the last byte, leaving no terminator in the file. Building a
  // std::string from the getter's pointer below works only if the header in memory adds one.
  recipe.label = std::string(32, 'L');
  recipe.horizontalUnits = std::string(20, 'u');
  OpenedWfm opened(dir, "label.wfm", wfmtest::BuildWfm(recipe));
  EXPECT_EQ(std::string(opened.Waveform().GetLabel()), std::string(32, 'L'));
  EXPECT_EQ(std::string(opened.Waveform().GetHorizontalUnits()), std::string(20, 'u'));
}

TEST(HeaderReader, AnUnknownByteOrderMarkIsRefusedAndLeavesEveryFieldZero) {
  TempDir dir;
  WfmRecipe recipe = RichRecipe(3, ByteOrder::little);
  recipe.byteOrderMark = 0x1234;
  OpenedWfm opened(dir, "bad.wfm", wfmtest::BuildWfm(recipe));
  QuenWfm& waveform = opened.Waveform();
  EXPECT_EQ(waveform.Verdict(), HeaderVerdict::unknownByteOrderMark);
  EXPECT_FALSE(waveform.ReadHeader());
  WfmFileHeader zero{};
  WfmFileHeader read = waveform.Header();
  read.staticFileInfo.byteOrderMark = 0;  // the mark itself was read
  EXPECT_TRUE(SameRecords(read, zero));
  // The getters work on the zeroed header, where bytes per point is zero too, and must still give
  // plain empty answers.
  EXPECT_EQ(waveform.GetRecordLength(), 0);
  EXPECT_EQ(waveform.GetFrameCount(), 0);
  EXPECT_FALSE(waveform.IsWaveformDatabase());
  EXPECT_STREQ(waveform.GetLabel(), "");
}

TEST(HeaderReader, AFileEndingInsideTheHeaderKeepsWhatItHolds) {
  TempDir dir;
  std::vector<std::uint8_t> bytes = wfmtest::BuildWfm(RichRecipe(3, ByteOrder::little));
  // The cut falls between fields: the counter at offset 86 survives, the slot at 102 does not.
  bytes.resize(100);
  OpenedWfm opened(dir, "short.wfm", bytes);
  QuenWfm& waveform = opened.Waveform();
  // Nothing failed to read, but the blocks the end cut off would describe data of zeros.
  EXPECT_EQ(waveform.Verdict(), HeaderVerdict::truncatedHeader);
  const WfmFileHeader& h = waveform.Header();
  EXPECT_STREQ(h.staticFileInfo.label, "CH3 probe");
  // The stored offset is kept as read, although it points far beyond the 100 bytes left.
  EXPECT_EQ(h.staticFileInfo.curveBufferOffset, 838);
  EXPECT_EQ(h.waveformHeader.setType, 0u);
  EXPECT_NE(h.waveformHeader.acquisitionCounter, 0);  // offset 86, wholly inside the file
  EXPECT_EQ(h.waveformHeader.slotId, 0);              // offset 102
  EXPECT_EQ(h.waveformHeader.implicitDimensionCount, 0u);
  EXPECT_EQ(h.curveInfo.postchargeStartOffset, 0u);
  EXPECT_FALSE(waveform.IsVectorData());
}

// A read that raises inside the header is told apart from a wrong mark: only a mark that could
// not be read at all counts as no mark.
TEST(HeaderReader, AReadFailureIsReportedAsItsOwnVerdict) {
  const std::vector<std::uint8_t> bytes = wfmtest::BuildWfm(RichRecipe(3, ByteOrder::big));
  struct Case {
    std::size_t failAt;
    HeaderVerdict verdict;
    std::string message;
  };
  // Failing at 0 loses the mark itself. Failing at 2 lets the two-byte mark through and stops the
  // next read, and 400 lies midway through the 838 bytes of header. In the last case the failure
  // starts only after the file's final byte, which reading the header must not reach.
  for (const Case& c : {Case{0, HeaderVerdict::unknownByteOrderMark, "in.wfm is not a waveform file (unknown byte order mark)"},
                        Case{2, HeaderVerdict::unreadable, "Cannot read the header of in.wfm"},
                        Case{400, HeaderVerdict::unreadable, "Cannot read the header of in.wfm"},
                        Case{bytes.size(), HeaderVerdict::convertible, ""}}) {
    SCOPED_TRACE(c.failAt);
    FailingInput input(bytes, c.failAt);
    QuenWfm waveform(&input);
    EXPECT_EQ(waveform.Verdict(), c.verdict);
    // A convertible input has no description, so value_or turns that into the empty message of the
    // last case.
    EXPECT_EQ(DescribeUnconvertibleInput(waveform, "in.wfm").value_or(""), c.message);
  }
}
