// Whole conversions as a user runs them: builder-made files of every version, byte order, encoding
// and kind through the built program, with the exact console lines and the exact output bytes.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/expected_layouts.h"
#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"


using testproc::ReadFileBytes;
using testproc::RunMorvaneIn;
using testproc::RunOptions;
using testproc::RunResult;
using testproc::TempDir;
using testtext::CommasToTabs;
using testtext::CrLfLines;
using testtext::SuccessLine;
using testtext::WithCrLf;
using wfmtest::ByteOrder;
using wfmtest::WfmRecipe;

namespace {

// Every layout check loops over this list; a switch added here also needs an expected text in
// ExpectedFor and a file name in OutputNameFor.
const std::vector<std::string> kSwitches = {"/CSV", "/TXT", "/MCAD", "/MLAB"};

// Five float64 samples, one of them not a number, trigger at point 2: fewer lines than the header
// block, so the spreadsheet layouts close with header-only lines.
WfmRecipe FivePointWaveform() {
  WfmRecipe recipe;
  recipe.sampleFormat = wfmtest::kFloat64;
  // The not-a-number sample must come out as #N/A in its place, and the last one is rounded to
  // seven significant digits, 3.141593.
  recipe.raw = {0.0125, -0.5, 1.25, std::numeric_limits<double>::quiet_NaN(), 3.14159265};
  recipe.sampleInterval = 0.001;
  recipe.horizontalOffset = -0.002;
  recipe.ttOffset = 0.25;  // trigger time 0.00025
  recipe.label = "CH1";
  recipe.horizontalUnits = "s";
  return recipe;
}

// Outputs are read back as raw bytes, so the shared literals are given CR LF line ends before they
// are compared.
const std::string kFivePointCsv = WithCrLf(testtext::kFivePointCsv);
const std::string kFivePointMath = WithCrLf(testtext::kFivePointValues);

// A database of 3 rows by 4 columns, trigger at column 2: fewer lines than the header block.
WfmRecipe ThreeByFourDatabase() {
  WfmRecipe recipe;
  recipe.database = true;
  // cells[column][row]: rows hold 0 0 1 0, 5 12 7 3 and 0 2 0 0.
  recipe.cells = {{0, 5, 0}, {0, 12, 2}, {1, 7, 0}, {0, 3, 0}};
  // Rows and columns have separate scales: the vertical pair describes the three rows, the sample
  // interval and horizontal offset the four columns.
  recipe.verticalOffset = -0.25;
  recipe.verticalInterval = 0.25;
  recipe.sampleInterval = 0.00001;
  recipe.horizontalOffset = -0.00002;
  recipe.ttOffset = 0.25;  // trigger time 2.5e-6
  return recipe;
}

const std::string kThreeByFourCsv = WithCrLf(testtext::kThreeByFourCsv);
const std::string kThreeByFourMath = WithCrLf(testtext::kThreeByFourMatrix);

// Eight small integers and an exact scale, so that every encoding gives the same scaled values;
// eight lines are one more than the header block.
const std::vector<double> kEightRaw = {3, -2, 0, 7, -5, 100, -100, 1};

WfmRecipe EightPointWaveform(std::int32_t encoding) {
  WfmRecipe recipe;
  recipe.sampleFormat = encoding;
  recipe.raw = kEightRaw;
  // A value is raw * 0.5 + 0.25, so 3 becomes 1.75 and -100 becomes -49.75. Both factors are exact
  // in binary, which keeps rounding from making the encodings differ. The raw values also fit
  // int8, the narrowest encoding tested.
  recipe.scale = 0.5;
  recipe.offset = 0.25;
  recipe.sampleInterval = 1e-6;
  recipe.horizontalOffset = -3e-6;  // trigger point 3
  recipe.ttOffset = 0.5;            // trigger time 5e-7
  recipe.label = "CH2";
  recipe.horizontalUnits = "s";
  return recipe;
}

// The time column is 1e-6 * (index - 3), so it starts at -3e-006 and reaches 0 on the fourth line.
// Header cells share the lines with the points; once they run out, three commas hold their place.
// Exponents have three digits.
const std::string kEightPointCsv = CrLfLines({
    R"("Record Length",8,"Points",     -3e-006,        1.75)",
    R"("Sample Interval",      1e-006,s,     -2e-006,       -0.75)",
    R"("Trigger Point",3,"Samples",     -1e-006,        0.25)",
    R"("Trigger Time",      5e-007,s,           0,        3.75)",
    R"("CH2",,,      1e-006,       -2.25)",
    R"("Horizontial Offset",     -3e-006,s,      2e-006,       50.25)",
    R"(,,,      3e-006,      -49.75)",
    R"(,,,      4e-006,        0.75)",
});

// The same values as in the last spreadsheet column, each right-aligned in 12 characters on a line
// of its own, with no header and no times.
const std::string kEightPointMath = CrLfLines({"        1.75", "       -0.75", "        0.25", "        3.75",
                                           "       -2.25", "       50.25", "      -49.75", "        0.75"});

// The tab layout is derived from the comma text, and both math switches share one text, so a test
// supplies two literals to cover four formats.
std::string ExpectedFor(const std::string& formatSwitch, const std::string& csv, const std::string& math) {
  if (formatSwitch == "/CSV") return csv;
  if (formatSwitch == "/TXT") return CommasToTabs(csv);
  return math;
}

// The names differ for all four switches, although both math formats use .dat, so that no run
// overwrites an earlier output and the two math files can be compared at the end.
std::string OutputNameFor(const std::string& formatSwitch) {
  if (formatSwitch == "/CSV") return "out.csv";
  if (formatSwitch == "/TXT") return "out.txt";
  return formatSwitch == "/MCAD" ? "mcad.dat" : "mlab.dat";
}

// Converts in.wfm with every switch into its own output and checks the console and the bytes; the
// "/MCAD" and "/MLAB" outputs must be byte-identical.
void ExpectAllFourLayouts(const TempDir& dir, const std::string& csv, const std::string& math,
                          const std::string& warning = "") {
  // The caller must have written in.wfm, and nothing else, into the directory: the input name is
  // fixed here and the final listing is compared exactly.
  for (const std::string& formatSwitch : kSwitches) {
    SCOPED_TRACE(formatSwitch);
    const std::string output = OutputNameFor(formatSwitch);
    RunResult run = RunMorvaneIn(dir, {"in.wfm", formatSwitch, output});
    EXPECT_EQ(run.out, SuccessLine("in.wfm", output));
    // A warning goes to the error stream while the run still succeeds, so it is expected in the
    // same form from each of the four runs, along with the success line and status 0.
    EXPECT_EQ(run.err, warning);
    EXPECT_EQ(run.exitStatus, 0);
    // A missing output ends this helper at once, before the file is read. The assertion returns
    // from the helper, not from the test that called it.
    ASSERT_TRUE(testproc::FileExists(dir / output));
    EXPECT_EQ(ReadFileBytes(dir / output), ExpectedFor(formatSwitch, csv, math));
  }
  EXPECT_EQ(ReadFileBytes(dir / "mcad.dat"), ReadFileBytes(dir / "mlab.dat"));
  // The exact listing shows that the input is still there and that the runs left no extra files
  // behind.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wfm", "mcad.dat", "mlab.dat", "out.csv", "out.txt"}));
}

TEST(EndToEnd, FivePointWaveformInEveryLayout) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", FivePointWaveform());
  ExpectAllFourLayouts(dir, kFivePointCsv, kFivePointMath);
}

