// The library's public interface, as another program uses it: what a file says, its samples and
// cells, conversions into files and streams, and the kind of every failure.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "morvane/morvane.h"
#include "tests/support/process_helpers.h"
#include "tests/support/raised_kind.h"
#include "wfm_builder/wfm_builder.h"


using testproc::ReadFileBytes;
using testkinds::KindRaisedBy;
using testproc::TempDir;

namespace {

// Two frames of three int16 points, big-endian version 2, trigger at point 2.
wfmtest::WfmRecipe TwoFrames() {
  wfmtest::WfmRecipe recipe;
  recipe.version = 2;
  recipe.byteOrder = wfmtest::ByteOrder::big;
  // The first three values are frame 0 and the last three frame 1. With the scale and offset below
  // they read as 6, 11, 16 and -1, 1, 3, all exact in binary.
  recipe.raw = {10, 20, 30, -4, 0, 4};
  recipe.frames = 2;
  recipe.scale = 0.5;
  recipe.offset = 1.0;
  recipe.sampleInterval = 1e-3;
  // The time of a point is this offset plus the point times the interval, so zero falls on point
  // 2: -2e-3 + 2 * 1e-3.
  recipe.horizontalOffset = -2e-3;
  recipe.label = "CH3";
  recipe.verticalUnits = "V";
  return recipe;
}

// cells[column][row] of 3 columns by 2 rows; rows are -1 and -0.75.
wfmtest::WfmRecipe ThreeByTwoDatabase() {
  wfmtest::WfmRecipe recipe;
  recipe.database = true;
  // Read across the columns, row 0 is 1, 2, 3 and row 1 is 4, 5, 6; the reads of cells by row are
  // checked against these.
  recipe.cells = {{1, 4}, {2, 5}, {3, 6}};
  recipe.verticalOffset = -1.0;
  recipe.verticalInterval = 0.25;
  return recipe;
}

}  // namespace

// A waveform's values carry the unit of its samples (the builder stores "V" there); only a
// database's rows have the unit of the second axis.
TEST(Library, TheVerticalUnitIsThatOfTheValues) {
  TempDir dir;
  wfmtest::WfmRecipe waveform = TwoFrames();
  // A unit unlike the builder's "V" for samples, so a reader that took the second axis for a
  // waveform would be caught.
  waveform.verticalUnits = "div";
  wfmtest::WriteWfm(dir / "wave.wfm", waveform);
  EXPECT_EQ(morvane::WaveformFile(dir / "wave.wfm").Info().verticalUnits, "V");
  wfmtest::WfmRecipe database = ThreeByTwoDatabase();
  database.verticalUnits = "dBm";
  wfmtest::WriteWfm(dir / "db.wfm", database);
  EXPECT_EQ(morvane::WaveformFile(dir / "db.wfm").Info().verticalUnits, "dBm");
}

TEST(Library, ReadsWhatTheHeaderSaysAndTheScaledSamples) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", TwoFrames());
  morvane::WaveformFile file(dir / "in.wfm");

  const morvane::WaveformInfo& info = file.Info();
  EXPECT_EQ(info.fileVersion, 2);
  EXPECT_TRUE(info.bigEndian);
  EXPECT_FALSE(info.isDatabase);
  EXPECT_EQ(info.recordLength, 3);
  EXPECT_EQ(info.frameCount, 2);
  // A waveform has no rows, so the count is zero and not one.
  EXPECT_EQ(info.rowCount, 0);
  EXPECT_EQ(info.sampleInterval, 1e-3);
  // The trigger point is not stored by the recipe; it follows from the offset and the interval,
  // 2e-3 / 1e-3 = 2.
  EXPECT_EQ(info.triggerPoint, 2);
  EXPECT_EQ(info.label, "CH3");
  EXPECT_EQ(info.horizontalUnits, "s");
  EXPECT_EQ(info.verticalUnits, "V");

  EXPECT_EQ(file.ReadSamples(0, 0, 3), (std::vector<double>{6, 11, 16}));
  // The arguments are frame, first point and count: points 1 and 2 of frame 1 have raw values 0
  // and 4, giving 0 * 0.5 + 1 = 1 and 4 * 0.5 + 1 = 3.
  EXPECT_EQ(file.ReadSamples(1, 1, 2), (std::vector<double>{1, 3}));
  EXPECT_EQ(file.SampleTime(0), -2e-3);
  // Exact zero can be asked for, since doubling the binary value of 1e-3 gives precisely that of
  // 2e-3.
  EXPECT_EQ(file.SampleTime(2), 0.0);
}

