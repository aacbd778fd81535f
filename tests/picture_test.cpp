// The pictures (-t png, -t svg) looked at pixel by pixel: each rendering is decoded with cairo's own
// PNG reader, and an SVG is rendered by a real renderer (rsvg-convert) before it is looked at.
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <fstream>

#include "export/picture_axes.h"
#include "export/picture_layout.h"
#include "morvane/morvane.h"
#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"

using namespace morvane::detail;

using testproc::ReadFileBytes;
using testproc::RunMorvaneIn;
using testproc::RunResult;
using testproc::TempDir;
using testproc::WriteFileBytes;
using wfmtest::WfmRecipe;

namespace {

// The size Render asks for and Plot() lays out. The tests that spell out "800x400" themselves must
// keep to the same numbers, or ColumnOf and RowOf would point at the wrong pixels.
constexpr int kWidth = 800, kHeight = 400;

// Channels from 0 to 255, held as int so that the difference of two may go below zero before
// std::abs.
struct Rgb {
  int red, green, blue;
};

// Owns one decoded cairo surface. Copying is deleted because two owners would each destroy it. A
// PNG that can't be read still gives a surface, one in an error state, so check Decoded() before
// reading pixels.
class Image {
 public:
  explicit Image(const std::string& path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Image() { cairo_surface_destroy(surface_); }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  bool Decoded() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int Width() const { return cairo_image_surface_get_width(surface_); }
  int Height() const { return cairo_image_surface_get_height(surface_); }

  // Reads one pixel without a bounds check: x and y must lie inside the picture. Cairo keeps a
  // pixel as a 32-bit word in the machine's byte order with blue in the lowest byte, so shifting
  // the word works on either endianness. The top byte is ignored.
  Rgb At(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    // Rows are stepped by the stride, in bytes, because cairo may pad a row beyond four bytes a
    // pixel.
    const int stride = cairo_image_surface_get_stride(surface_);
    std::uint32_t pixel;
    std::memcpy(&pixel, data + y * stride + x * 4, sizeof pixel);
    return {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF), static_cast<int>(pixel & 0xFF)};
  }

  // The first frame's trace is yellow: nothing else in a picture is.
  bool IsTrace(int x, int y) const {
    // Thresholds and not one exact colour, so a pixel the line covers only in part can still
    // count: strong red and green with weak blue, such as 200, 150, 50.
    const Rgb p = At(x, y);
    return p.red > 180 && p.green > 140 && p.blue < 100;
  }

  // The rows of column x, from `top` to `bottom` (excluded), where the trace is.
  std::vector<int> TraceRows(int x, int top, int bottom) const {
    // Rows come out in ascending order, so front() is the highest point on the picture and back()
    // the lowest. Comparing the result with a vector of one row therefore checks the place of the
    // trace, its thickness and the absence of a second one. It is empty where the column holds no
    // trace.
    std::vector<int> rows;
    for (int y = top; y < bottom; ++y) {
      if (IsTrace(x, y)) rows.push_back(y);
    }
    return rows;
  }