TEST(EndToEnd, ThreeByFourDatabaseInEveryLayout) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", ThreeByFourDatabase());
  ExpectAllFourLayouts(dir, kThreeByFourCsv, kThreeByFourMath);
}

TEST(EndToEnd, DerivedOutputNamesAreAnnouncedThenUsed) {
  struct Case {
    // Both math switches derive x.dat, so the "/MLAB" run replaces the file left by the "/MCAD"
    // run. Each output is therefore checked right after its own run.
    std::string formatSwitch, derived;
  } cases[] = {{"/CSV", "x.csv"}, {"/TXT", "x.txt"}, {"/MCAD", "x.dat"}, {"/MLAB", "x.dat"}};
  TempDir dir;
  wfmtest::WriteWfm(dir / "x.wfm", FivePointWaveform());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formatSwitch);
    RunResult run = RunMorvaneIn(dir, {"x.wfm", c.formatSwitch});
    // The two announcement lines come before the success line, and that line names the derived
    // file just as it would a given one.
    EXPECT_EQ(run.out, "Morvane: No output file name specified\nMorvane: Using " + c.derived +
                           " for output filename...\n" + SuccessLine("x.wfm", c.derived));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(ReadFileBytes(dir / c.derived), ExpectedFor(c.formatSwitch, kFivePointCsv, kFivePointMath));
  }
  // Four runs leave three outputs beside the input, because x.dat was written twice.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"x.csv", "x.dat", "x.txt", "x.wfm"}));
}

