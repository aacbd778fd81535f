// The four text layouts over an in-memory output: the exact bytes of each layout (the in-memory file
// ends its lines with "\n"; a text-mode file's line end is CR LF), the clipping of points, frames and columns, the
// header arrangements, and the file-error rule: one report, false, nothing written after it.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export/database_writers.h"
#include "export/waveform_writers.h"
#include "tests/support/expected_layouts.h"
#include "tests/support/fake_waveform_helpers.h"
#include "tests/support/writer_calls.h"

using namespace morvane::detail;

using testwfm::FakeWaveform;
using testwfm::ThreeByFourDatabase;
using testwfm::FivePointWaveform;
using testwfm::FatalErrorLine;
using testwfm::MemoryFile;
using testwfm::WriteJournal;
using testwfm::WriteRecord;
using testtext::CommasToTabs;
using testtext::Lines;

namespace {

// Negated in the tests as well, because a NaN can carry a sign and its text must not depend on it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();


// Five frames of three points; frame f holds f, f.1, f.2.
FakeWaveform FiveFrameWaveform() {
  FakeWaveform w;
  // The whole part names the frame and the decimal the point, so a value in the wrong place can be
  // traced from the output alone.
  w.SetFrames({{0, 0.1, 0.2}, {1, 1.1, 1.2}, {2, 2.1, 2.2}, {3, 3.1, 3.2}, {4, 4.1, 4.2}});
  w.label = "M1";
  w.horizontalUnits = "s";
  return w;
}

// A long record whose point i holds 1000 f + i in frame f, with the trigger at point 500.
FakeWaveform LongRecordWaveform(int frames) {
  // Each frame gets its full 1000 points up front, because the loop below assigns by index and
  // does not append.
  std::vector<std::vector<double>> values(static_cast<std::size_t>(frames), std::vector<double>(1000));
  for (int f = 0; f < frames; ++f) {
    for (int i = 0; i < 1000; ++i) values[static_cast<std::size_t>(f)][static_cast<std::size_t>(i)] = 1000.0 * f + i;
  }
  FakeWaveform w;
  w.SetFrames(values);
  w.sampleInterval = 0.001;
  // With this offset and a step of 0.001, point index 500 falls on time 0: -0.5 + 500 * 0.001. The
  // trigger time is set apart from it, so the two cannot be mistaken for each other in the output.
  w.horizontalOffset = -0.5;
  w.triggerPoint = 500;
  w.triggerTime = 0.0001;
  w.label = "CH2";
  w.horizontalUnits = "s";
  return w;
}


// One column of `rows` rows whose row r counts 100 + r (or r with `plain`).
FakeWaveform ColumnDatabase(int rows, bool plain = false) {
  std::vector<std::vector<std::int64_t>> cells;
  // The outer vector holds the rows, so a one-element row makes a grid of a single column. Counts
  // starting at 100 cannot be confused with the small numbers in the header cells; plain drops
  // that base.
  for (int r = 0; r < rows; ++r) cells.push_back({(plain ? 0 : 100) + r});
  FakeWaveform w;
  w.SetCells(cells);
  w.sampleInterval = 0.5;
  return w;
}

std::string LinesOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// With the header off the spreadsheet waveform layout still has seven lines; the database one nine.
std::string PaddedTo(const std::vector<std::string>& lines, std::size_t lineCount) {
  // Empty lines are added until the count is reached. A list that is already long enough comes
  // back unpadded, as nothing is ever cut.
  std::string text = LinesOf(lines);
  for (std::size_t i = lines.size(); i < lineCount; ++i) text += "\n";
  return text;
}

// ---------------------------------------------------------------------------------------------
// Spreadsheet waveform layout

TEST(SpreadsheetWaveformWriter, WritesTheFivePointTableForBothSeparators) {
  // The tab table is made from the comma table, so one expected text serves both separators and
  // the two cannot drift apart.
  for (const auto& [separator, expected] :
       {std::pair{",", testtext::kFivePointCsv}, std::pair{"\t", CommasToTabs(testtext::kFivePointCsv)}}) {
    SCOPED_TRACE(separator);
    FakeWaveform w = FivePointWaveform();
    MemoryFile out;
    // After the separator come the header switch and then the first and last frame. Points and
    // frames both count from 1 in these calls.
    EXPECT_TRUE(writer_calls::SpreadsheetWaveform(out, w, 1, 5, separator, 1, 1, 1));
    EXPECT_EQ(out.Text(), expected);
  }
}

TEST(SpreadsheetWaveformWriter, ExportsFramesTwoToFourWithTheHeaderCellsOnce) {
  FakeWaveform w = FiveFrameWaveform();
  MemoryFile out;
  // Frames 2 to 4 hold the values that start with 1, 2 and 3, since the data counts from 0. The
  // frame cell says 3, the number exported, and not the 5 that the waveform has; the record length
  // likewise counts the points of one frame.
  EXPECT_TRUE(writer_calls::SpreadsheetWaveform(out, w, 1, 3, ",", 1, 2, 4));
  // Seven header lines span the first frame, the second and the first line of the third; the
  // time column repeats for every frame, and later lines begin with three empty cells.
  EXPECT_EQ(out.Text(),
            "\"Record Length\",3,\"Points\",           0,           1\n"
            "\"Sample Interval\",           1,s,           1,         1.1\n"
            "\"Trigger Point\",0,\"Samples\",           2,         1.2\n"
            "\"Trigger Time\",           0,s,           0,           2\n"
            "\"M1\",,,           1,         2.1\n"
            "\"Horizontial Offset\",           0,s,           2,         2.2\n"
            "\"Segmark Count\",3,\"Frames\",           0,           3\n"
            ",,,           1,         3.1\n"
            ",,,           2,         3.2\n");
}

TEST(SpreadsheetWaveformWriter, HeaderOffWritesTheValueColumnAlone) {
  FakeWaveform w = FiveFrameWaveform();
  MemoryFile many;
  // Nine values already exceed the seven lines of the layout, so nothing is padded here.
  EXPECT_TRUE(writer_calls::SpreadsheetWaveform(many, w, 1, 3, ",", 0, 2, 4));
  EXPECT_EQ(many.Text(),
            "           1\n         1.1\n         1.2\n           2\n         2.1\n         2.2\n"
            "           3\n         3.1\n         3.2\n");

  // Fewer than seven values: empty lines make up the seven.
  FakeWaveform five = FivePointWaveform();
  // Five values need two more line ends to reach seven lines.
  MemoryFile few;
  EXPECT_TRUE(writer_calls::SpreadsheetWaveform(few, five, 1, 5, ",", 0, 1, 1));
  EXPECT_EQ(few.Text(), testtext::kFivePointValues + "\n\n");
}

TEST(SpreadsheetWaveformWriter, TriggerPointCellCountsFromTheFirstExportedPoint) {
  struct Case {
    int firstPoint, lastPoint;
    std::string expected;
  };
  // The trigger time stays as the waveform gives it, whatever the range.
  const Case cases[] = {
      {101, 103,
       Lines({
           R"("Record Length",3,"Points",        -0.4,         100)",
           R"("Sample Interval",       0.001,s,      -0.399,         101)",
           R"("Trigger Point",400,"Samples",      -0.398,         102)",
           R"("Trigger Time",      0.0001,s,)",
           R"("CH2",,,)",
           R"("Horizontial Offset",        -0.5,s,)",
           R"(,,,)",
       })},
      // The trigger before the first exported point is negative.
      {601, 601,
       Lines({
           R"("Record Length",1,"Points",         0.1,         600)",
           R"("Sample Interval",       0.001,s,)",
           R"("Trigger Point",-100,"Samples",)",
           R"("Trigger Time",      0.0001,s,)",
           R"("CH2",,,)",
           R"("Horizontial Offset",        -0.5,s,)",
           R"(,,,)",
       })},
  };
  // In the first case point 101 is index 100: its time is -0.5 + 0.1 = -0.4 and the trigger cell
  // is 500 - 100 = 400. In the second, index 600 gives the time 0.1 and the cell 500 - 600 = -100.
  // The horizontal offset cell keeps -0.5 in both, so it describes the waveform and not the
  // exported range.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "points " << c.firstPoint << " to " << c.lastPoint);
    FakeWaveform w = LongRecordWaveform(1);
    MemoryFile out;
    EXPECT_TRUE(writer_calls::SpreadsheetWaveform(out, w, c.firstPoint, c.lastPoint, ",", 1, 1, 1));
    EXPECT_EQ(out.Text(), c.expected);
  }
}