 private:
  cairo_surface_t* surface_;
};

// The plot area of an 800x400 picture, laid out once and shared by ColumnOf and RowOf. Tests of
// another size or layout call LayoutPicture themselves and must not use those two helpers.
const PlotArea& Plot() {
  static const PlotArea plot = LayoutPicture(kWidth, kHeight).plot;
  return plot;
}

// The picture of `recipe` with `options`, decoded; fails the test when the run fails.
std::unique_ptr<Image> Render(TempDir& dir, const WfmRecipe& recipe, std::vector<std::string> options = {}) {
  // Both file names are fixed, so a second call in the same directory replaces the files of the
  // first. The earlier Image stays usable, as its pixels were decoded when it was built.
  wfmtest::WriteWfm(dir / "in.wfm", recipe);
  std::vector<std::string> arguments{"-q", "-t", "png", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                     "-o", "out.png"};
  // The extra options go in before the input file, which stays the last argument.
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back("in.wfm");
  const RunResult run = RunMorvaneIn(dir, arguments);
  // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
  // value. After a failed run the caller still gets an Image, but perhaps one that isn't decoded.
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  auto image = std::make_unique<Image>(dir / "out.png");
  EXPECT_TRUE(image->Decoded());
  return image;
}

// The pixel column of exported point p of n.
int ColumnOf(std::int64_t point, std::int64_t points) {
  // The point is counted from 0 within the exported span, not within the record: with points 6001
  // to 8000 exported, the record's point 7000 is 999 of 2000. The floor turns a position into the
  // pixel that contains it.
  return static_cast<int>(std::floor(PointX(Plot(), point, points)));
}

// Rows count downwards, so a higher value gives a smaller row number.
int RowOf(double value, double low, double high) { return static_cast<int>(std::floor(ValueY(Plot(), value, low, high))); }

// Starts on +level and changes sign each half period: with a period of 8000, points 0 to 3999 are
// high and 4000 to 7999 low.
WfmRecipe SquareWave(int points, int period, double level) {
  WfmRecipe recipe;
  recipe.label = "square";
  for (int i = 0; i < points; ++i) recipe.raw.push_back(i % period < period / 2 ? level : -level);
  return recipe;
}

// Each case: the levels' rows in a column of each half period, and nothing of the other level.
struct SquareCase {
  // Becomes the suffix of the test's name, so it must be unique in its suite and made only of
  // characters GoogleTest accepts there.
  std::string name;
  std::vector<std::string> options;
  double low, high;  // the range the picture should show
};

class SquareWavePicture : public ::testing::TestWithParam<SquareCase> {};

// Draws five periods and looks at the middle of each half period, well away from the edges, where
// the trace must be a single pixel high.
TEST_P(SquareWavePicture, DrawsItsTwoLevelsInTheirRows) {
  const SquareCase& c = GetParam();
  TempDir dir;
  constexpr int kPoints = 40000, kPeriod = 8000;
  const auto image = Render(dir, SquareWave(kPoints, kPeriod, 32767), c.options);
  ASSERT_EQ(image->Width(), kWidth);
  ASSERT_EQ(image->Height(), kHeight);
  const int highRow = RowOf(32767, c.low, c.high), lowRow = RowOf(-32767, c.low, c.high);
  // The two levels must lie clearly apart, or the checks below could not tell one from the other.
  ASSERT_GT(lowRow - highRow, 20);
  for (int period = 0; period < kPoints / kPeriod; ++period) {
    // A quarter of a period in is the middle of the high half, point 2000 of the first period;
    // three quarters in, point 6000, is the middle of the low half.
    const int highColumn = ColumnOf(period * kPeriod + kPeriod / 4, kPoints);
    const int lowColumn = ColumnOf(period * kPeriod + 3 * kPeriod / 4, kPoints);
    EXPECT_EQ(image->TraceRows(highColumn, Plot().top, Plot().Bottom()), std::vector<int>{highRow}) << period;
    EXPECT_EQ(image->TraceRows(lowColumn, Plot().top, Plot().Bottom()), std::vector<int>{lowRow}) << period;
  }
  // The edge between them is drawn whole.
  const std::vector<int> edge = image->TraceRows(ColumnOf(kPeriod / 2, kPoints), Plot().top, Plot().Bottom());
  // Point 4000 is the first low one, and its column holds the joining stroke. Both end rows belong
  // to it, hence the + 1; a gap or a missing end would make the count smaller.
  EXPECT_EQ(static_cast<int>(edge.size()), lowRow - highRow + 1);
}

// The range expected when no --range is given. The picture tests take it as FittedRange returns
// it; the next test pins its actual limits.
const ValueRange kFitted = FittedRange(-32767, 32767, kValueDivisions);

// In the last case -0.05M must be read as -50000 and 40k as 40000. That range isn't centred on
// zero, so the rows of the two levels aren't mirror images of each other.
INSTANTIATE_TEST_SUITE_P(
    Pictures, SquareWavePicture,
    ::testing::Values(SquareCase{"RangeFitsTheData", {}, kFitted.low, kFitted.high},
                      SquareCase{"RangeGiven", {"--range", "-65536:65536"}, -65536, 65536},
                      SquareCase{"RangeWithPrefix", {"--range", "-0.05M:40k"}, -50000, 40000}),
    [](const ::testing::TestParamInfo<SquareCase>& info) { return info.param.name; });

TEST(Pictures, FittedRangeLeavesAMarginAndRoundDivisions) {
  // Four percent beyond the data is about 34078, so limits of 40000 leave more than that on both
  // sides.
  EXPECT_LT(kFitted.low, -32767 * 1.04);
  EXPECT_GT(kFitted.high, 32767 * 1.04);
  EXPECT_EQ(kFitted.low, -40000);
  EXPECT_EQ(kFitted.high, 40000);
  // Data of one single value must still get a range with some height, since rows can't be told
  // apart over a span of zero.
  const ValueRange flat = FittedRange(3, 3, kValueDivisions);
  EXPECT_LT(flat.low, 3);
  EXPECT_GT(flat.high, 3);
  // With NaN for both limits the result must still be ordered numbers. A NaN passed through would
  // fail here, because comparisons with NaN are false.
  const ValueRange none = FittedRange(NAN, NAN, kValueDivisions);
  EXPECT_LT(none.low, none.high);
  // A span whose division underflows to zero ends the search (it once looped for ever).
  const ValueRange tiny = FittedRange(0, 4.9e-324, kValueDivisions);
  EXPECT_LE(tiny.low, 0);
  EXPECT_GE(tiny.high, 4.9e-324);
}

// Each column stands for at least 12,500 points, so a drawing that merely picked some points would
// very likely miss the spike. It has to take the extremes of all the points in a column.
TEST(Pictures, AOneSampleSpikeInTenMillionPointsShowsInItsColumn) {
  TempDir dir;
  constexpr std::uint32_t kPoints = 10'000'000, kSpike = 6'123'457;
  WfmRecipe recipe;
  // The values come from a function of the point, so the test needn't hold ten million of them in
  // a vector.
  wfmtest::WriteLargeWfm(dir / "in.wfm", recipe, kPoints,
                         [](std::uint32_t, std::uint32_t point) { return point == kSpike ? 20000.0 : 0.0; });
  const RunResult run = RunMorvaneIn(dir, {"-q", "-t", "png", "--size", "800x400", "-o", "out.png", "in.wfm"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const Image image(dir / "out.png");
  ASSERT_TRUE(image.Decoded());
  const ValueRange range = FittedRange(0, 20000, kValueDivisions);
  const int spikeColumn = ColumnOf(kSpike, kPoints);
  const int spikeRow = RowOf(20000, range.low, range.high), zeroRow = RowOf(0, range.low, range.high);
  // The spike is a bar from its own row down to the zero row, both included. The bare zero line
  // would give a count of 1.
  EXPECT_EQ(static_cast<int>(image.TraceRows(spikeColumn, Plot().top, Plot().Bottom()).size()), zeroRow - spikeRow + 1);
  // Its neighbours stay on the zero line, the bar before it joined to it.
  for (int column : {spikeColumn - 3, spikeColumn - 2, spikeColumn + 2, spikeColumn + 3, Plot().left + 5}) {
    EXPECT_EQ(image.TraceRows(column, Plot().top, Plot().Bottom()), std::vector<int>{zeroRow}) << column;
  }
}

// With seven points the picture must join them by straight segments. The test looks for the line
// at each point and half way along each segment, and makes sure it is absent above and below that
// middle.
TEST(Pictures, FewerPointsThanColumnsAreALineThroughThePoints) {
  TempDir dir;
  WfmRecipe recipe;
  recipe.raw = {0, 8, 0, 8, -8, 8, 0};
  const auto image = Render(dir, recipe, {"--range", "-10:10"});
  const auto points = static_cast<std::int64_t>(recipe.raw.size());
  // Takes a fractional point, which ColumnOf can't, so it works out x itself. True when the trace
  // is in the pixel found or in one of the eight around it.
  auto at = [&](double point, double value) {
    // The line is drawn smooth: a pixel beside its very centre may be only partly covered.
    const int x = static_cast<int>(Plot().left + point * Plot().width / static_cast<double>(points));
    const int y = static_cast<int>(ValueY(Plot(), value, -10, 10));
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        if (image->IsTrace(x + dx, y + dy)) return true;
      }
    }
    return false;
  };
  for (std::int64_t p = 0; p < points; ++p) EXPECT_TRUE(at(p, recipe.raw[p])) << "point " << p;
  // Half way between two points the line is half way between their values, and nowhere else.
  for (std::int64_t p = 0; p + 1 < points; ++p) {
    // Between 8 and -8 the line must pass through 0, between 0 and 8 through 4. A stepped drawing,
    // or one joining the wrong points, would miss these.
    const double middle = (recipe.raw[p] + recipe.raw[p + 1]) / 2;
    EXPECT_TRUE(at(p + 0.5, middle)) << "after point " << p;
    // 3 of the 20 units shown is 3/20 of the plot's height, far more than the one pixel that at()
    // allows. Even on the steepest segment, 16 units in a seventh of the width, it is 3/112 of the
    // width away sideways.
    EXPECT_FALSE(at(p + 0.5, middle + 3)) << "after point " << p;
    EXPECT_FALSE(at(p + 0.5, middle - 3)) << "after point " << p;
  }
}

// NaN samples leave a gap, in columns of many points as between single points.
struct GapCase {
  std::string name;
  // Decides which case is drawn: 100000 points put many in each column, 50 leave several columns
  // for each point.
  int points;
};

class NanGap : public ::testing::TestWithParam<GapCase> {};

TEST_P(NanGap, LeavesTheirColumnsEmpty) {
  const int points = GetParam().points;
  TempDir dir;
  WfmRecipe recipe;
  // A float format is needed here, because integer samples have no NaN.
  recipe.sampleFormat = wfmtest::kFloat32;
  for (int i = 0; i < points; ++i) {
    // The middle fifth is missing, from two fifths up to but not including three fifths: points 20
    // to 29 of 50, or 40000 to 59999 of 100000.
    const bool gap = i >= points * 2 / 5 && i < points * 3 / 5;
    recipe.raw.push_back(gap ? std::numeric_limits<double>::quiet_NaN() : (i % 2 ? 1.0 : -1.0));
  }
  const auto image = Render(dir, recipe, {"--range", "-2:2"});
  auto traced = [&](int column) { return !image->TraceRows(column, Plot().top, Plot().Bottom()).empty(); };
  // Points 10 and 40 of 50 lie in the middle of the drawn parts. Without these two checks an
  // entirely empty picture would pass.
  EXPECT_TRUE(traced(ColumnOf(points / 5, points)));
  EXPECT_TRUE(traced(ColumnOf(points * 4 / 5, points)));
  // Starts and stops a point inside the gap, away from the strokes that end at its borders. The
  // step is 1 for 50 points and 2000 for 100000, which keeps the number of checks small in both
  // cases.
  for (int p = points * 2 / 5 + 1; p < points * 3 / 5 - 1; p += std::max(1, points / 50)) {
    EXPECT_FALSE(traced(ColumnOf(p, points) + 1)) << "point " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, NanGap,
                         ::testing::Values(GapCase{"ManyPointsPerColumn", 100000}, GapCase{"FewPoints", 50}),
                         [](const ::testing::TestParamInfo<GapCase>& info) { return info.param.name; });

// Points 6001 to 8000 of a record with a spike at point 7000, chosen by number or by time.
class Zoom : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(Zoom, ShowsTheSelectedSpan) {
  TempDir dir;
  WfmRecipe recipe;
  recipe.sampleInterval = 1e-6;
  recipe.raw.assign(10000, 0.0);
  // Index 6999 is point 7000 when counted from 1. Within the selected span it becomes point 999 of
  // 2000, counted from 0.
  recipe.raw[6999] = 1000;
  const auto image = Render(dir, recipe, GetParam());
  const ValueRange range = FittedRange(0, 1000, kValueDivisions);
  const int spikeRow = RowOf(1000, range.low, range.high);
  // One row below the tip, so that the stroke itself is tested and not its very end. Four columns
  // to the left, at the same height, there must be nothing: a wrong start of the span would move
  // the spike.
  EXPECT_TRUE(image->IsTrace(ColumnOf(999, 2000), spikeRow + 1));
  EXPECT_FALSE(image->IsTrace(ColumnOf(999, 2000) - 4, spikeRow + 1));
}

// Both select the same points. At 1 microsecond a sample, 6 ms is index 6000, which is point 6001,
// and 7.9995 ms falls between index 7999 and index 8000, so point 8000 is the last one inside.
INSTANTIATE_TEST_SUITE_P(Pictures, Zoom,
                         ::testing::Values(std::vector<std::string>{"--points", "6001:8000"},
                                           std::vector<std::string>{"--time", "6ms:7.9995ms"}));

TEST(Pictures, OverlaidFramesTakeColoursOfTheirOwnOrOneIsChosen) {
  TempDir dir;
  WfmRecipe recipe;
  recipe.frames = 3;
  // The frames follow one another in raw, 3000 points each. Each is flat, so any column shows all
  // three levels at known rows.
  for (double level : {-60.0, 10.0, 70.0}) recipe.raw.insert(recipe.raw.end(), 3000, level);
  // A column and a level off the grid's lines.
  const int column = Plot().left + Plot().width / 2 + 7;
  auto colourAt = [&](const Image& image, double level) { return image.At(column, RowOf(level, -100, 100)); };
  const auto all = Render(dir, recipe, {"--range", "-100:100"});
  const Rgb first = colourAt(*all, -60), second = colourAt(*all, 10), third = colourAt(*all, 70);
  // No frame has the level 37, so this pixel shows the bare plot.
  const Rgb background = colourAt(*all, 37);
  auto differ = [](const Rgb& a, const Rgb& b) {
    // The channel differences are added up; more than 60 of a possible 765 counts as another
    // colour.
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue) > 60;
  };
  for (const Rgb& trace : {first, second, third}) EXPECT_TRUE(differ(trace, background));
  EXPECT_TRUE(differ(first, second));
  EXPECT_TRUE(differ(second, third));
  EXPECT_TRUE(differ(first, third));

  const auto chosen = Render(dir, recipe, {"--range", "-100:100", "--frames", "2"});
  // Frame 2 is the one at level 10. Drawn alone it takes the yellow that IsTrace looks for,
  // although it is second in the file, and the other two levels must be back to background.
  EXPECT_TRUE(chosen->IsTrace(column, RowOf(10, -100, 100)));
  EXPECT_FALSE(differ(colourAt(*chosen, -60), background));
  EXPECT_FALSE(differ(colourAt(*chosen, 70), background));
}

TEST(Pictures, ADatabaseLightsThePixelBlockOfEachHitCell) {
  TempDir dir;
  WfmRecipe recipe;
  recipe.database = true;
  constexpr int kColumns = 10, kRows = 8;
  // Indexed by column first, then by row.
  recipe.cells.assign(kColumns, std::vector<std::int64_t>(kRows, 0));
  recipe.cells[3][5] = 5000;
  recipe.cells[7][1] = 1;
  wfmtest::WriteWfm(dir / "db.wfm", recipe);
  const RunResult run = RunMorvaneIn(dir, {"-q", "-t", "png", "--size", "800x400", "-o", "out.png", "db.wfm"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const Image image(dir / "out.png");
  ASSERT_TRUE(image.Decoded());
  // This picture is laid out with a further argument, so its plot area is asked for here and not
  // taken from Plot().
  const PlotArea plot = LayoutPicture(kWidth, kHeight, 8.0).plot;
  // The centre of the block of a cell; row 0 at the bottom.
  auto centre = [&](int column, int row) {
    // Doubling the indices keeps the centre in whole numbers: column 3 of 10 is centred at 7/20 of
    // the width, row 5 of 8 at 11/16 of the height above the bottom.
    return image.At(plot.left + (2 * column + 1) * plot.width / (2 * kColumns),
                    plot.Bottom() - (2 * row + 1) * plot.height / (2 * kRows));
  };
  // Allows 3 steps in each channel, so small rounding in the colours doesn't fail the test.
  auto near = [](const Rgb& p, int red, int green, int blue) {
    return std::abs(p.red - red) <= 3 && std::abs(p.green - green) <= 3 && std::abs(p.blue - blue) <= 3;
  };
  // The most hits take the top of the colour map, one hit its bottom; no hit is the background.
  EXPECT_TRUE(near(centre(3, 5), 0xfd, 0xe7, 0x25));
  EXPECT_TRUE(near(centre(7, 1), 0x44, 0x01, 0x54));
  // Cell (0, 0) has no hits, so it gives the colour that the other cells without hits must share.
  const Rgb background = centre(0, 0);
  for (int column = 0; column < kColumns; ++column) {
    for (int row = 0; row < kRows; ++row) {
      if ((column == 3 && row == 5) || (column == 7 && row == 1)) continue;
      const Rgb p = centre(column, row);
      EXPECT_TRUE(near(p, background.red, background.green, background.blue)) << column << "," << row;
    }
  }
  // The block's edges: the cell beside it is dark a few pixels away.
  const int right = plot.left + 4 * plot.width / kColumns;
  EXPECT_TRUE(near(image.At(right - 2, plot.Bottom() - 11 * plot.height / 16), 0xfd, 0xe7, 0x25));
  EXPECT_TRUE(near(image.At(right + 2, plot.Bottom() - 11 * plot.height / 16), background.red, background.green,
                   background.blue));
}

// An SVG as a real renderer draws it: the same size, the same trace, whatever the label's bytes.
TEST(Pictures, SvgRendersAtItsSizeWithTheSameTraceWhateverTheLabel) {
  // The renderer is an outside program, so a machine without it skips the test and doesn't fail
  // it.
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert is not installed";
  TempDir dir;
  WfmRecipe recipe = SquareWave(40000, 8000, 32767);
  // The length is given because the last of the 12 bytes is the literal's own terminating zero.
  // The others bring markup characters, the end mark of a CDATA section, a control character XML
  // 1.0 forbids and two bytes that aren't valid UTF-8. Written out as they are, they would break
  // the document.
  recipe.label = std::string("<a&b\"]]>\x01\xff\xc3", 12);
  recipe.horizontalUnits = "<s>";
  recipe.verticalUnits = "&V";
  wfmtest::WriteWfm(dir / "in.wfm", recipe);
  // No -o here: the output is expected beside the input under its name with the svg extension,
  // which is what the renderer is given next.
  const RunResult run = RunMorvaneIn(dir, {"-q", "-t", "svg", "--size", "800x400", "--range", "-65536:65536", "in.wfm"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string render = "rsvg-convert -o '" + (dir / "rendered.png") + "' '" + (dir / "in.svg") + "'";
  ASSERT_EQ(std::system(render.c_str()), 0) << ReadFileBytes(dir / "in.svg").substr(0, 400);
  const Image image(dir / "rendered.png");
  ASSERT_TRUE(image.Decoded());
  EXPECT_EQ(image.Width(), kWidth);
  EXPECT_EQ(image.Height(), kHeight);
  const int highColumn = ColumnOf(2000, 40000);
  const std::vector<int> rows = image.TraceRows(highColumn, Plot().top, Plot().Bottom());
  ASSERT_FALSE(rows.empty());
  // One row of tolerance, as this renderer may spread the line over neighbouring pixels. Checking
  // the first and the last row together also limits the thickness to three rows.
  EXPECT_NEAR(rows.front(), RowOf(32767, -65536, 65536), 1);
  EXPECT_NEAR(rows.back(), RowOf(32767, -65536, 65536), 1);
}

struct UsageCase {
  std::string name;
  std::vector<std::string> arguments;
  // The middle part of the error message; the test adds the fixed text before and after it.
  std::string detail;
};

class PictureUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(PictureUsage, IsRefusedBeforeAnythingIsOpened) {
  TempDir dir;
  std::vector<std::string> arguments = GetParam().arguments;
  // This file doesn't exist in the fresh directory. Getting the usage error, and not one about the
  // file, shows that the options are checked first.
  arguments.push_back("missing.wfm");
  const RunResult run = RunMorvaneIn(dir, arguments);
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err, "Morvane: Usage error - " + GetParam().detail + "; see morvane --help\n");
  // The refused run must not leave an output file behind either.
  EXPECT_TRUE(dir.Entries().empty());
}

// The size cases sit one step outside the limits, 63 and 16385, with the other side valid, so only
// the bad side can cause the refusal.
INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureUsage,
    ::testing::Values(
        UsageCase{"SizeTooSmall", {"-t", "png", "--size", "63x600"},
                  "invalid value '63x600' for --size (expected WIDTHxHEIGHT in pixels, each from 64 to 16384)"},
        UsageCase{"SizeTooLarge", {"-t", "svg", "--size", "1200x16385"},
                  "invalid value '1200x16385' for --size (expected WIDTHxHEIGHT in pixels, each from 64 to 16384)"},
        UsageCase{"SizeWithoutHeight", {"-t", "png", "--size", "1200"},
                  "invalid value '1200' for --size (expected WIDTHxHEIGHT in pixels, each from 64 to 16384)"},
        UsageCase{"RangeUpsideDown", {"-t", "png", "--range", "1:-1"},
                  "invalid value '1:-1' for --range (expected LOW:HIGH, numbers with LOW below HIGH)"},
        UsageCase{"RangeOpen", {"-t", "png", "--range", "1:"},
                  "invalid value '1:' for --range (expected LOW:HIGH, numbers with LOW below HIGH)"},
        UsageCase{"SizeOfText", {"-t", "csv", "--size", "800x400"},
                  "option --size applies to pictures only (-t png or svg)"},
        UsageCase{"RangeOfAnArray", {"-t", "npy", "--range", "-1:1"},
                  "option --range applies to pictures only (-t png or svg)"},
        UsageCase{"TextOptionOfAPicture", {"-t", "svg", "--nan", "x"},
                  "option --nan applies to text formats only, not to svg"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

TEST(Pictures, TheSmallestSizeStillDrawsTheTrace) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", SquareWave(1000, 200, 100));
  const RunResult run = RunMorvaneIn(dir, {"-q", "-t", "png", "--size", "64x64", "-o", "out.png", "in.wfm"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const Image image(dir / "out.png");
  ASSERT_TRUE(image.Decoded());
  EXPECT_EQ(image.Width(), 64);
  EXPECT_EQ(image.Height(), 64);
  const PlotArea plot = LayoutPicture(64, 64).plot;
  int traced = 0;
  // Adds 1 for each column that has some trace. The total must equal the plot's width, so not one
  // column may be empty.
  for (int x = plot.left; x < plot.Right(); ++x) traced += !image.TraceRows(x, plot.top, plot.Bottom()).empty();
  EXPECT_EQ(traced, plot.width);
}

}  // namespace

namespace {

// A header that claims a billion points over a file of a thousand: the points the file lacks are a
// gap, and are not read one by one (the library keeps a first frame's record length).
TEST(Pictures, PointsBeyondTheEndOfTheFileAreAGapAndNotRead) {
  TempDir dir;
  WfmRecipe recipe;
  recipe.raw.assign(1000, 100.0);
  // The offsets claim 2,000,000,000 bytes of curve, which the record length checked below turns
  // into 1,000,000,000 points, two bytes for each.
  recipe.postchargeStartOffset = 2'000'000'000u;
  recipe.postchargeStopOffset = 2'000'000'000u;
  wfmtest::WriteWfm(dir / "in.wfm", recipe);
  morvane::WaveformFile input(dir / "in.wfm");
  ASSERT_EQ(input.Info().recordLength, 1'000'000'000);
  morvane::ExportSettings settings = morvane::DefaultExportSettings();
  settings.pictureWidth = kWidth;
  settings.pictureHeight = kHeight;
  settings.fixedRange = true;
  settings.rangeLow = -200;
  settings.rangeHigh = 200;
  {
    // The inner block closes the stream, and so writes out its buffer, before the PNG is read
    // back.
    std::ofstream out(dir / "out.png", std::ios::binary);
    morvane::Convert(input, morvane::FormatCode("png"), settings, out);
  }
  const Image image(dir / "out.png");
  ASSERT_TRUE(image.Decoded());
  // The thousand points fall in the first column; every other column is empty.
  EXPECT_FALSE(image.TraceRows(Plot().left, Plot().top, Plot().Bottom()).empty());
  // One column stands for more than a million points, so the thousand real ones can't reach the
  // second. Looking at one column in seven is enough to notice a trace running on.
  for (int x = Plot().left + 1; x < Plot().Right(); x += 7) {
    EXPECT_TRUE(image.TraceRows(x, Plot().top, Plot().Bottom()).empty()) << x;
  }
}

// The library takes any settings: a size the command line refuses fails the conversion with its
// reason, and an empty range gives way to the data's.
TEST(Pictures, TheLibrarysSettingsAreCheckedToo) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", SquareWave(1000, 200, 100));
  morvane::WaveformFile input(dir / "in.wfm");
  morvane::ExportSettings settings = morvane::DefaultExportSettings();
  // Only the width is changed; the 600 in the expected message is the default height.
  settings.pictureWidth = 10;
  std::ostringstream refused;
  // A try block and not EXPECT_THROW, because the text of the error is checked too. The
  // ADD_FAILURE line is reached only when nothing was thrown.
  try {
    morvane::Convert(input, morvane::FormatCode("png"), settings, refused);
    ADD_FAILURE() << "a picture 10 pixels wide was drawn";
  } catch (const morvane::Error& error) {
    EXPECT_NE(std::string(error.what()).find("10x600 pixels cannot be drawn: each side is 64 to 16384"),
              std::string::npos)
        << error.what();
  }
  settings.pictureWidth = kWidth;
  settings.pictureHeight = kHeight;
  settings.fixedRange = true;
  // Low equal to high is an empty range even though fixedRange is set, so the limits must come
  // from the data, -100 to 100.
  settings.rangeLow = settings.rangeHigh = 5;
  {
    std::ofstream out(dir / "out.png", std::ios::binary);
    morvane::Convert(input, morvane::FormatCode("png"), settings, out);
  }
  const Image image(dir / "out.png");
  ASSERT_TRUE(image.Decoded());
  const ValueRange fitted = FittedRange(-100, 100, kValueDivisions);
  // Point 50 is the middle of the first high half, points 0 to 99, so its column holds just the
  // row of +100.
  EXPECT_EQ(image.TraceRows(ColumnOf(50, 1000), Plot().top, Plot().Bottom()),
            std::vector<int>{RowOf(100, fitted.low, fitted.high)});
}

}  // namespace