TEST(EndToEnd, SamplesBeyondTheEndOfATruncatedCurveAreNotAvailable) {
  TempDir dir;
  std::vector<std::uint8_t> bytes = wfmtest::BuildWfm(EightPointWaveform(wfmtest::kInt16));
  // Three whole int16 samples and half of the fourth.
  bytes.resize(wfmtest::HeaderEnd(3) + 7);
  testproc::WriteFileBytes(dir / "in.wfm", std::string(bytes.begin(), bytes.end()));
  // The record length stays 8 and every line keeps its time; just the missing values become #N/A.
  // That mark is written without padding, unlike a number.
  const std::string csv = CrLfLines({
      R"("Record Length",8,"Points",     -3e-006,        1.75)",
      R"("Sample Interval",      1e-006,s,     -2e-006,       -0.75)",
      R"("Trigger Point",3,"Samples",     -1e-006,        0.25)",
      R"("Trigger Time",      5e-007,s,           0,#N/A)",
      R"("CH2",,,      1e-006,#N/A)",
      R"("Horizontial Offset",     -3e-006,s,      2e-006,#N/A)",
      R"(,,,      3e-006,#N/A)",
      R"(,,,      4e-006,#N/A)",
  });
  const std::string math =
      CrLfLines({"        1.75", "       -0.75", "        0.25", "#N/A", "#N/A", "#N/A", "#N/A", "#N/A"});
  // Truncation is a warning and not a failure: each run must still succeed and leave a complete
  // output.
  ExpectAllFourLayouts(dir, csv, math, "Morvane: Warning - in.wfm is truncated: 5 of 8 points are missing\n");
}

// A record of many blocks, rendered here line by line with the C library's formatting (exponents
// widened to three digits) and compared with the program's output for one and several formatting
// threads: blocks must come out whole, in order, and with the same text as a lone line would get.
std::string General(double value, int width, int precision) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
  std::string text = buffer;
  // A two-digit exponent is four characters counted from the e, as in "2.5e-07"; a zero after the
  // sign makes it "2.5e-007". An exponent that already has three digits is five characters long
  // and stays as it is.
  if (std::size_t e = text.find('e'); e != std::string::npos && text.size() - e == 4) text.insert(e + 2, "0");
  // Padding comes after the exponent is widened, so the added zero counts towards the width. The
  // comparison also protects the unsigned subtraction: a text longer than the width is left whole
  // instead of wrapping to a huge count.
  if (text.size() < static_cast<std::size_t>(width)) text.insert(0, width - text.size(), ' ');
  return text;
}

