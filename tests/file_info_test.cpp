// --info and --json over builder-made files: every version and byte order (through the built
// program), both kinds of data, a label of hostile bytes, and files that cannot be read. The JSON is
// checked by Python's json.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/file_info.h"
#include "platform/text_escape.h"
#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"

using namespace morvane::detail;
using namespace morvane::cli;

using testproc::ReadFileBytes;
using testproc::TempDir;
using testproc::WriteFileBytes;
using wfmtest::ByteOrder;
using wfmtest::WfmRecipe;

namespace {

// What one in-process run of PrintFileInfo left behind. The two streams are kept apart so that a
// test can pin down both the text on standard output and the messages on standard error.
struct Printed {
  int status;
  std::string out;
  std::string err;
};

// Runs PrintFileInfo inside the test process with both streams redirected by gtest. Each capture
// must be collected before the next one of the same stream starts, so both are fetched here on the
// way out and Info can be called again at once, as the loops below do.
Printed Info(const std::vector<std::string>& inputs, bool asJson) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = PrintFileInfo(inputs, asJson);
  std::string out = testing::internal::GetCapturedStdout();
  return {status, out, testing::internal::GetCapturedStderr()};
}

// Python's json reads every line of `jsonLines`, and each object equals the object on the same line
// of `expected` (compared as Python values, so 1e-06 and 0.000001 are the same number).
void ExpectSameJson(const TempDir& dir, const std::string& jsonLines, const std::string& expected) {
  WriteFileBytes(dir / "actual.jsonl", jsonLines);
  WriteFileBytes(dir / "expected.jsonl", expected);
  // The script compares the two lists of objects, so the order of the lines counts but the order
  // of the keys within an object does not. print returns None, so on a mismatch "or 1" shows both
  // lists and makes the exit status 1.
  const std::string script =
      "import json,sys\n"
      "a=[json.loads(l) for l in open(sys.argv[1],encoding='utf-8')]\n"
      "e=[json.loads(l) for l in open(sys.argv[2],encoding='utf-8')]\n"
      "sys.exit(0 if a==e else print(a,e) or 1)\n";
  WriteFileBytes(dir / "compare.py", script);
  const std::string command =
      "python3 " + (dir / "compare.py") + " " + (dir / "actual.jsonl") + " " + (dir / "expected.jsonl");
  // A nonzero status means a mismatch, a line that is not JSON or a python3 that could not run;
  // the actual lines are added to the failure message to tell these apart.
  EXPECT_EQ(std::system(command.c_str()), 0) << jsonLines;
}

// The base recipe of the waveform tests. ExpectedWaveform spells out its interval, trigger time,
// label, units, scale and offset as fixed text, so a change to one of those values here needs the
// same change there and in the plain-text test.
WfmRecipe Waveform(int version, ByteOrder order) {
  WfmRecipe recipe;
  recipe.version = version;
  recipe.byteOrder = order;
  recipe.sampleFormat = wfmtest::kInt16;
  recipe.raw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  recipe.scale = 0.25;
  recipe.offset = -1.5;
  recipe.sampleInterval = 1e-6;
  recipe.horizontalOffset = -5e-7;  // trigger point 0 (truncated), a sub-microsecond origin kept exactly
  // A fraction of one sample interval: 0.5 * 1e-6 is the trigger time of 5e-07 that the tests
  // expect.
  recipe.ttOffset = 0.5;
  recipe.label = "CH1";
  recipe.horizontalUnits = "s";
  return recipe;
}

// Differs from Waveform in just what ExpectedWaveform takes as parameters. The 20 values over 5
// frames give a record length of 4, and the offset of -2e-6 at 1e-6 per sample puts the trigger at
// point 2, so sample times run from (0 - 2) * 1e-6 = -2e-06 to (3 - 2) * 1e-6 = 1e-06.
WfmRecipe MultiFrame(int version, ByteOrder order) {
  WfmRecipe recipe = Waveform(version, order);
  recipe.sampleFormat = wfmtest::kFloat32;
  recipe.frames = 5;
  recipe.raw.assign(20, 0.5);
  recipe.horizontalOffset = -2e-6;  // trigger point 2
  return recipe;
}

// A small database whose outer vector holds columns, so it is expected to show a record length of
// 2 and a last sample time of (2 - 1) * 1e-5 = 1e-05. storageType is 4 for row order and 5 for
// column order; the cells are given the same way for both.
WfmRecipe Database(int version, ByteOrder order, std::uint32_t storageType) {
  WfmRecipe recipe;
  recipe.version = version;
  recipe.byteOrder = order;
  recipe.database = true;
  recipe.storageType = storageType;
  recipe.cells = {{1, 2, 3}, {4, 5, 6}};  // 2 columns of 3 rows
  recipe.sampleInterval = 1e-5;
  recipe.horizontalOffset = 0.0;
  recipe.verticalInterval = 0.25;
  recipe.verticalOffset = -2.0;
  recipe.verticalUserOffset = 1.0;
  recipe.label = "DB";
  recipe.horizontalUnits = "s";
  recipe.verticalUnits = "V";
  return recipe;
}

