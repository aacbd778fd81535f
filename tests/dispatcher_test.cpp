// The dispatcher over real text-mode files: the writer and separator of each format, CR LF line ends
// on disk, the request fields handed on, and the deletion of the output of a failed conversion.
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "export/conversion_request.h"
#include "export/export_dispatcher.h"
#include "export/export_format.h"
#include "platform/stdio_file.h"
#include "tests/support/expected_layouts.h"
#include "tests/support/fake_waveform_helpers.h"
#include "tests/support/process_helpers.h"

using namespace morvane::detail;
using namespace morvane::cli;

using testproc::FileExists;
using testproc::ReadFileBytes;
using testproc::TempDir;
using testwfm::FakeWaveform;
using testwfm::ThreeByFourDatabase;
using testwfm::FivePointWaveform;
using testwfm::FatalErrorLine;
using testtext::CommasToTabs;
using testtext::WithCrLf;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::int32_t CodeOf(std::string_view formatSwitch) { return FindFormatBySwitch(formatSwitch)->code; }

// A request with the settings of a plain command-line run; each test adds what it examines.
ConversionRequest PlainRequest() {
  ConversionRequest request;
  request.settings = DefaultExportSettings();
  return request;
}

// Counts every write and raises at the chosen one like a full disk.
class FailingStdioFile : public CStdioFile {
 public:
  int failAt = 0;  // 0: never
  int writes = 0;

  void Write(const void* buffer, std::size_t count) override {
    Count();
    CStdioFile::Write(buffer, count);
  }

 private:
  void Count() {
    if (++writes == failAt) throw CFileException::FromErrno(ENOSPC, GetFilePath());
  }
};

class Dispatcher : public testing::Test {
 protected:
  void Create(CStdioFile& file, const std::string& path) {
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText));
  }

  // Converts and answers the result; the output is closed afterwards, as the run driver does.
  std::int32_t Convert(ConversionRequest request, CStdioFile& output) {
    request.outputFile = &output;
    std::int32_t result = ConvertWaveform(request);
    if (result == 0) {
      EXPECT_TRUE(output.IsOpen()) << "the run driver closes a successful output";
      output.Close();
    }
    return result;
  }

  // The bytes that a conversion of `w` with this format leaves in a fresh file.
  std::string Converted(FakeWaveform w, std::int32_t format, ConversionRequest request = PlainRequest()) {
    CStdioFile output;
    Create(output, outputPath);
    request.format = format;
    request.source = &w;
    EXPECT_EQ(Convert(request, output), 0);
    return ReadFileBytes(outputPath);
  }

  TempDir dir;
  const std::string outputPath = dir / "out.txt";
};

TEST_F(Dispatcher, SpreadsheetFormatsSeparateCellsByCommaOrTabAndEndLinesWithCrLf) {
  EXPECT_EQ(Converted(FivePointWaveform(), CodeOf("/CSV")), WithCrLf(testtext::kFivePointCsv));
  EXPECT_EQ(Converted(FivePointWaveform(), CodeOf("/TXT")), WithCrLf(CommasToTabs(testtext::kFivePointCsv)));
  EXPECT_EQ(Converted(ThreeByFourDatabase(), CodeOf("/CSV")), WithCrLf(testtext::kThreeByFourCsv));
  EXPECT_EQ(Converted(ThreeByFourDatabase(), CodeOf("/TXT")), WithCrLf(CommasToTabs(testtext::kThreeByFourCsv)));
}