TEST(EndToEnd, LongRecordMatchesALineByLineRendering) {
  constexpr std::uint32_t kPoints = 100000;
  const double interval = 2.5e-7, horizontalOffset = -1.25e-5, scale = 0.001, offset = 0.5, ttOffset = 0.5;
  // -(horizontalOffset / interval) is a hair above 50 and truncates to it. Raw int16 values run
  // through the whole range, -32768 included, which is no null value here.
  const std::int32_t trigger = 50;
  for (std::int32_t encoding : {wfmtest::kInt16, wfmtest::kFloat32}) {
    SCOPED_TRACE(encoding);
    // The frame number is ignored, as the record has one frame. 7919 is odd, so any 65536
    // consecutive indices give each int16 value once, starting at -32768 for index 0. The float32
    // values are rounded to float here, so that the expected text is computed from what the file
    // can hold.
    auto rawAt = [encoding](std::uint32_t, std::uint32_t i) {
      return encoding == wfmtest::kInt16 ? static_cast<double>((i * 7919u) % 65536u) - 32768.0
                                         : static_cast<double>(static_cast<float>(i * 0.37 - 1000.0));
    };
    WfmRecipe recipe;
    recipe.sampleFormat = encoding;
    recipe.scale = scale;
    recipe.offset = offset;
    recipe.sampleInterval = interval;
    recipe.horizontalOffset = horizontalOffset;
    recipe.ttOffset = ttOffset;
    recipe.label = "LONG";
    TempDir dir;
    // The samples come from rawAt instead of recipe.raw, and the same function feeds the expected
    // text below, so file and expectation cannot drift apart.
    wfmtest::WriteLargeWfm(dir / "in.wfm", recipe, kPoints, rawAt);

    std::string csv, math;
    // One entry for each of the first seven lines, ending where the time column begins. Times and
    // intervals use nine significant digits, sample values seven.
    const std::string headerCells[7] = {
        "\"Record Length\"," + std::to_string(kPoints) + ",\"Points\",",
        "\"Sample Interval\"," + General(interval, 12, 9) + ",s,",
        "\"Trigger Point\"," + std::to_string(trigger) + ",\"Samples\",",
        "\"Trigger Time\"," + General(interval * ttOffset, 12, 9) + ",s,",
        "\"LONG\",,,",
        "\"Horizontial Offset\"," + General(horizontalOffset, 12, 9) + ",s,",
        ",,,",
    };
    for (std::uint32_t i = 0; i < kPoints; ++i) {
      // The arithmetic is done in double from the raw value, and the one resulting text serves
      // both layouts. For int16, index 0 gives -32768 * 0.001 + 0.5 = -32.268.
      const std::string value = General(rawAt(0, i) * scale + offset, 12, 7);
      // The index is converted to double before the trigger is subtracted. In unsigned arithmetic
      // the first 50 points would wrap instead of going negative; index 0 has to give 2.5e-7 * -50
      // = -1.25e-005.
      csv += (i < 7 ? headerCells[i] : ",,,") + General(interval * (static_cast<double>(i) - trigger), 12, 9) +
             "," + value + "\r\n";
      math += value + "\r\n";
    }

    // The expected texts are built once per encoding and compared for every thread setting, so the
    // output may not depend on how many threads format it.
    for (const char* threads : {"1", "3", ""}) {
      SCOPED_TRACE(std::string("MORVANE_THREADS=") + threads);
      // Empty leaves the machine's default.
      RunOptions options;
      if (*threads != '\0') options.environment = {{"MORVANE_THREADS", threads}};
      RunResult toCsv = RunMorvaneIn(dir, {"in.wfm", "/CSV", "out.csv"}, options);
      RunResult toMath = RunMorvaneIn(dir, {"in.wfm", "/MLAB", "out.dat"}, options);
      EXPECT_EQ(toCsv.exitStatus, 0) << toCsv.err;
      EXPECT_EQ(toMath.exitStatus, 0) << toMath.err;
      // Whole-file comparisons of megabytes would print megabytes; a failure names the first
      // differing line instead.
      const std::string gotCsv = ReadFileBytes(dir / "out.csv"), gotMath = ReadFileBytes(dir / "out.dat");
      // Called just when a comparison fails, since GoogleTest evaluates the streamed message only
      // then. Passing both end iterators to std::mismatch allows for texts of different length,
      // such as an output that stops early.
      auto firstDifference = [](const std::string& got, const std::string& want) {
        std::size_t at = std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
        // The search starts one character before the difference, so that a line end at the
        // differing position is not taken for the start of the line. The check for 0 keeps the
        // unsigned position from wrapping.
        std::size_t lineStart = want.rfind('\n', at == 0 ? 0 : at - 1);
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        // The line start is never beyond the difference, so it lies within both texts and substr
        // cannot throw. When no further line end is found, the count becomes very large and substr
        // stops at the end of the text.
        return "at byte " + std::to_string(at) + ", expected line: " +
               want.substr(lineStart, want.find('\n', at) - lineStart) +
               "\n got: " + got.substr(lineStart, got.find('\n', lineStart) - lineStart);
      };
      EXPECT_TRUE(gotCsv == csv) << firstDifference(gotCsv, csv);
      EXPECT_TRUE(gotMath == math) << firstDifference(gotMath, math);
    }
  }
}