// Adds the quotes but escapes nothing, so it suits only text without quotes, backslashes or
// control characters, such as the encoding names and temporary paths passed here.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Starts the JSON object and leaves it open: the caller goes on with ", " and its own keys, and
// ends with the closing brace and the line end that ExpectSameJson splits on.
std::string ExpectedCommon(const std::string& file, int version, ByteOrder order) {
  return "{\"file\": " + Quoted(file) + ", \"version\": " + std::to_string(version) +
         ", \"byte_order\": " + (order == ByteOrder::big ? "\"big-endian\"" : "\"little-endian\"");
}

// The times come in as text so that each call can state the literal it expects, such as "9e-06",
// rather than compute it with the arithmetic under test. Waveform does not set the vertical units,
// so the "V" here rests on a default.
std::string ExpectedWaveform(const std::string& file, int version, ByteOrder order, const std::string& encoding,
                             int recordLength, int frames, int triggerPoint, const std::string& horizontalOffset,
                             const std::string& firstSampleTime, const std::string& lastSampleTime) {
  return ExpectedCommon(file, version, order) + ", \"data\": \"waveform\", \"sample_encoding\": " + Quoted(encoding) +
         ", \"record_length\": " + std::to_string(recordLength) + ", \"frames\": " + std::to_string(frames) +
         ", \"sample_interval\": 1e-06, \"horizontal_units\": \"s\", \"trigger_point\": " +
         std::to_string(triggerPoint) + ", \"trigger_time\": 5e-07, \"horizontal_offset\": " + horizontalOffset +
         ", \"first_sample_time\": " + firstSampleTime + ", \"last_sample_time\": " + lastSampleTime +
         ", \"label\": \"CH1\", \"vertical_scale\": 0.25, \"vertical_offset\": -1.5, \"vertical_units\": \"V\"}\n";
}

// Builds 3 versions * 2 byte orders * 4 files = 24 inputs, and passes them all to one run of the
// program. This also checks that files of different kinds and byte orders can follow each other in
// one call and come out in argument order, one line each.
TEST(FileInfo, JsonOfEveryVersionByteOrderAndKind) {
  TempDir dir;
  std::vector<std::string> inputs;
  std::string expected;
  for (int version : {1, 2, 3}) {
    for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
      const std::string tag = std::to_string(version) + (order == ByteOrder::big ? "b" : "l");
      const std::string waveform = dir / ("wave" + tag + ".wfm");
      wfmtest::WriteWfm(waveform, Waveform(version, order));
      expected += ExpectedWaveform(waveform, version, order, "int16", 10, 1, 0, "-5e-07", "0", "9e-06");
      const std::string frames = dir / ("frames" + tag + ".wfm");
      wfmtest::WriteWfm(frames, MultiFrame(version, order));
      expected += ExpectedWaveform(frames, version, order, "float32", 4, 5, 2, "-2e-06", "-2e-06", "1e-06");
      for (std::uint32_t storage : {4u, 5u}) {
        const std::string database = dir / ("db" + tag + std::to_string(storage) + ".wfm");
        wfmtest::WriteWfm(database, Database(version, order, storage));
        expected += ExpectedCommon(database, version, order) +
                    ", \"data\": \"database\", \"sample_encoding\": \"int64 counts\", \"record_length\": 2, "
                    "\"frames\": 1, \"sample_interval\": 1e-05, \"horizontal_units\": \"s\", \"trigger_point\": 0, "
                    "\"trigger_time\": 0, \"horizontal_offset\": 0, \"first_sample_time\": 0, \"last_sample_time\": 1e-05, \"label\": \"DB\", \"vertical_scale\": 0.25, "
                    "\"vertical_offset\": -2, \"vertical_user_offset\": 1, \"vertical_units\": \"V\", "
                    "\"columns\": 2, \"rows\": 3, \"storage_order\": " +
                    (storage == 4 ? "\"row order\"}\n" : "\"column order\"}\n");
        inputs.push_back(database);
      }
      // The loop above has already pushed the two databases, while `expected` has the waveform and
      // the frames before them. Inserting in front of the last two entries restores that order,
      // without which the comparison line by line would fail.
      inputs.insert(inputs.end() - 2, {waveform, frames});
    }
  }
  std::vector<std::string> arguments = {"--json"};
  arguments.insert(arguments.end(), inputs.begin(), inputs.end());
  const testproc::RunResult run = testproc::RunMorvane(arguments);
  EXPECT_EQ(run.exitStatus, 0);
  // An empty error stream together with status 0 shows that none of the 24 files was refused or
  // warned about.
  EXPECT_EQ(run.err, "");
  ExpectSameJson(dir, run.out, expected);
}