TEST(SpreadsheetWaveformWriter, WritesNotAvailableForNaNTimesAndValues) {
  struct Case {
    double time;
    double value;
    int includeHeader;
    const char* firstLine;
  };
  // The negated NaNs matter because printf-style formatting may show the sign, as in -nan. The
  // last two cases drop the header cells and with them the time column, so a NaN time leaves no
  // trace there.
  const Case cases[] = {
      {kNaN, 1.5, 1, "\"Record Length\",1,\"Points\",#N/A,         1.5\n"},
      {0.5, kNaN, 1, "\"Record Length\",1,\"Points\",         0.5,#N/A\n"},
      {kNaN, kNaN, 1, "\"Record Length\",1,\"Points\",#N/A,#N/A\n"},
      {-kNaN, -kNaN, 1, "\"Record Length\",1,\"Points\",#N/A,#N/A\n"},
      {kNaN, 1.5, 0, "         1.5\n"},
      {0.5, kNaN, 0, "#N/A\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLine);
    FakeWaveform w;
    w.SetFrames({{c.value}});
    // The override replaces the time of point index 0, which could not become NaN on its own while
    // the interval and the offset are ordinary numbers.
    w.sampleTimeOverrides[0] = c.time;
    MemoryFile out;
    EXPECT_TRUE(writer_calls::SpreadsheetWaveform(out, w, 1, 1, ",", c.includeHeader, 1, 1));
    // The cut keeps the line end, so a missing one is noticed: find would give npos, npos + 1 is
    // 0, and the empty text matches no case. The lines after the first are left out of the
    // comparison.
    EXPECT_EQ(out.Text().substr(0, out.Text().find('\n') + 1), c.firstLine);
  }
}

// A frame count of 0 and a record length of 0: the writers still export frame 0 and point 0.
TEST(WaveformWriters, DegenerateFrameCountsAndRecordLengths) {
  struct Case {
    const char* name;
    std::function<FakeWaveform()> waveform;
    bool spreadsheet;
    int lastPoint, firstFrame, lastFrame;
    std::string expected;
    std::string headerValues;  // the math layout's separate header file
  };
  auto fiveFramesCountingNone = [] {
    FakeWaveform w = FiveFrameWaveform();
    // The count is overwritten after SetFrames, so the values of five frames are present while the
    // waveform reports none. Output from any frame but the first would therefore be visible.
    w.frameCount = 0;
    return w;
  };
  auto twoFramesOfNoLength = [] {
    FakeWaveform w;
    // The fields are filled directly so that each frame holds one value although the record length
    // says 0.
    w.frames = {{7.5}, {8.5}};
    w.frameCount = 2;
    w.recordLength = 0;
    return w;
  };
  auto twoFramesCountingNone = [] {
    FakeWaveform w;
    w.SetFrames({{3, 4}, {5, 6}});
    w.frameCount = 0;
    w.sampleInterval = 0.5;
    w.horizontalOffset = -1;
    w.triggerTime = 0.25;
    return w;
  };
  // In the first case frames 2 to 4 are asked for and frame 0 comes out, with the frame cell
  // missing. In the second the record length cell says 1, the points written, and not the 0 of the
  // waveform. In the third the math header stops after five values, because the sixth, the frame
  // count, belongs to waveforms with several frames.
  const Case cases[] = {
      {"spreadsheet, frame count 0: frame 0 without a frame cell", fiveFramesCountingNone, true, 3, 2, 4,
       Lines({
           R"("Record Length",3,"Points",           0,           0)",
           R"("Sample Interval",           1,s,           1,         0.1)",
           R"("Trigger Point",0,"Samples",           2,         0.2)",
           R"("Trigger Time",           0,s,)",
           R"("M1",,,)",
           R"("Horizontial Offset",           0,s,)",
           R"(,,,)",
       }),
       ""},
      {"spreadsheet, record length 0: point 0 of each frame", twoFramesOfNoLength, true, 0, 1, 2,
       Lines({
           R"("Record Length",1,"Points",           0,         7.5)",
           R"("Sample Interval",           1,,           0,         8.5)",
           R"("Trigger Point",0,"Samples",)",
           R"("Trigger Time",           0,,)",
           R"("",,,)",
           R"("Horizontial Offset",           0,,)",
           R"("Segmark Count",2,"Frames",)",
       }),
       ""},
      {"math, frame count 0: five header values", twoFramesCountingNone, false, 0, 2, 3,
       Lines({"           3", "           4"}), Lines({"2", "  0.5", "2", "        0.25", "          -1"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWaveform w = c.waveform();
    MemoryFile out, header("header");
    // The spreadsheet call is given no header file, so header stays empty in those cases and
    // matches their empty expectation.
    EXPECT_TRUE(c.spreadsheet ? writer_calls::SpreadsheetWaveform(out, w, 1, c.lastPoint, ",", 1, c.firstFrame, c.lastFrame)
                              : writer_calls::MathWaveform(out, w, 1, c.lastPoint, "\t", 1, &header, c.firstFrame, c.lastFrame));
    EXPECT_EQ(out.Text(), c.expected);
    EXPECT_EQ(header.Text(), c.headerValues);
  }
}

// ---------------------------------------------------------------------------------------------
// Clipping, shared by both waveform layouts: checked on the value column of each.

// The value column of a call: the math layout, or the spreadsheet layout with the header off.
std::string ExportedValues(bool spreadsheet, FakeWaveform& w, int firstPoint, int lastPoint, int firstFrame,
                           int lastFrame) {
  // Both calls leave nothing but values: the spreadsheet has its header switched off, and the math
  // layout has it on but no file to write it to. The clipping tests can so share one list of
  // values, padded to seven lines for the spreadsheet.
  MemoryFile out;
  bool ok = spreadsheet ? writer_calls::SpreadsheetWaveform(out, w, firstPoint, lastPoint, ",", 0, firstFrame, lastFrame)
                        : writer_calls::MathWaveform(out, w, firstPoint, lastPoint, "\t", 1, nullptr, firstFrame, lastFrame);
  EXPECT_TRUE(ok);
  return out.Text();
}

TEST(WaveformWritersClipping, PointRange) {
  struct Case {
    int firstPoint, lastPoint;
    std::vector<std::string> values;
  };
  const std::vector<std::string> all = {"          10", "          20", "          30", "          40", "          50"};
  // A first point below 1 becomes 1, and a last point below 1 or past the record becomes the
  // record's end. The first point wins over the last: for points 7 to 0 the last becomes 5, which
  // is below 7, so point 7 alone is written.
  const Case cases[] = {
      {1, 5, all},
      {0, 0, all},
      {-4, -1, all},
      {2, 4, {"          20", "          30", "          40"}},
      {3, 99, {"          30", "          40", "          50"}},
      {5, 5, {"          50"}},
      // A last point below the first exports the first alone.
      {4, 2, {"          40"}},
      // The first point is not bounded by the record: exactly that point is exported.
      {7, 0, {"          70"}},
      {6, 6, {"          60"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "points " << c.firstPoint << " to " << c.lastPoint);
    FakeWaveform w;
    w.SetFrames({{10, 20, 30, 40, 50, 60, 70}});
    // Seven values stand behind a record length of 5, so points 6 and 7 can be read and tell an
    // unclipped first point from a clipped one.
    w.recordLength = 5;
    EXPECT_EQ(ExportedValues(false, w, c.firstPoint, c.lastPoint, 1, 1), LinesOf(c.values));
    EXPECT_EQ(ExportedValues(true, w, c.firstPoint, c.lastPoint, 1, 1), PaddedTo(c.values, 7));
  }
}

TEST(WaveformWritersClipping, FrameRange) {
  struct Case {
    int frameCount, firstFrame, lastFrame;
    std::vector<std::string> values;
  };
  // Frames follow the same rules as points, with the frame count as the bound: 4 to 0 runs to
  // frame 5, and 7 to 0 gives frame 7 alone. The count of 0 is the exception, as it overrides the
  // request altogether.
  const Case cases[] = {
      {5, 1, 1, {"           1"}},
      {5, 2, 4, {"           2", "           3", "           4"}},
      {5, 0, 0, {"           1", "           2", "           3", "           4", "           5"}},
      {5, -1, 99, {"           1", "           2", "           3", "           4", "           5"}},
      {5, 4, 0, {"           4", "           5"}},
      // A last frame below the first exports the first alone, also beyond the frame count.
      {5, 3, 1, {"           3"}},
      {5, 7, 0, {"           7"}},
      // No frame count: frame index 0 alone, whatever was asked.
      {0, 2, 3, {"           1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frameCount << " frames, " << c.firstFrame << " to " << c.lastFrame);
    FakeWaveform w;
    // Two frames more than the usual count of 5 exist, so that a first frame beyond the count
    // still has a value to export.
    w.SetFrames({{1}, {2}, {3}, {4}, {5}, {6}, {7}});
    w.frameCount = c.frameCount;
    EXPECT_EQ(ExportedValues(false, w, 1, 1, c.firstFrame, c.lastFrame), LinesOf(c.values));
    EXPECT_EQ(ExportedValues(true, w, 1, 1, c.firstFrame, c.lastFrame), PaddedTo(c.values, 7));
  }
}

// ---------------------------------------------------------------------------------------------
// Math-package waveform layout

TEST(MathWaveformWriter, WritesTheFivePointColumnAndItsHeaderFile) {
  FakeWaveform w = FivePointWaveform();
  MemoryFile out("output"), header("header");
  EXPECT_TRUE(writer_calls::MathWaveform(out, w, 1, 5, "\t", 1, &header, 1, 1));
  EXPECT_EQ(out.Text(), testtext::kFivePointValues);
  EXPECT_EQ(header.Text(), testtext::kFivePointHeaderValues);
}

TEST(MathWaveformWriter, HeaderValuesOnlyWithAHeaderFileAndTheHeaderOn) {
  FakeWaveform w = FivePointWaveform();
  MemoryFile out, header("header");
  EXPECT_TRUE(writer_calls::MathWaveform(out, w, 1, 5, "\t", 0, &header, 1, 1));
  EXPECT_EQ(out.Text(), testtext::kFivePointValues);
  EXPECT_EQ(header.Text(), "");
  // An empty text alone would not rule out a write of no characters; the write count does.
  EXPECT_EQ(header.WriteCount(), 0);

  // The command line: header on, but no header file; the separator is never written.
  MemoryFile alone;
  EXPECT_TRUE(writer_calls::MathWaveform(alone, w, 1, 5, ",", 1, nullptr, 1, 1));
  EXPECT_EQ(alone.Text(), testtext::kFivePointValues);
}

TEST(MathWaveformWriter, SeveralFramesAddTheFrameCountAndTheTriggerCountsFromTheFirstPoint) {
  FakeWaveform w = LongRecordWaveform(3);
  MemoryFile out, header("header");
  EXPECT_TRUE(writer_calls::MathWaveform(out, w, 101, 102, "\t", 1, &header, 1, 3));
  // In order: the points of one frame, the sample interval, the trigger as 500 - 100 = 400, the
  // trigger time, the horizontal offset, and the number of frames. The trigger time and the offset
  // are not shifted by the range.
  EXPECT_EQ(header.Text(), "2\n0.001\n400\n      0.0001\n        -0.5\n3\n");
  // The frames follow each other in one column with no mark between them. A reader has to split it
  // with the point count and the frame count from the header file.
  EXPECT_EQ(out.Text(), "         100\n         101\n        1100\n        1101\n        2100\n        2101\n");
}

TEST(MathWaveformWriter, SampleIntervalHasThreeSignificantDigits) {
  // Short numbers are padded to five characters, as 0.5 is, and longer ones grow past that. The
  // exponent has three digits, so 2.5e-6 ends in e-006.
  const std::pair<double, const char*> cases[] = {
      {0.001, "0.001"}, {0.5, "  0.5"}, {2.5e-6, "2.5e-006"}, {0.00123456, "0.00123"}, {1234567.0, "1.23e+006"}};
  for (const auto& [interval, text] : cases) {
    SCOPED_TRACE(text);
    FakeWaveform w;
    w.SetFrames({{1}});
    w.sampleInterval = interval;
    MemoryFile out, header("header");
    EXPECT_TRUE(writer_calls::MathWaveform(out, w, 1, 1, "\t", 1, &header, 1, 1));
    std::string lines = header.Text();
    // Skips the first header line, the point count, to reach the sample interval on the second.
    std::size_t first = lines.find('\n') + 1;
    EXPECT_EQ(lines.substr(first, lines.find('\n', first) - first), text);
  }
}

// ---------------------------------------------------------------------------------------------
// Spreadsheet database layout

TEST(SpreadsheetDatabaseWriter, WritesTheThreeByFourGridInEveryOrientation) {
  struct Case {
    int orientation;
    std::string expected;
  };
  // Orientation 1 writes the rows in stored order and 2 in reverse; 3 and 4 write columns as
  // lines, and 4 also reverses the cells within each. The reversed axis starts from its other end
  // with a negative step: -0.25 + 2 * 0.25 = 0.25 is the first row in 2, and the same value is the
  // left column in 4.
  const Case cases[] = {
      {1, testtext::kThreeByFourCsv},
      {2, std::string("Total Rows,3,0,2,0,0\n"
                      "Top Row ,0.250000,5,12,7,3\n"
                      "Row Increment,-0.25,0,0,1,0\n") +
              testtext::kThreeByFourClosingLines},
      // Lines are database columns: the row and column cells trade places.
      {3,
       "Total Rows,4,0,5,0\n"
       "Top Row ,-0.000020,0,12,2\n"
       "Row Increment,1e-005,1,7,0\n"
       "Total Columns,3,0,3,0\n"
       "Left Column ,-0.250000,\n"
       "Column Increment,0.25,\n"
       "Trigger Point,2,\n"
       "Trigger Time,    2.5e-006,\n"
       "Sample Interval,      1e-005,\n"},
      {4,
       "Total Rows,4,0,5,0\n"
       "Top Row ,-0.000020,2,12,0\n"
       "Row Increment,1e-005,0,7,1\n"
       "Total Columns,3,0,3,0\n"
       "Left Column ,0.250000,\n"
       "Column Increment,-0.25,\n"
       "Trigger Point,2,\n"
       "Trigger Time,    2.5e-006,\n"
       "Sample Interval,      1e-005,\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
    FakeWaveform w = ThreeByFourDatabase();
    MemoryFile csv;
    EXPECT_TRUE(writer_calls::SpreadsheetDatabase(csv, w, 1, 4, ",", c.orientation, 1));
    EXPECT_EQ(csv.Text(), c.expected);

    MemoryFile txt;
    EXPECT_TRUE(writer_calls::SpreadsheetDatabase(txt, w, 1, 4, "\t", c.orientation, 1));
    EXPECT_EQ(txt.Text(), CommasToTabs(c.expected));
  }
}

TEST(SpreadsheetDatabaseWriter, HeaderCellsStandBesideTheFirstNineLinesOnly) {
  const std::string linesOneToEight = Lines({
      "Top Row ,0.000000,101",
      "Row Increment,1,102",
      "Total Columns,1,103",
      "Left Column ,0.000000,104",
      "Column Increment,0.5,105",
      "Trigger Point,0,106",
      "Trigger Time,           0,107",
      "Sample Interval,         0.5,108",
  });
  // With nine rows each header cell has a data line beside it. With eleven, the last two lines
  // start with two empty cells, one for the label and one for its value, which keeps the counts in
  // their column.
  const std::pair<int, std::string> cases[] = {
      // Exactly nine data lines: no closing header line follows.
      {9, "Total Rows,9,100\n" + linesOneToEight},
      {11, "Total Rows,11,100\n" + linesOneToEight + Lines({",,109", ",,110"})},
  };
  for (const auto& [rows, expected] : cases) {
    SCOPED_TRACE(testing::Message() << rows << " rows");
    FakeWaveform w = ColumnDatabase(rows);
    MemoryFile out;
    // A range of 0 to 0 stands for all columns.
    EXPECT_TRUE(writer_calls::SpreadsheetDatabase(out, w, 0, 0, ",", 1, 1));
    EXPECT_EQ(out.Text(), expected);
  }
}

TEST(SpreadsheetDatabaseWriter, HeaderOffWritesCountsFromTheFirstColumnAndNineLinesAtLeast) {
  FakeWaveform w = ThreeByFourDatabase();
  MemoryFile out;
  EXPECT_TRUE(writer_calls::SpreadsheetDatabase(out, w, 1, 4, ",", 1, 0));
  // Three data lines and six empty ones make nine, where the waveform layout stops at seven.
  EXPECT_EQ(out.Text(), "0,0,1,0\n5,12,7,3\n0,2,0,0\n\n\n\n\n\n\n");

  FakeWaveform many = ColumnDatabase(10);
  MemoryFile tall;
  // Orientation 2 reverses the rows, so the column runs from 109 down to 100. Ten lines are past
  // the minimum of nine and get no padding.
  EXPECT_TRUE(writer_calls::SpreadsheetDatabase(tall, many, 1, 1, ",", 2, 0));
  EXPECT_EQ(tall.Text(), "109\n108\n107\n106\n105\n104\n103\n102\n101\n100\n");
}

TEST(SpreadsheetDatabaseWriter, TriggerPointCellCountsFromTheFirstExportedColumn) {
  FakeWaveform w = ThreeByFourDatabase();
  MemoryFile out;
  // Column 3 is index 2, the trigger's own column, so the trigger cell is 2 - 2 = 0. The left
  // column moves with the range as well: -0.00002 + 2 * 0.00001 = 0. The row cells do not change.
  EXPECT_TRUE(writer_calls::SpreadsheetDatabase(out, w, 3, 0, ",", 1, 1));
  EXPECT_EQ(out.Text(),
            "Total Rows,3,1,0\n"
            "Top Row ,-0.250000,7,3\n"
            "Row Increment,0.25,0,0\n"
            "Total Columns,2,\n"
            "Left Column ,0.000000,\n"
            "Column Increment,1e-005,\n"
            "Trigger Point,0,\n"
            "Trigger Time,    2.5e-006,\n"
            "Sample Interval,      1e-005,\n");
}

TEST(SpreadsheetDatabaseWriter, GridsWithoutDataLinesOrWithoutCells) {
  struct Case {
    const char* name;
    bool noRows;
    int firstPoint, lastPoint, orientation, includeHeader;
    const char* expected;
  };
  // A last column below the first is not raised to it, unlike in the waveform layouts. Columns 4
  // to 2 give the count 2 - 4 + 1 = -1 and the trigger cell 2 - 3 = -1. With the header off, three
  // rows without cells count as lines but write no line end, so six empty lines follow; with no
  // rows at all there are nine.
  const Case cases[] = {
      {"no rows, row lines", true, 1, 0, 1, 1,
       "Total Rows,0,\n"
       "Top Row ,-0.250000,\n"
       "Row Increment,0.25,\n"
       "Total Columns,4,\n"
       "Left Column ,-0.000020,\n"
       "Column Increment,1e-005,\n"
       "Trigger Point,2,\n"
       "Trigger Time,    2.5e-006,\n"
       "Sample Interval,      1e-005,\n"},
      {"no rows, header off", true, 1, 0, 2, 0, "\n\n\n\n\n\n\n\n\n"},
      {"first column after the last, column lines", false, 4, 2, 3, 1,
       "Total Rows,-1,\n"
       "Top Row ,0.000010,\n"
       "Row Increment,1e-005,\n"
       "Total Columns,3,\n"
       "Left Column ,-0.250000,\n"
       "Column Increment,0.25,\n"
       "Trigger Point,-1,\n"
       "Trigger Time,    2.5e-006,\n"
       "Sample Interval,      1e-005,\n"},
      // A line without cells gets its header cells and no line end, so it runs on into the next.
      {"no rows, column lines", true, 1, 0, 3, 1,
       "Total Rows,4,Top Row ,-0.000020,Row Increment,1e-005,Total Columns,0,Left Column ,-0.250000,\n"
       "Column Increment,0.25,\n"
       "Trigger Point,2,\n"
       "Trigger Time,    2.5e-006,\n"
       "Sample Interval,      1e-005,\n"},
      {"first column after the last, row lines", false, 4, 2, 1, 1,
       "Total Rows,3,Top Row ,-0.250000,Row Increment,0.25,Total Columns,-1,\n"
       "Left Column ,0.000010,\n"
       "Column Increment,1e-005,\n"
       "Trigger Point,-1,\n"
       "Trigger Time,    2.5e-006,\n"
       "Sample Interval,      1e-005,\n"},
      {"first column after the last, header off", false, 4, 2, 1, 0, "\n\n\n\n\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWaveform w = ThreeByFourDatabase();
    if (c.noRows) {
      // The grid and its row count are separate members of the fake, so both have to be emptied
      // for a waveform without rows.
      w.cells.clear();
      w.verticalSize = 0;
    }
    MemoryFile out;
    EXPECT_TRUE(writer_calls::SpreadsheetDatabase(out, w, c.firstPoint, c.lastPoint, ",", c.orientation, c.includeHeader));
    EXPECT_EQ(out.Text(), c.expected);
  }
}

TEST(SpreadsheetDatabaseWriter, OrientationOutsideOneToFourWritesOnlyTheClosingLines) {
  for (int orientation : {0, 5, -1}) {
    SCOPED_TRACE(orientation);
    FakeWaveform w = ThreeByFourDatabase();
    MemoryFile out;
    // The row and column totals are those of the column-line orientations: 4 columns as lines and
    // 3 rows across. The four cells for start and step have no orientation to take them from and
    // stay empty, yet their lines are still written, so the layout keeps nine lines.
    EXPECT_TRUE(writer_calls::SpreadsheetDatabase(out, w, 1, 4, ",", orientation, 1));
    EXPECT_EQ(out.Text(),
              "Total Rows,4,\n"
              "\n"
              "\n"
              "Total Columns,3,\n"
              "\n"
              "\n"
              "Trigger Point,2,\n"
              "Trigger Time,    2.5e-006,\n"
              "Sample Interval,      1e-005,\n");
  }
}

// ---------------------------------------------------------------------------------------------
// Both database layouts: column clipping and the range of the counts

TEST(DatabaseWritersClipping, ColumnRange) {
  struct Case {
    int firstPoint, lastPoint;
    std::vector<std::string> spreadsheetRows;
    std::vector<std::string> mathRows;  // empty: no count at all, and no line end
  };
  const std::vector<std::string> all = {"0,0,1,0", "5,12,7,3", "0,2,0,0"};
  // For columns 9 to 2 the spreadsheet restarts at column 1 but keeps the last column, so two
  // columns come out. The math layout keeps the first column of 9, which leaves nothing to write.
  const Case cases[] = {
      {1, 4, all, all},
      {0, 0, all, all},
      {-2, -1, all, all},
      {2, 3, {"0,1", "12,7", "2,0"}, {"0,1", "12,7", "2,0"}},
      // A last column equal to or beyond the record length means the last column.
      {2, 4, {"0,1,0", "12,7,3", "2,0,0"}, {"0,1,0", "12,7,3", "2,0,0"}},
      {2, 9, {"0,1,0", "12,7,3", "2,0,0"}, {"0,1,0", "12,7,3", "2,0,0"}},
      {3, 3, {"1", "7", "0"}, {"1", "7", "0"}},
      // Beyond the record the spreadsheet starts again from the first column; the math layout does
      // not, and so exports no column.
      {9, 0, all, {}},
      {9, 2, {"0,0", "5,12", "0,2"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "columns " << c.firstPoint << " to " << c.lastPoint);
    FakeWaveform w = ThreeByFourDatabase();
    MemoryFile sheet;
    EXPECT_TRUE(writer_calls::SpreadsheetDatabase(sheet, w, c.firstPoint, c.lastPoint, ",", 1, 0));
    EXPECT_EQ(sheet.Text(), PaddedTo(c.spreadsheetRows, 9));
    MemoryFile math;
    // The orientation stands before the separator here but after it in the spreadsheet call, and
    // the header switch follows in both. A column of values without a header file is the bare
    // matrix.
    EXPECT_TRUE(writer_calls::MathDatabase(math, w, c.firstPoint, c.lastPoint, 1, ",", 1, nullptr));
    EXPECT_EQ(math.Text(), LinesOf(c.mathRows));
  }
}

TEST(DatabaseWriters, CountsAreFullSigned64BitNumbers) {
  FakeWaveform w;
  // Each value would change in 32 bits: 1 << 32 would become 0, and 4294967295 would become -1,
  // the same as its neighbour. The -1 itself shows that negative counts keep their sign, and the
  // two limits that no digit is lost.
  w.SetCells({{std::int64_t{1} << 32, -1, std::numeric_limits<std::int64_t>::min()},
              {std::numeric_limits<std::int64_t>::max(), 4294967295, -4294967297}});
  const std::vector<std::string> rows = {"4294967296,-1,-9223372036854775808",
                                         "9223372036854775807,4294967295,-4294967297"};
  MemoryFile sheet;
  EXPECT_TRUE(writer_calls::SpreadsheetDatabase(sheet, w, 1, 3, ",", 1, 0));
  EXPECT_EQ(sheet.Text(), PaddedTo(rows, 9));
  MemoryFile math;
  EXPECT_TRUE(writer_calls::MathDatabase(math, w, 1, 3, 1, ",", 0, nullptr));
  EXPECT_EQ(math.Text(), LinesOf(rows));
}

// ---------------------------------------------------------------------------------------------
// Math-package database layout

TEST(MathDatabaseWriter, WritesTheThreeByFourMatrixInAllThreeHeaderArrangements) {
  FakeWaveform w = ThreeByFourDatabase();

  // The header file argument picks the arrangement: null leaves the values out, another file
  // receives them one per line, and the output file itself takes them as a first column. The
  // matrix cells are the same in all three.
  MemoryFile bare;
  EXPECT_TRUE(writer_calls::MathDatabase(bare, w, 1, 4, 1, "\t", 1, nullptr));
  EXPECT_EQ(bare.Text(), testtext::kThreeByFourMatrix);

  MemoryFile out, header("header");
  EXPECT_TRUE(writer_calls::MathDatabase(out, w, 1, 4, 1, "\t", 1, &header));
  EXPECT_EQ(out.Text(), testtext::kThreeByFourMatrix);
  EXPECT_EQ(header.Text(), testtext::kThreeByFourHeaderValues);

  // In the output itself the values are the first column; those left over share one last line that
  // has no line end.
  MemoryFile self;
  EXPECT_TRUE(writer_calls::MathDatabase(self, w, 1, 4, 1, "\t", 1, &self));
  EXPECT_EQ(self.Text(),
            "4\t0\t0\t1\t0\n"
            "      1e-005\t5\t12\t7\t3\n"
            "3\t0\t2\t0\t0\n"
            "        0.25\t2\t    2.5e-006\t");
}

TEST(MathDatabaseWriter, SeparateHeaderFileGetsItsValuesBeforeTheMatchingLines) {
  FakeWaveform w = ThreeByFourDatabase();
  // Both files log to one journal, which gives the order of writes across them; the two texts
  // alone could not show it.
  WriteJournal journal;
  MemoryFile out("output", &journal), header("header", &journal);
  EXPECT_TRUE(writer_calls::MathDatabase(out, w, 1, 4, 1, "\t", 1, &header));
  // Header value n is written just before data line n, the rest after the data.
  std::vector<std::string> order;
  for (const WriteRecord& record : journal) {
    // Runs of writes to one file are folded into a single entry, so the check does not depend on
    // how many writes a line takes. Three data lines give three header and output pairs, and the
    // last entry covers the three values left over.
    if (order.empty() || order.back() != record.file) order.push_back(record.file);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"header", "output", "header", "output", "header", "output", "header"}));
}

TEST(MathDatabaseWriter, HeaderOffWritesNoValueAnywhere) {
  FakeWaveform w = ThreeByFourDatabase();
  MemoryFile out, header("header");
  EXPECT_TRUE(writer_calls::MathDatabase(out, w, 1, 4, 1, "\t", 0, &header));
  EXPECT_EQ(out.Text(), testtext::kThreeByFourMatrix);
  EXPECT_EQ(header.WriteCount(), 0);

  MemoryFile self;
  // The switch wins even when the output is passed as its own header file: no first column
  // appears.
  EXPECT_TRUE(writer_calls::MathDatabase(self, w, 1, 4, 1, "\t", 0, &self));
  EXPECT_EQ(self.Text(), testtext::kThreeByFourMatrix);
}

TEST(MathDatabaseWriter, OrientationsAndTheirHeaderValues) {
  struct Case {
    int orientation;
    std::string bare;
  };
  // The rows come out in the same order as in the spreadsheet layout for 1 to 4. Outside that
  // range no line is written, and no padding either, because this layout has no minimum number of
  // lines.
  const Case cases[] = {
      {1, testtext::kThreeByFourMatrix},
      {2, "0\t2\t0\t0\n5\t12\t7\t3\n0\t0\t1\t0\n"},
      {3, "0\t5\t0\n0\t12\t2\n1\t7\t0\n0\t3\t0\n"},
      {4, "0\t5\t0\n2\t12\t0\n0\t7\t1\n0\t3\t0\n"},
      {0, ""},
      {5, ""},
      {-3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
    FakeWaveform w = ThreeByFourDatabase();
    MemoryFile out;
    EXPECT_TRUE(writer_calls::MathDatabase(out, w, 1, 4, c.orientation, "\t", 1, nullptr));
    EXPECT_EQ(out.Text(), c.bare);
    // The header values do not follow the orientation: value 0 is the number of exported columns,
    // value 2 the number of rows.
    MemoryFile header("header");
    MemoryFile withHeader;
    EXPECT_TRUE(writer_calls::MathDatabase(withHeader, w, 1, 4, c.orientation, "\t", 1, &header));
    EXPECT_EQ(header.Text(), testtext::kThreeByFourHeaderValues);
  }

  // Column lines change how the values are spread: four lines take the first four, and two remain
  // for the closing line. With row lines three would remain.
  FakeWaveform w = ThreeByFourDatabase();
  MemoryFile self;
  EXPECT_TRUE(writer_calls::MathDatabase(self, w, 1, 4, 3, "\t", 1, &self));
  EXPECT_EQ(self.Text(),
            "4\t0\t5\t0\n"
            "      1e-005\t0\t12\t2\n"
            "3\t1\t7\t0\n"
            "        0.25\t0\t3\t0\n"
            "2\t    2.5e-006\t");
}

TEST(MathDatabaseWriter, HeaderValuesInTheOutputWithSixSevenAndNoDataLines) {
  struct Case {
    const char* name;
    FakeWaveform waveform;
    int lastPoint, orientation;
    std::string expected;
  };
  // Rows counting from 0 make each count equal to its line number, which shows at once which
  // header value stands beside which line.
  FakeWaveform six = ColumnDatabase(6, true);
  six.sampleInterval = 0.00001;
  six.triggerPoint = 2;
  six.triggerTime = 0.0000025;
  six.verticalInterval = 0.25;
  // The copy keeps the interval and trigger settings, so the third header value, the number of
  // rows, is the one that differs: 7 instead of 6.
  FakeWaveform seven = six;
  seven.SetCells({{0}, {1}, {2}, {3}, {4}, {5}, {6}});
  const Case cases[] = {
      {"six data lines", six, 1, 1,
       Lines({"1\t0", "      1e-005\t1", "6\t2", "        0.25\t3", "2\t4", "    2.5e-006\t5"})},
      // From the seventh line on the first cell is empty.
      {"seven data lines", seven, 1, 1,
       Lines({"1\t0", "      1e-005\t1", "7\t2", "        0.25\t3", "2\t4", "    2.5e-006\t5", "\t6"})},
      // No data line at all: the six values on one line without a line end.
      {"no data line", ThreeByFourDatabase(), 4, 9, "4\t      1e-005\t3\t        0.25\t2\t    2.5e-006\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const and the writers take a waveform they may change, so each run works on
    // its own copy.
    FakeWaveform w = c.waveform;
    MemoryFile self;
    EXPECT_TRUE(writer_calls::MathDatabase(self, w, 1, c.lastPoint, c.orientation, "\t", 1, &self));
    EXPECT_EQ(self.Text(), c.expected);
  }
}

TEST(MathDatabaseWriter, SeparateHeaderFileHoldsExactlySixLines) {
  struct Case {
    const char* name;
    FakeWaveform waveform;
    int firstPoint, orientation;
    const char* output;
    std::string header;
  };
  FakeWaveform eight = ColumnDatabase(8, true);
  eight.sampleInterval = 0.00001;
  eight.triggerPoint = 2;
  eight.triggerTime = 0.0000025;
  eight.verticalInterval = 0.25;
  FakeWaveform noRows = ThreeByFourDatabase();
  noRows.cells.clear();
  noRows.verticalSize = 0;
  // The header always has six lines, whatever the data. A first column of 6 in a record of 4 gives
  // the column count 4 - 6 + 1 = -1 and the trigger 2 - 5 = -3, and both are written as they come
  // out.
  const Case cases[] = {
      {"more than six lines", eight, 1, 1, "0\n1\n2\n3\n4\n5\n6\n7\n",
       "1\n      1e-005\n8\n        0.25\n2\n    2.5e-006\n"},
      {"no rows", noRows, 1, 2, "", "4\n      1e-005\n0\n        0.25\n2\n    2.5e-006\n"},
      {"orientation outside 1 to 4", ThreeByFourDatabase(), 1, 6, "",
       testtext::kThreeByFourHeaderValues},
      // The trigger's column counted from the first exported one.
      {"from the trigger column", ThreeByFourDatabase(), 3, 1, "1\t0\n7\t3\n0\t0\n",
       "2\n      1e-005\n3\n        0.25\n0\n    2.5e-006\n"},
      {"first column beyond the record", ThreeByFourDatabase(), 6, 1, "",
       "-1\n      1e-005\n3\n        0.25\n-3\n    2.5e-006\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWaveform w = c.waveform;
    MemoryFile out, header("header");
    // A last column of 0 means the end of the record, so the cases vary the first column alone.
    EXPECT_TRUE(writer_calls::MathDatabase(out, w, c.firstPoint, 0, c.orientation, "\t", 1, &header));
    EXPECT_EQ(out.Text(), c.output);
    EXPECT_EQ(header.Text(), c.header);
  }
}

TEST(MathDatabaseWriter, FirstColumnBeyondTheRecordLeavesOnlyTheHeaderValues) {
  // Row lines then hold only their header value; column lines do not exist. Either way the file is
  // the six values on one line.
  for (int orientation : {1, 2, 3, 4}) {
    SCOPED_TRACE(orientation);
    FakeWaveform w = ThreeByFourDatabase();
    MemoryFile self;
    EXPECT_TRUE(writer_calls::MathDatabase(self, w, 6, 0, orientation, "\t", 1, &self));
    // The row orientations put a value and a separator on each line without a line end, as there
    // is no cell to close it, and the rest is added after the data. The column orientations add
    // all six at the end. The text is the same, which is why one expectation covers the four.
    EXPECT_EQ(self.Text(), "-1\t      1e-005\t3\t        0.25\t-3\t    2.5e-006\t");
  }
}

// ---------------------------------------------------------------------------------------------
// File errors: every writer reports once, answers false and writes nothing more.

struct FailureScenario {
  const char* name;
  // A function rather than a finished waveform, because each scenario runs many times and every
  // run needs a fresh one.
  std::function<FakeWaveform()> waveform;
  // False also where the header goes into the output, since that scenario passes the output itself
  // as the header file.
  bool withHeaderFile;
  // Calls the writer; `header` is the separate header file, or null.
  std::function<bool(CFile& out, MemoryFile* header, WaveformSource& w)> write;
};

std::vector<FailureScenario> FailureScenarios() {
  return {
      {"spreadsheet waveform, closing header lines", [] { return LongRecordWaveform(1); }, false,
       [](CFile& out, MemoryFile*, WaveformSource& w) { return writer_calls::SpreadsheetWaveform(out, w, 101, 103, ",", 1, 1, 1); }},
      {"spreadsheet waveform, several frames", FiveFrameWaveform, false,
       [](CFile& out, MemoryFile*, WaveformSource& w) { return writer_calls::SpreadsheetWaveform(out, w, 1, 3, "\t", 1, 2, 4); }},
      // Blocks smaller than the record, formatted on several threads, still stop at the failure.
      {"spreadsheet waveform, small blocks on threads", FiveFrameWaveform, false,
       [](CFile& out, MemoryFile*, WaveformSource& w) {
         return writer_calls::SpreadsheetWaveform(out, w, 1, 3, ",", 1, 1, 5, ExportTuning{3, 2, true});
       }},
      {"math waveform with header file", FivePointWaveform, true,
       [](CFile& out, MemoryFile* header, WaveformSource& w) {
         return writer_calls::MathWaveform(out, w, 1, 5, "\t", 1, header, 1, 1);
       }},
      {"math waveform, six header values", FiveFrameWaveform, true,
       [](CFile& out, MemoryFile* header, WaveformSource& w) {
         return writer_calls::MathWaveform(out, w, 1, 3, "\t", 1, header, 1, 3);
       }},
      {"math waveform, single points on threads", FiveFrameWaveform, true,
       [](CFile& out, MemoryFile* header, WaveformSource& w) {
         return writer_calls::MathWaveform(out, w, 1, 3, "\t", 1, header, 1, 5, ExportTuning{4, 1, false});
       }},
      {"spreadsheet database", ThreeByFourDatabase, false,
       [](CFile& out, MemoryFile*, WaveformSource& w) { return writer_calls::SpreadsheetDatabase(out, w, 1, 4, ",", 1, 1); }},
      {"spreadsheet database, column lines", ThreeByFourDatabase, false,
       [](CFile& out, MemoryFile*, WaveformSource& w) { return writer_calls::SpreadsheetDatabase(out, w, 1, 4, ",", 4, 1); }},
      // Pieces of lines and bands of them, made on several threads, still stop at the failure.
      {"spreadsheet database, small blocks on threads", ThreeByFourDatabase, false,
       [](CFile& out, MemoryFile*, WaveformSource& w) {
         // Three cells are fewer than the four of one line, so a line has to be put together from
         // pieces.
         return writer_calls::SpreadsheetDatabase(out, w, 1, 4, ",", 1, 1, ExportTuning{.threads = 3, .blockCells = 3});
       }},
      {"math database with header file, small blocks on threads", ThreeByFourDatabase, true,
       [](CFile& out, MemoryFile* header, WaveformSource& w) {
         // Orientation 3 gives four lines of three cells, so a block of five cells does not fall
         // on a line end.
         return writer_calls::MathDatabase(out, w, 1, 4, 3, "\t", 1, header, ExportTuning{.threads = 4, .blockCells = 5});
       }},
      {"math database with header file", ThreeByFourDatabase, true,
       [](CFile& out, MemoryFile* header, WaveformSource& w) {
         return writer_calls::MathDatabase(out, w, 1, 4, 1, "\t", 1, header);
       }},
      {"math database, header in the output", ThreeByFourDatabase, false,
       [](CFile& out, MemoryFile*, WaveformSource& w) { return writer_calls::MathDatabase(out, w, 1, 4, 1, "\t", 1, &out); }},
  };
}

TEST(WriterFileErrors, EveryWriteThatFailsIsReportedOnceAndEndsTheWriter) {
  for (const FailureScenario& scenario : FailureScenarios()) {
    SCOPED_TRACE(scenario.name);
    // A run without failures records every write in order. It supplies the list of places to fail
    // at and the exact sequence expected before each failure.
    WriteJournal reference;
    {
      FakeWaveform w = scenario.waveform();
      MemoryFile out("output", &reference), header("header", &reference);
      ASSERT_TRUE(scenario.write(out, scenario.withHeaderFile ? &header : nullptr, w));
    }
    // Without this an empty journal would let the loop below pass without testing anything.
    ASSERT_FALSE(reference.empty());

    for (std::size_t failing = 0; failing < reference.size(); ++failing) {
      SCOPED_TRACE(testing::Message() << "failing write " << failing + 1 << " to " << reference[failing].file);
      int ordinal = 0;
      // FailFromWrite counts the writes of its own file, while the journal mixes two, so the
      // position has to be converted. With header, output, header recorded, failing at index 2 is
      // the second write to the header. The count starts at 1.
      for (std::size_t i = 0; i <= failing; ++i) ordinal += reference[i].file == reference[failing].file;

      FakeWaveform w = scenario.waveform();
      WriteJournal journal;
      MemoryFile out("output", &journal), header("header", &journal);
      (reference[failing].file == "output" ? out : header).FailFromWrite(ordinal);
      testing::internal::CaptureStderr();
      bool ok = scenario.write(out, scenario.withHeaderFile ? &header : nullptr, w);
      // The whole captured text is compared, so a second report would fail here just as a missing
      // one would.
      EXPECT_EQ(testing::internal::GetCapturedStderr(), FatalErrorLine(ENOSPC));
      EXPECT_FALSE(ok);
      // The same writes as the good run up to the failing one, and not a single attempt after it.
      WriteJournal expected(reference.begin(), reference.begin() + static_cast<std::ptrdiff_t>(failing) + 1);
      expected.back().failed = true;
      EXPECT_EQ(journal, expected);
    }
  }
}

TEST(WriterFileErrors, MathWaveformHeaderFailureLeavesTheOutputEmpty) {
  FakeWaveform w = FivePointWaveform();
  MemoryFile out, header("header");
  // Each header value is one write, so the first two lines are stored and the third is lost. The
  // output sees no write at all because this layout finishes its header before the first data
  // value.
  header.FailFromWrite(3);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(writer_calls::MathWaveform(out, w, 1, 5, "\t", 1, &header, 1, 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), FatalErrorLine(ENOSPC));
  EXPECT_EQ(out.WriteCount(), 0);
  EXPECT_EQ(header.Text(), "5\n0.001\n");
}

TEST(WriterFileErrors, MathDatabaseHeaderFailureKeepsWhatWasWritten) {
  FakeWaveform w = ThreeByFourDatabase();
  MemoryFile out, header("header");
  // Three values go out before the three data lines and the fourth after them, so the fifth write
  // comes when the matrix is already complete. The output therefore holds all of it although the
  // writer answers false.
  header.FailFromWrite(5);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(writer_calls::MathDatabase(out, w, 1, 4, 1, "\t", 1, &header));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), FatalErrorLine(ENOSPC));
  EXPECT_EQ(header.Text(), "4\n      1e-005\n3\n        0.25\n");
  EXPECT_EQ(out.Text(), testtext::kThreeByFourMatrix);
}

TEST(WriterFileErrors, ReportCarriesTheDescriptionCutTo127CharactersOrNone) {
  const std::string longText(200, 'x');
  // A default exception has no description, and the report still ends its line after the dash. The
  // second case has 200 characters, of which 127 are shown.
  const std::pair<CFileException, std::string> cases[] = {
      {CFileException(), "Morvane: Fatal Error - \n"},
      {CFileException(CFileException::hardIO, EIO, "out.csv", longText),
       "Morvane: Fatal Error - " + longText.substr(0, 127) + "\n"},
  };
  for (const auto& [error, line] : cases) {
    FakeWaveform w = FivePointWaveform();
    MemoryFile out;
    // Replaces the default disk-full error with the one under test; the second write is used so
    // that the failure comes in the middle of the output.
    out.FailFromWrite(2, error);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writer_calls::SpreadsheetWaveform(out, w, 1, 5, ",", 1, 1, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
  }
}

// A count that cannot be read (the input file refused a seek) is a file error like a failed write.
TEST(WriterFileErrors, DatabaseWritersReportAFailingCellRead) {
  using DatabaseWriter = std::function<bool(CFile&, WaveformSource&)>;
  const std::pair<const char*, DatabaseWriter> writers[] = {
      {"spreadsheet", [](CFile& out, WaveformSource& w) { return writer_calls::SpreadsheetDatabase(out, w, 1, 4, ",", 1, 0); }},
      {"math", [](CFile& out, WaveformSource& w) { return writer_calls::MathDatabase(out, w, 1, 4, 1, ",", 1, nullptr); }},
  };
  for (const auto& [name, write] : writers) {
    SCOPED_TRACE(name);
    FakeWaveform w = ThreeByFourDatabase();
    // The pair is column and then row, both from 0: column 2 of row 1 is the 7 in the middle line.
    w.failingCell = {{2, 1}};
    MemoryFile out;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(write(out, w));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), FatalErrorLine(EIO));
    // Formatting may run ahead of writing, so the output alone would not show that reading
    // stopped; the fake counts the reads that came after the failure.
    EXPECT_EQ(w.cellReadsAfterFailure, 0);
    // What stands in the file is the text before the failing count ("7"), at most.
    const std::string before = "0,0,1,0\n5,12,";
    // Holds when the output is a beginning of that text, including an empty one. If the output
    // were longer, substr would return the whole of before, which is then unequal. How much was
    // written before the failure is left open.
    EXPECT_EQ(before.substr(0, out.Text().size()), out.Text());
  }
}

}  // namespace