TEST(Library, ReadsDatabaseCellsAndRowValues) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", ThreeByTwoDatabase());
  morvane::WaveformFile file(dir / "in.wfm");

  EXPECT_TRUE(file.Info().isDatabase);
  // For a database the record length is the number of columns.
  EXPECT_EQ(file.Info().recordLength, 3);
  EXPECT_EQ(file.Info().rowCount, 2);
  EXPECT_EQ(file.ReadCells(0, 0, 3), (std::vector<std::int64_t>{1, 2, 3}));
  // The arguments are row, first column and count, so this takes columns 1 and 2 of row 1, though
  // the recipe lists its cells by column.
  EXPECT_EQ(file.ReadCells(1, 1, 2), (std::vector<std::int64_t>{5, 6}));
  EXPECT_EQ(file.RowValue(0), -1.0);
  EXPECT_EQ(file.RowValue(1), -0.75);
}

TEST(Library, ReadsOutsideTheRecordAreRefused) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", TwoFrames());
  morvane::WaveformFile file(dir / "in.wfm");
  using morvane::ErrorKind;
  EXPECT_EQ(KindRaisedBy([&] { file.ReadSamples(2, 0, 1); }), ErrorKind::invalidRequest);
  // The start is valid but the run is not: it would need points 2 and 3, and the last point is 2.
  EXPECT_EQ(KindRaisedBy([&] { file.ReadSamples(0, 2, 2); }), ErrorKind::invalidRequest);
  EXPECT_EQ(KindRaisedBy([&] { file.ReadSamples(0, -1, 1); }), ErrorKind::invalidRequest);
  EXPECT_EQ(KindRaisedBy([&] { file.SampleTime(3); }), ErrorKind::invalidRequest);
  // Asking a waveform for cells is refused in the same way as a range outside the record.
  EXPECT_EQ(KindRaisedBy([&] { file.ReadCells(0, 0, 1); }), ErrorKind::invalidRequest);
  // An empty read may start one past the last point, and gives an empty vector instead of an
  // error.
  EXPECT_EQ(file.ReadSamples(0, 3, 0), std::vector<double>{});
}

TEST(Library, EveryFailureSaysItsKindAndNeverEndsTheProcess) {
  TempDir dir;
  using morvane::ErrorKind;
  std::string message;
  EXPECT_EQ(KindRaisedBy([&] { morvane::WaveformFile(dir / "missing.wfm"); }, &message),
            ErrorKind::cannotOpenInput);
  EXPECT_EQ(message, "Cannot open " + (dir / "missing.wfm") + " for reading: No such file or directory");

  wfmtest::WfmRecipe notAWaveform = TwoFrames();
  notAWaveform.byteOrderMark = 0x1234;
  wfmtest::WriteWfm(dir / "bad.wfm", notAWaveform);
  // Opening succeeds here, outside the helper that catches errors, because the header's contents
  // are judged when something is first asked of the file. A missing file, by contrast, already
  // fails in the constructor.
  morvane::WaveformFile bad(dir / "bad.wfm");
  EXPECT_EQ(KindRaisedBy([&] { bad.Info(); }, &message), ErrorKind::notConvertible);
  EXPECT_EQ(message, dir / "bad.wfm" + " is not a waveform file (unknown byte order mark)");
  // The second request fails with the same kind as the first; the earlier failure does not leave
  // the object looking usable.
  EXPECT_EQ(KindRaisedBy([&] { bad.ReadSamples(0, 0, 1); }), ErrorKind::notConvertible);

  EXPECT_EQ(KindRaisedBy([] { morvane::FormatCode("xls"); }), ErrorKind::invalidRequest);

  wfmtest::WriteWfm(dir / "in.wfm", TwoFrames());
  morvane::Request request;
  request.inputName = dir / "in.wfm";
  request.format = morvane::FormatCode("csv");
  // The same file spelled differently, so comparing the two names as text would not notice that
  // the output is the input.
  request.outputName = dir / "./in.wfm";
  EXPECT_EQ(KindRaisedBy([&] { morvane::Convert(request); }), ErrorKind::cannotCreateOutput);
  request.outputName = dir / "no-such-folder/out.csv";
  EXPECT_EQ(KindRaisedBy([&] { morvane::Convert(request); }), ErrorKind::cannotCreateOutput);
  // A header values' file that is the input under another name is refused as the output is.
  const std::string input = ReadFileBytes(dir / "in.wfm");
  // A hard link has a path of its own with no trace of the first, so just the identity of the file
  // on disk shows that both names are one.
  std::filesystem::create_hard_link(dir / "in.wfm", dir / "in.hdr");
  request.format = morvane::FormatCode("mcad");
  // This output name is acceptable by itself, so the refusal below can come from the header
  // values' file alone.
  request.outputName = dir / "out.dat";
  request.headerFileName = dir / "in.hdr";
  EXPECT_EQ(KindRaisedBy([&] { morvane::Convert(request); }, &message), ErrorKind::cannotCreateOutput);
  EXPECT_EQ(message, "Cannot open " + (dir / "in.hdr") + " for writing: it is the input");
  // The refusal must come before the file is opened for writing, as truncating it through the link
  // would empty the input too.
  EXPECT_EQ(ReadFileBytes(dir / "in.wfm"), input);
  // The link is removed so that the listing at the end shows what the conversions left behind and
  // nothing the test made for itself.
  ASSERT_EQ(::unlink((dir / "in.hdr").c_str()), 0);
  // Cleared so that the format, whose code 0 names none, is the one thing left to refuse.
  request.headerFileName.clear();
  request.format = 0;
  EXPECT_EQ(KindRaisedBy([&] { morvane::Convert(request); }), ErrorKind::invalidRequest);
  // Just the two inputs remain: no refused conversion left an output, not even a partial one,
  // under out.csv or out.dat.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"bad.wfm", "in.wfm"}));
}