// The comparison is byte for byte, so the layout is part of what is tested: names are padded to 22
// characters after a two-space indent, and a blank line stands between two files but not after the
// last. The vertical user offset is shown without a unit, unlike the scale and the offset beside
// it.
TEST(FileInfo, TextShowsEachFactWithItsUnits) {
  TempDir dir;
  const std::string waveform = dir / "scope.wfm";
  wfmtest::WriteWfm(waveform, Waveform(3, ByteOrder::big));
  const std::string database = dir / "db.wfm";
  wfmtest::WriteWfm(database, Database(2, ByteOrder::little, 5));
  const Printed printed = Info({waveform, database}, false);
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out, waveform + ":\n"
                         "  version               3\n"
                         "  byte order            big-endian\n"
                         "  data                  waveform\n"
                         "  sample encoding       int16\n"
                         "  record length         10\n"
                         "  frames                1\n"
                         "  sample interval       1e-06 s\n"
                         "  trigger point         0\n"
                         "  trigger time          5e-07 s\n"
                         "  horizontal offset     -5e-07 s\n"
                         "  first sample time     0 s\n"
                         "  last sample time      9e-06 s\n"
                         "  label                 \"CH1\"\n"
                         "  vertical scale        0.25 V\n"
                         "  vertical offset       -1.5 V\n"
                         "\n" +
                             database + ":\n"
                         "  version               2\n"
                         "  byte order            little-endian\n"
                         "  data                  database\n"
                         "  sample encoding       int64 counts\n"
                         "  record length         2\n"
                         "  frames                1\n"
                         "  sample interval       1e-05 s\n"
                         "  trigger point         0\n"
                         "  trigger time          0 s\n"
                         "  horizontal offset     0 s\n"
                         "  first sample time     0 s\n"
                         "  last sample time      1e-05 s\n"
                         "  label                 \"DB\"\n"
                         "  vertical scale        0.25 V\n"
                         "  vertical offset       -2 V\n"
                         "  vertical user offset  1\n"
                         "  columns               2\n"
                         "  rows                  3\n"
                         "  storage order         column order\n");
}

// Bytes a scope may well store: a quote, a backslash, control bytes (an escape sequence among them),
// a C1 control, valid UTF-8 and bytes that are not UTF-8 at all.
const std::string kHostileLabel = std::string("a\"b\\c\n\x1b[2J\t") + "\xc2\x9b" + "\xc2\xb5V" + "\xff\xe9" + "\xed\xa0\x80";