// The label and the units are texts from the input file and may hold a line break; it reaches the
// file as the file's line end, CR LF in text mode, like every line end the writer writes, also where
// the writer hands whole blocks of lines to the file in their final form.
TEST_F(Dispatcher, LineBreaksInsideTheLabelAndUnitsAlsoBecomeCrLf) {
  FakeWaveform w = FivePointWaveform();
  w.label = "A\nB";
  w.horizontalUnits = "s\n";
  EXPECT_EQ(Converted(w, CodeOf("/CSV")),
            "\"Record Length\",5,\"Points\",      -0.002,      0.0125\r\n"
            "\"Sample Interval\",       0.001,s\r\n,      -0.001,        -0.5\r\n"
            "\"Trigger Point\",2,\"Samples\",           0,        1.25\r\n"
            "\"Trigger Time\",     0.00025,s\r\n,       0.001,#N/A\r\n"
            "\"A\r\nB\",,,       0.002,    3.141593\r\n"
            "\"Horizontial Offset\",      -0.002,s\r\n,\r\n"
            ",,,\r\n");
}

TEST_F(Dispatcher, MathFormatsGiveByteIdenticalFiles) {
  const std::string vectorMcad = Converted(FivePointWaveform(), CodeOf("/MCAD"));
  EXPECT_EQ(vectorMcad, WithCrLf(testtext::kFivePointValues));
  EXPECT_EQ(Converted(FivePointWaveform(), CodeOf("/MLAB")), vectorMcad);

  const std::string databaseMcad = Converted(ThreeByFourDatabase(), CodeOf("/MCAD"));
  EXPECT_EQ(databaseMcad, WithCrLf(testtext::kThreeByFourMatrix));
  EXPECT_EQ(Converted(ThreeByFourDatabase(), CodeOf("/MLAB")), databaseMcad);
}

TEST_F(Dispatcher, HandsTheRequestFieldsToTheWriter) {
  ConversionRequest columns = PlainRequest();
  columns.settings.firstPoint = 2;
  columns.settings.lastPoint = 3;
  columns.settings.orientation = 2;
  columns.settings.includeHeader = 0;
  EXPECT_EQ(Converted(ThreeByFourDatabase(), CodeOf("/CSV"), columns), "2,0\r\n12,7\r\n0,1\r\n\r\n\r\n\r\n\r\n\r\n\r\n");

  FakeWaveform frames;
  frames.SetFrames({{1}, {2}, {3}, {4}, {5}});
  ConversionRequest someFrames = PlainRequest();
  someFrames.settings.includeHeader = 0;
  someFrames.settings.firstFrame = 2;
  someFrames.settings.lastFrame = 4;
  EXPECT_EQ(Converted(frames, CodeOf("/TXT"), someFrames),
            "           2\r\n           3\r\n           4\r\n\r\n\r\n\r\n\r\n");

  // The output file as its own header file, told apart by identity.
  {
    FakeWaveform w = ThreeByFourDatabase();
    CStdioFile output;
    Create(output, outputPath);
    ConversionRequest request = PlainRequest();
    request.format = CodeOf("/MLAB");
    request.source = &w;
    request.settings.orientation = 3;
    request.headerFile = &output;
    EXPECT_EQ(Convert(request, output), 0);
    EXPECT_EQ(ReadFileBytes(outputPath),
              "4\t0\t5\t0\r\n"
              "      1e-005\t0\t12\t2\r\n"
              "3\t1\t7\t0\r\n"
              "        0.25\t0\t3\t0\r\n"
              "2\t    2.5e-006\t");
  }

  // A separate header file for a vector waveform, with a point and frame range.
  {
    FakeWaveform w;
    w.SetFrames({{10, 11, 12}, {20, 21, 22}, {30, 31, 32}});
    w.sampleInterval = 0.001;
    w.triggerPoint = 2;
    w.triggerTime = 0.0001;
    w.horizontalOffset = -0.5;
    CStdioFile output, header;
    Create(output, outputPath);
    Create(header, dir / "header.txt");
    ConversionRequest request = PlainRequest();
    request.format = CodeOf("/MCAD");
    request.source = &w;
    request.settings.firstPoint = 2;
    request.settings.lastPoint = 3;
    request.headerFile = &header;
    request.settings.firstFrame = 2;
    request.settings.lastFrame = 3;
    EXPECT_EQ(Convert(request, output), 0);
    header.Close();
    EXPECT_EQ(ReadFileBytes(outputPath), "          21\r\n          22\r\n          31\r\n          32\r\n");
    EXPECT_EQ(ReadFileBytes(dir / "header.txt"), "2\r\n0.001\r\n1\r\n      0.0001\r\n        -0.5\r\n2\r\n");
  }
}