TEST(Library, AStreamGetsTheTextOfTheFileInEveryFormat) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "wave.wfm", TwoFrames());
  wfmtest::WriteWfm(dir / "grid.wfm", ThreeByTwoDatabase());
  for (const char* input : {"wave.wfm", "grid.wfm"}) {
    for (const char* format : {"csv", "txt", "mcad", "mlab"}) {
      SCOPED_TRACE(std::string(input) + " " + format);
      morvane::Request request;
      request.inputName = dir / input;
      request.outputName = dir / "out.txt";
      request.format = morvane::FormatCode(format);
      // Takes in both frames of the waveform; the grid has a single frame and goes through with
      // the same setting.
      request.settings.lastFrame = 2;
      morvane::Convert(request);
      // The text has to be read back on each pass, since the next format writes over the same
      // output file.
      const std::string fileText = ReadFileBytes(request.outputName);

      morvane::WaveformFile file(request.inputName);
      std::ostringstream crlf;
      morvane::Convert(file, request.format, request.settings, crlf);
      // Equality here also means that the stream gets the CR LF line ends of the file by default,
      // with nothing translated on the way.
      EXPECT_EQ(crlf.str(), fileText);

      std::ostringstream lf;
      morvane::ExportSettings unixLineEnds = request.settings;
      unixLineEnds.unixLineEnds = true;
      morvane::Convert(file, request.format, unixLineEnds, lf);
      std::string expected = fileText;
      // Each pass removes the CR of the first CR LF left and keeps its LF, so the loop ends when
      // no pair remains. Only the line ends may differ between the two settings.
      for (std::size_t at; (at = expected.find("\r\n")) != std::string::npos;) expected.erase(at, 1);
      EXPECT_EQ(lf.str(), expected);
    }
  }
}