// Checks one label in both outputs, since they escape differently: JSON keeps the text readable
// and adds exact bytes in hex, while the plain text shows each unprintable or invalid byte as \x
// and two digits.
TEST(FileInfo, HostileLabelIsValidJsonAndHarmlessOnATerminal) {
  TempDir dir;
  WfmRecipe recipe = Waveform(3, ByteOrder::little);
  recipe.label = kHostileLabel;
  // Mixes the two cases in a short text: 0x01 is a control byte but valid UTF-8, 0xfe can occur in
  // no UTF-8 text. Only the second becomes U+FFFD in JSON, and it is what makes the hex field
  // 0173fe appear.
  recipe.horizontalUnits = "\x01s\xfe";
  const std::string path = dir / "hostile.wfm";
  wfmtest::WriteWfm(path, recipe);

  const Printed json = Info({path}, true);
  EXPECT_EQ(json.status, 0);
  // Python reads it back: valid UTF-8 kept, every other byte as U+FFFD, and the exact bytes in hex
  // beside each text that is not UTF-8; no raw C1 control in the line.
  WriteFileBytes(dir / "label.json", json.out);
  // The text passes through C++, the shell's double quotes and Python, so eight backslashes here
  // are one in the label. The five U+FFFD stand for ff, e9, ed, a0 and 80, one for each byte. The
  // path is valid UTF-8, hence no file_hex.
  const std::string check = "python3 -c \"import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8')); "
                            "sys.exit(0 if d['label']=='a\\\"b\\\\\\\\c\\n\\x1b[2J\\t\\x9b\\xb5V' + '\\ufffd' * 5 "
                            "and bytes.fromhex(d['label_hex'])==b'a\\\"b\\\\\\\\c\\n\\x1b[2J\\t\\xc2\\x9b\\xc2\\xb5V\\xff\\xe9\\xed\\xa0\\x80' "
                            "and d['horizontal_units']=='\\x01s\\ufffd' and d['horizontal_units_hex']=='0173fe' "
                            "and 'file_hex' not in d else print(repr(d)) or 1)\" " +
                            (dir / "label.json");
  EXPECT_EQ(std::system(check.c_str()), 0) << json.out;
  EXPECT_EQ(json.out.find("\xc2\x9b"), std::string::npos);
  EXPECT_NE(json.out.find("\\u009b"), std::string::npos);

  const Printed text = Info({path}, false);
  // The C1 control is valid UTF-8 yet appears as two escaped bytes, \xc2\x9b, while the micro sign
  // next to it stays as it is.
  EXPECT_NE(text.out.find("  label                 \"a\\\"b\\\\c\\n\\x1b[2J\\t\\xc2\\x9b\xc2\xb5V\\xff\\xe9\\xed\\xa0\\x80\"\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("  sample interval       1e-06 \\x01s\\xfe\n"), std::string::npos) << text.out;
  for (char c : text.out) {
    // Where char is signed, the bytes of the micro sign would be negative and fail the comparison
    // with 0x20 without this cast.
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte == '\n' || byte >= 0x20) << "control byte " << int(byte) << " reached the terminal";
  }
}

// The good file stands second, between files that fail, so the test shows both that a failure does
// not end the run and that one success does not turn the status back to 0. The messages follow the
// argument order and are the same with and without JSON.
TEST(FileInfo, UnreadableFilesAreReportedAndTheOthersStillShown) {
  TempDir dir;
  const std::string good = dir / "good.wfm";
  wfmtest::WriteWfm(good, Waveform(3, ByteOrder::little));
  const std::string notWaveform = dir / "notes.wfm";
  WriteFileBytes(notWaveform, "\x12\x34 not a waveform");
  WfmRecipe unconvertible = Waveform(3, ByteOrder::little);
  // The header of this file can be read; it is refused for its sample encoding, and the message
  // repeats this code.
  unconvertible.sampleFormat = 3;
  const std::string badEncoding = dir / "code3.wfm";
  wfmtest::WriteWfm(badEncoding, unconvertible);
  const std::string missing = dir / "missing.wfm";

  for (bool asJson : {false, true}) {
    const Printed printed = Info({missing, good, notWaveform, badEncoding}, asJson);
    EXPECT_EQ(printed.status, 1);
    EXPECT_EQ(printed.err, "Morvane: Fatal Error - Cannot open " + missing +
                               " for reading: No such file or directory\n"
                               "Morvane: Fatal Error - " + notWaveform +
                               " is not a waveform file (unknown byte order mark)\n"
                               "Morvane: Fatal Error - " + badEncoding +
                               " stores its samples in an encoding that cannot be converted (code 3)\n");
    // rfind with position 0 matches at the very start or not at all, so this asserts that the
    // output begins with the good file and that the missing one before it left nothing, not even a
    // blank line.
    EXPECT_EQ(printed.out.rfind(asJson ? "{\"file\": \"" + good + "\"" : good + ":\n", 0), 0u) << printed.out;
    EXPECT_EQ(printed.out.find(missing), std::string::npos);
  }
}

}  // namespace

namespace {

// Five int16 frames of 100 points, whose curve ends the file. A point counts when it begins in the
// file, as in the conversion's "ends with the file after" (a point cut in half is then missing).
TEST(FileInfo, ACutFileSaysHowManyOfItsPromisedPointsItHolds) {
  TempDir dir;
  WfmRecipe recipe;
  recipe.raw.assign(500, 7);
  recipe.frames = 5;
  recipe.label = "CH1";
  wfmtest::WriteWfm(dir / "whole.wfm", recipe);
  const std::string whole = ReadFileBytes(dir / "whole.wfm");
  // The curve is the last thing in the file, so its start is found by counting back 500 points of
  // 2 bytes from the end, whatever the size of the header before it.
  const std::size_t curveStart = whole.size() - 2 * 500;
  // Cuts in the middle of a point, between two points and before the first one, which leaves a
  // file with a header and no samples.
  for (std::size_t kept : {curveStart + 2 * 250 + 1, curveStart + 2 * 99, curveStart}) {
    WriteFileBytes(dir / "cut.wfm", whole.substr(0, kept));
    // Adding 1 before halving rounds up, so a point cut in half counts: 501 bytes give 502 / 2 =
    // 251 points, 198 bytes give 99, and 0 bytes give 0.
    const std::string held = std::to_string((kept - curveStart + 1) / 2);
    const Printed text = Info({dir / "cut.wfm"}, false);
    EXPECT_NE(text.out.find("\n  points in file        " + held + " of 500\n"), std::string::npos) << text.out;
    const Printed json = Info({dir / "cut.wfm"}, true);
    EXPECT_NE(json.out.find("\"points_in_file\": " + held + ", \"points_promised\": 500"), std::string::npos)
        << json.out;
  }
  // A whole file promises nothing it lacks.
  EXPECT_EQ(Info({dir / "whole.wfm"}, false).out.find("points in file"), std::string::npos);
}

}  // namespace