// The same logical waveform in every version, byte order and encoding, as one frame and as the first
// of three frames with precharge and postcharge around each: identical bytes every time.
using VectorCase = std::tuple<int, ByteOrder, std::int32_t, std::uint32_t>;

// The parameters are version, byte order, sample encoding and number of frames: 3 * 2 * 5 * 2 = 60
// cases, each of which runs the program four times.
class EndToEndVectorMatrix : public ::testing::TestWithParam<VectorCase> {};

TEST_P(EndToEndVectorMatrix, GivesTheSameBytesAsTheLiteralLayout) {
  const auto [version, order, encoding, frames] = GetParam();
  WfmRecipe recipe = EightPointWaveform(encoding);
  recipe.version = version;
  recipe.byteOrder = order;
  if (frames > 1) {
    // Later frames differ, so that exporting any of them shows.
    recipe.frames = frames;
    for (std::uint32_t frame = 1; frame < frames; ++frame) {
      // Frame 1 begins with 11 - 3 = 8 and frame 2 with 22 - 3 = 19. The largest value is 22 + 100
      // = 122, which still fits int8; a fourth frame would reach 133 and no longer fit.
      for (double raw : kEightRaw) recipe.raw.push_back(frame * 11.0 - raw);
    }
    // The padding puts the samples away from the start of the frame data, so a reader that skipped
    // the offsets would show wrong values. Six bytes are not a whole number of 4-byte or 8-byte
    // samples, so a shift could not pass unnoticed as whole extra points.
    recipe.prechargeBytes = 6;
    recipe.postchargeBytes = 10;
  }
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", recipe);
  // The expected text is the same for one frame and for three, because a plain run exports the
  // first frame alone.
  ExpectAllFourLayouts(dir, kEightPointCsv, kEightPointMath);
}

std::string OrderName(ByteOrder order) { return order == ByteOrder::little ? "little" : "big"; }

std::string EncodingName(std::int32_t encoding) {
  switch (encoding) {
    case wfmtest::kInt8: return "int8";
    case wfmtest::kInt16: return "int16";
    case wfmtest::kInt32: return "int32";
    case wfmtest::kFloat32: return "float32";
    case wfmtest::kFloat64: return "float64";
    // An encoding without a name here still gets a distinct test name from its number.
    default: return "code" + std::to_string(encoding);
  }
}

// Builds names such as v3_big_int16_frames3. GoogleTest accepts letters, digits and underscores
// and requires the names to be unique, so every parameter has to appear.
std::string VectorCaseName(const ::testing::TestParamInfo<VectorCase>& info) {
  const auto [version, order, encoding, frames] = info.param;
  return "v" + std::to_string(version) + "_" + OrderName(order) + "_" + EncodingName(encoding) + "_frames" +
         std::to_string(frames);
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EndToEndVectorMatrix,
    ::testing::Combine(::testing::Values(1, 2, 3), ::testing::Values(ByteOrder::little, ByteOrder::big),
                       ::testing::Values(wfmtest::kInt8, wfmtest::kInt16, wfmtest::kInt32, wfmtest::kFloat32,
                                         wfmtest::kFloat64),
                       ::testing::Values(1u, 3u)),
    VectorCaseName);

// The three-by-four database in every version and byte order, stored row by row (4) and column by column
// (5).
using DatabaseCase = std::tuple<int, ByteOrder, std::uint32_t>;

// The parameters are version, byte order and storage type, which gives 3 * 2 * 2 = 12 cases.
class EndToEndDatabaseMatrix : public ::testing::TestWithParam<DatabaseCase> {};

TEST_P(EndToEndDatabaseMatrix, GivesTheSameBytesAsTheLiteralLayout) {
  const auto [version, order, storage] = GetParam();
  WfmRecipe recipe = ThreeByFourDatabase();
  recipe.version = version;
  recipe.byteOrder = order;
  // The recipe's cells stay in column and row order whatever the storage type. Only their
  // arrangement in the file changes, and a reader that mixed up the two would transpose the
  // counts.
  recipe.storageType = storage;
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", recipe);
  ExpectAllFourLayouts(dir, kThreeByFourCsv, kThreeByFourMath);
}