// ExportSettings{} is the defaults, so a plain value writes what a run told nothing writes; a
// database order that names no traversal is refused instead of being written as nothing.
TEST(Library, PlainSettingsAreTheDefaultsAndAnUnknownOrderIsRefused) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "grid.wfm", ThreeByTwoDatabase());
  morvane::WaveformFile file(dir / "grid.wfm");
  const std::int32_t mlab = morvane::FormatCode("mlab");
  std::ostringstream plain, defaults;
  morvane::Convert(file, mlab, morvane::ExportSettings{}, plain);
  morvane::Convert(file, mlab, morvane::DefaultExportSettings(), defaults);
  // Without this, two empty outputs would count as equal and the comparison below would prove
  // nothing.
  EXPECT_FALSE(plain.str().empty());
  EXPECT_EQ(plain.str(), defaults.str());

  // The traversals are numbered 1 to 4, so 0 and 5 are the nearest values on either side.
  for (std::int32_t orientation : {0, 5, -1}) {
    SCOPED_TRACE(orientation);
    morvane::ExportSettings settings;
    settings.orientation = orientation;
    std::ostringstream out;
    try {
      morvane::Convert(file, mlab, settings, out);
      // Reached when the conversion returns normally; it records the failure and lets the
      // remaining orientations run.
      ADD_FAILURE() << "converted with orientation " << orientation;
    } catch (const morvane::Error& error) {
      EXPECT_EQ(error.Kind(), morvane::ErrorKind::invalidRequest);
    }
    // The order must be checked before the first character is written, or the caller's stream
    // would hold part of an answer.
    EXPECT_EQ(out.str(), "");

    // The same settings go through the conversion that names its files, which must refuse them
    // before it creates the output.
    morvane::Request request;
    request.inputName = dir / "grid.wfm";
    request.outputName = dir / "out.dat";
    request.format = mlab;
    request.settings = settings;
    EXPECT_THROW(morvane::Convert(request), morvane::Error);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.dat"));
  }
}