TEST_F(Dispatcher, UnknownFormatCodeDeletesTheOutputWithoutAWriter) {
  for (std::int32_t format : {0, 5, -1}) {
    for (bool database : {false, true}) {
      SCOPED_TRACE(testing::Message() << "format " << format << (database ? ", database" : ", vector"));
      FakeWaveform w = database ? ThreeByFourDatabase() : FivePointWaveform();
      CStdioFile output;
      Create(output, outputPath);
      ConversionRequest request = PlainRequest();
      request.format = format;
      request.source = &w;
      testing::internal::CaptureStderr();
      EXPECT_EQ(Convert(request, output), 1);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      EXPECT_EQ(w.isDatabaseQueries, 1);
      // Every writer begins with the record length; no one asked for it.
      EXPECT_EQ(w.recordLengthQueries, 0);
      EXPECT_FALSE(output.IsOpen());
      EXPECT_FALSE(FileExists(outputPath));
    }
  }
}

TEST_F(Dispatcher, WriterFailureDeletesTheOutputAfterOneFileErrorLine) {
  for (std::int32_t format : {CodeOf("/CSV"), CodeOf("/TXT"), CodeOf("/MCAD"), CodeOf("/MLAB")}) {
    for (bool database : {false, true}) {
      SCOPED_TRACE(testing::Message() << "format " << format << (database ? ", database" : ", vector"));
      auto waveform = [&] { return database ? ThreeByFourDatabase() : FivePointWaveform(); };
      int totalWrites;
      {
        FakeWaveform w = waveform();
        FailingStdioFile output;
        Create(output, outputPath);
        ConversionRequest request = PlainRequest();
        request.format = format;
        request.source = &w;
        ASSERT_EQ(Convert(request, output), 0);
        totalWrites = output.writes;
      }
      ASSERT_GE(totalWrites, 1);

      for (int failAt : {1, totalWrites}) {
        SCOPED_TRACE(testing::Message() << "failing write " << failAt << " of " << totalWrites);
        FakeWaveform w = waveform();
        FailingStdioFile output;
        Create(output, outputPath);
        output.failAt = failAt;
        ConversionRequest request = PlainRequest();
        request.format = format;
        request.source = &w;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Convert(request, output), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), FatalErrorLine(ENOSPC));
        EXPECT_EQ(output.writes, failAt);
        EXPECT_FALSE(output.IsOpen());
        EXPECT_FALSE(FileExists(outputPath));
        EXPECT_TRUE(dir.Entries().empty());
      }
    }
  }
}

TEST_F(Dispatcher, HeaderFileFailureDeletesTheOutputAndKeepsTheHeaderFile) {
  for (bool database : {false, true}) {
    SCOPED_TRACE(database ? "database" : "vector");
    FakeWaveform w = database ? ThreeByFourDatabase() : FivePointWaveform();
    CStdioFile output;
    FailingStdioFile header;
    Create(output, outputPath);
    Create(header, dir / "header.txt");
    header.failAt = 2;
    ConversionRequest request = PlainRequest();
    request.format = CodeOf("/MCAD");
    request.source = &w;
    request.headerFile = &header;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Convert(request, output), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), FatalErrorLine(ENOSPC));
    EXPECT_FALSE(FileExists(outputPath));
    // The header file is the caller's: still open, holding the value written before the failure.
    ASSERT_TRUE(header.IsOpen());
    header.Close();
    EXPECT_EQ(ReadFileBytes(dir / "header.txt"), database ? "4\r\n" : "5\r\n");
  }
}

}  // namespace