std::string DatabaseCaseName(const ::testing::TestParamInfo<DatabaseCase>& info) {
  const auto [version, order, storage] = info.param;
  return "v" + std::to_string(version) + "_" + OrderName(order) + "_storage" + std::to_string(storage);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, EndToEndDatabaseMatrix,
                         ::testing::Combine(::testing::Values(1, 2, 3),
                                            ::testing::Values(ByteOrder::little, ByteOrder::big),
                                            ::testing::Values(4u, 5u)),
                         DatabaseCaseName);

// Inputs that cannot be converted and outputs that cannot be created: the exact lines, status 1 and
// nothing new in the directory.
struct FailureCase {
  // Used directly as the GoogleTest parameter name, so it must be unique and made of letters,
  // digits and underscores.
  std::string name;
  // Puts the directory into the state the case needs before the program starts; it may do nothing,
  // as for a missing input.
  std::function<void(const TempDir&)> prepare;
  std::vector<std::string> arguments;
  std::string out;
  std::string err;
};

class EndToEndFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(EndToEndFailures, PrintTheReasonAndLeaveNoFile) {
  const FailureCase& c = GetParam();
  TempDir dir;
  c.prepare(dir);
  // Listed after the preparation, so that files and directories made by the case itself count as
  // already there.
  const std::vector<std::string> before = dir.Entries();
  RunResult run = RunMorvaneIn(dir, c.arguments);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.exitStatus, 1);
  // In the cases where the input is rejected for its contents, the output has already been created
  // by then, so an unchanged listing shows that it was deleted again.
  EXPECT_EQ(dir.Entries(), before);
}

// Starts from a recipe that converts without error and lets the case spoil single fields, so that
// the expected message can be traced to that change. The adjustment is captured by value because
// the returned function is called long after this one has ended.
std::function<void(const TempDir&)> WritesInput(std::function<void(WfmRecipe&)> adjust) {
  return [adjust](const TempDir& dir) {
    WfmRecipe recipe = EightPointWaveform(wfmtest::kInt16);
    adjust(recipe);
    wfmtest::WriteWfm(dir / "in.wfm", recipe);
  };
}

// The second line after a rejected input, following the one that gives the reason. It names
// out.csv, so a case that expects it must pass that output name, even with a math switch.
const std::string kFailed = "Morvane: Fatal Error - Conversion failed...could not create out.csv\n";