// A library prints nothing of its own: a file error reaches the caller in the Error alone.
TEST(Library, AFailedWriteRaisesTheSystemsReasonAndPrintsNothing) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", TwoFrames());
  morvane::WaveformFile file(dir / "in.wfm");
  // A stream without a buffer is in a failed state from the start, so writes to it fail and there
  // is no system error to report.
  std::ostream broken(nullptr);
  morvane::Request request;
  request.inputName = dir / "in.wfm";
  // This device can be opened for writing but fails each write for lack of space, so the failure
  // comes after the output was opened.
  request.outputName = "/dev/full";
  request.format = morvane::FormatCode("csv");
  struct Case {
    std::function<void()> convert;
    std::string fileName;
    std::string reason;
  };
  // The first case has no system reason and gets a general one, while the second carries the
  // system's own text. The lambdas hold references to the locals above, which outlive the array.
  const Case cases[] = {
      {[&] { morvane::Convert(file, request.format, request.settings, broken); }, "the output stream",
       "Cannot write to the output stream"},
      {[&] { morvane::Convert(request); }, "/dev/full", "No space left on device"},
  };
  for (const auto& [convert, fileName, reason] : cases) {
    SCOPED_TRACE(fileName);
    // Capturing starts before the call and is ended once in each pass below, after the error is
    // caught; the test library does not allow a second capture while one is running.
    testing::internal::CaptureStderr();
    try {
      convert();
      ADD_FAILURE() << "no morvane::Error raised";
    } catch (const morvane::Error& error) {
      // The output could be opened and failed later, so the kind differs from cannotCreateOutput,
      // which a missing folder gives.
      EXPECT_EQ(error.Kind(), morvane::ErrorKind::conversionFailed);
      EXPECT_EQ(error.FileName(), fileName);
      // One reason exactly: a failed write must not be reported again by a later flush or close.
      EXPECT_EQ(error.Reasons(), std::vector<std::string>{reason});
      EXPECT_EQ(error.what(), "Conversion failed...could not create " + fileName + ": " + reason);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

// The program reaches the format table, --info and the clipping of ranges through these calls, so
// they must say exactly what the program says.
TEST(Library, FormatsAreFoundByCodeNameAndExactSwitch) {
  ASSERT_FALSE(morvane::Formats().empty());
  for (const morvane::FormatInfo& format : morvane::Formats()) {
    // The addresses are compared, not the contents: the lookups must point into the same table
    // that Formats() refers to, so a copy returned by either would fail.
    EXPECT_EQ(morvane::FindFormatByCode(format.code), &format);
    EXPECT_EQ(morvane::FindFormatByName(format.name), &format);
    EXPECT_EQ(morvane::FormatCode(format.name), format.code);
    // A format without a switch has an empty one, and the empty text must find nothing, as checked
    // below.
    if (!format.formatSwitch.empty()) {
      EXPECT_EQ(morvane::FindFormatBySwitch(format.formatSwitch), &format);
    }
  }
  const morvane::FormatInfo* csv = morvane::FindFormatBySwitch("/CSV");
  ASSERT_NE(csv, nullptr);
  EXPECT_TRUE(csv->text && csv->spreadsheet && csv->table);
  // Switches match by exact case, so the lower-case spelling is not taken for the format.
  EXPECT_EQ(morvane::FindFormatBySwitch("/csv"), nullptr);
  EXPECT_EQ(morvane::FindFormatBySwitch(""), nullptr);
  EXPECT_EQ(morvane::FindFormatByCode(0), nullptr);
}

TEST(Library, InfoIsWhatTheProgramPrints) {
  TempDir dir;
  // Full paths, because the program and the library must be given the same name for the printed
  // text to match.
  const std::string waveform = dir.Path() + "/two.wfm";
  const std::string database = dir.Path() + "/grid.wfm";
  wfmtest::WriteWfm(waveform, TwoFrames());
  wfmtest::WriteWfm(database, ThreeByTwoDatabase());
  for (const std::string& path : {waveform, database}) {
    morvane::WaveformFile input(path);
    // InfoJson returns the line without its end, which the program adds.
    EXPECT_EQ(morvane::InfoJson(input) + "\n", testproc::RunMorvane({"--info", "--json", path}).out) << path;
    std::string lines;
    // The name to show is passed apart from the open file, and the lines again come without their
    // ends.
    for (const std::string& line : morvane::InfoLines(input, path)) lines += line + "\n";
    EXPECT_EQ(lines, testproc::RunMorvane({"--info", path}).out) << path;
    EXPECT_EQ(input.Problem(path), "");
  }
  const std::string notWaveform = dir.Path() + "/notes.wfm";
  testproc::WriteFileBytes(notWaveform, std::string(600, 'x'));
  morvane::WaveformFile notes(notWaveform);
  // The message uses the name handed in and not the path the file was opened with, so a caller can
  // show its own name for it.
  EXPECT_NE(notes.Problem("shown name").find("shown name"), std::string::npos) << notes.Problem("shown name");
  // Problem describes the same file in a returned text, whereas InfoJson raises an error for it.
  EXPECT_EQ(KindRaisedBy([&] { morvane::InfoJson(notes); }), morvane::ErrorKind::notConvertible);
}

TEST(Library, TheExtentClipsToTheRecordAndToTheFile) {
  TempDir dir;
  const std::string path = dir.Path() + "/two.wfm";
  wfmtest::WriteWfm(path, TwoFrames());
  const std::int32_t csv = morvane::FormatCode("csv");
  morvane::ExportSettings s = morvane::DefaultExportSettings();
  // The settings count points from 1 and the extent from 0: points 2 to 9 of a record of 3 become
  // first 1 and count 2, and a last frame of 5 is clipped to 2 frames.
  s.firstPoint = 2;
  s.lastPoint = 9;
  s.lastFrame = 5;
  {
    // The inner block closes this file object before the file is rewritten under the same path.
    morvane::WaveformFile input(path);
    const morvane::ExportExtent extent = morvane::Extent(input, csv, s);
    EXPECT_EQ(extent.points.first, 1);
    EXPECT_EQ(extent.points.count, 2);
    EXPECT_EQ(extent.frames.first, 0);
    EXPECT_EQ(extent.frames.count, 2);
    EXPECT_EQ(extent.writtenFrames.count, 2);
    EXPECT_EQ(extent.recordFrames, 2);
    EXPECT_EQ(extent.writtenPoints, 2);
    EXPECT_EQ(extent.recordPoints, 2);
    std::ostringstream text;
    morvane::Convert(input, csv, s, text);
    const std::string written = text.str();
    // The promised number of lines is checked against the real output; a CR LF end still holds one
    // LF, so counting LF counts lines.
    EXPECT_EQ(extent.lines, std::count(written.begin(), written.end(), '\n'));
    EXPECT_EQ(KindRaisedBy([&] { morvane::Extent(input, 0, s); }), morvane::ErrorKind::invalidRequest);
  }
  // Cut in the second frame: it begins in the file, the first frame keeps its every point.
  const std::string bytes = ReadFileBytes(path);
  // Four bytes fewer leave the second frame begun but not whole.
  testproc::WriteFileBytes(path, bytes.substr(0, bytes.size() - 4));
  morvane::WaveformFile cut(path);
  s.firstPoint = 1;
  // A last point of 0 sets no end, so the range runs from point 1 to the end of the record.
  s.lastPoint = 0;
  const morvane::ExportExtent extent = morvane::Extent(cut, csv, s);
  EXPECT_EQ(extent.writtenFrames.count, 2);
  // The first frame is complete, so the written length stays 3 points although the second frame
  // breaks off earlier.
  EXPECT_EQ(extent.writtenPoints, 3);
}