// A file that cannot be opened gives a single line, whereas contents that cannot be converted give
// the reason followed by kFailed. The input is opened first, then the output is created, and the
// contents are examined last, which decides the message when several things are wrong.
INSTANTIATE_TEST_SUITE_P(
    EndToEnd, EndToEndFailures,
    ::testing::Values(
        FailureCase{"MissingInput", [](const TempDir&) {}, {"in.wfm", "/CSV", "out.csv"}, "",
                    "Morvane: Fatal Error - Cannot open in.wfm for reading...\n"},
        FailureCase{"MissingInputWithDerivedName", [](const TempDir&) {}, {"in.wfm", "/MLAB"},
                    "Morvane: No output file name specified\nMorvane: Using in.dat for output filename...\n",
                    "Morvane: Fatal Error - Cannot open in.wfm for reading...\n"},
        FailureCase{"DirectoryAsInput", [](const TempDir& dir) { std::filesystem::create_directory(dir / "in.wfm"); },
                    {"in.wfm", "/CSV", "out.csv"}, "", "Morvane: Fatal Error - Cannot open in.wfm for reading...\n"},
        FailureCase{"EmptyFile", [](const TempDir& dir) { testproc::WriteFileBytes(dir / "in.wfm", ""); },
                    {"in.wfm", "/CSV", "out.csv"}, "",
                    "Morvane: Fatal Error - in.wfm is not a waveform file (unknown byte order mark)\n" + kFailed},
        FailureCase{"UnknownByteOrderMark", WritesInput([](WfmRecipe& s) { s.byteOrderMark = 0x1234; }),
                    {"in.wfm", "/CSV", "out.csv"}, "",
                    "Morvane: Fatal Error - in.wfm is not a waveform file (unknown byte order mark)\n" + kFailed},
        FailureCase{"MixedByteOrderMark", WritesInput([](WfmRecipe& s) { s.byteOrderMark = 0x0FF0; }),
                    {"in.wfm", "/CSV", "out.csv"}, "",
                    "Morvane: Fatal Error - in.wfm is not a waveform file (unknown byte order mark)\n" + kFailed},
        FailureCase{"EncodingCode3", WritesInput([](WfmRecipe& s) { s.sampleFormat = 3; }),
                    {"in.wfm", "/CSV", "out.csv"}, "",
                    "Morvane: Fatal Error - in.wfm stores its samples in an encoding that cannot be converted "
                    "(code 3)\n" + kFailed},
        FailureCase{"EncodingCode6BigEndian",
                    WritesInput([](WfmRecipe& s) {
                      s.sampleFormat = 6;
                      // The message must still say code 6, so the field has to be read in the
                      // file's own byte order before it is reported.
                      s.byteOrder = ByteOrder::big;
                    }),
                    {"in.wfm", "/MCAD", "out.csv"}, "",
                    "Morvane: Fatal Error - in.wfm stores its samples in an encoding that cannot be converted "
                    "(code 6)\n" + kFailed},
        FailureCase{"SetTypeOfNeitherKind", WritesInput([](WfmRecipe& s) { s.setType = 2; }),
                    {"in.wfm", "/CSV", "out.csv"}, "",
                    "Morvane: Fatal Error - in.wfm holds neither a waveform nor a waveform database\n" + kFailed},
        FailureCase{"VectorTypeWithTwoDimensions", WritesInput([](WfmRecipe& s) { s.implicitDimensionCount = 2; }),
                    {"in.wfm", "/TXT", "out.csv"}, "",
                    "Morvane: Fatal Error - in.wfm holds neither a waveform nor a waveform database\n" + kFailed},
        FailureCase{"MultiFrameDatabase",
                    [](const TempDir& dir) {
                      WfmRecipe recipe = ThreeByFourDatabase();
                      // The cells still make it a database; the set type alone is changed, and
                      // that combination is refused in the same words as an unknown kind.
                      recipe.setType = 1;
                      wfmtest::WriteWfm(dir / "in.wfm", recipe);
                    },
                    {"in.wfm", "/MLAB", "out.csv"}, "",
                    "Morvane: Fatal Error - in.wfm holds neither a waveform nor a waveform database\n" + kFailed},
        FailureCase{"OutputInMissingDirectory", WritesInput([](WfmRecipe&) {}), {"in.wfm", "/CSV", "nodir/out.csv"}, "",
                    "Morvane: Fatal Error - Cannot open nodir/out.csv for writing...\n"},
        // The record length would wrap to some two billion points.
        FailureCase{"SamplesEndBeforeTheyBegin",
                    WritesInput([](WfmRecipe& s) {
                      // The samples would end at byte 10 but begin at 16, a length of -6 bytes or
                      // -3 int16 points. The offsets must be compared before they are subtracted
                      // as unsigned numbers.
                      s.dataStartOffset = 16;
                      s.postchargeStartOffset = 10;
                    }),
                    {"in.wfm", "/CSV", "out.csv"}, "",
                    "Morvane: Fatal Error - in.wfm has inconsistent curve offsets\n" + kFailed},
        // The output is created before the input's contents are looked at.
        FailureCase{"BadInputAndOutputInMissingDirectory",
                    WritesInput([](WfmRecipe& s) { s.byteOrderMark = 0x1234; }), {"in.wfm", "/CSV", "nodir/out.csv"}, "",
                    "Morvane: Fatal Error - Cannot open nodir/out.csv for writing...\n"},
        FailureCase{"OutputIsADirectory",
                    [](const TempDir& dir) {
                      wfmtest::WriteWfm(dir / "in.wfm", EightPointWaveform(wfmtest::kInt16));
                      // The input is valid, so the failure comes from the output name alone. The
                      // directory is part of the listing taken beforehand and must survive the
                      // failed run.
                      std::filesystem::create_directory(dir / "out.csv");
                    },
                    {"in.wfm", "/CSV", "out.csv"}, "", "Morvane: Fatal Error - Cannot open out.csv for writing...\n"},
        FailureCase{"OutputUnderAFile", WritesInput([](WfmRecipe&) {}), {"in.wfm", "/MLAB", "in.wfm/out.dat"}, "",
                    "Morvane: Fatal Error - Cannot open in.wfm/out.dat for writing...\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
