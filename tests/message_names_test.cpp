// How messages name files: a name's control characters never reach the terminal, an ordinary name
// prints byte for byte, the converter form names the file that failed and calls "-" what it is.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/expected_layouts.h"
#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"


using testproc::RunMorvaneIn;
using testproc::RunOptions;
using testproc::RunResult;
using testproc::TempDir;
using testtext::SuccessLine;

namespace {

wfmtest::WfmRecipe ThreePoints() {
  wfmtest::WfmRecipe recipe;
  recipe.raw = {1, 2, 3};
  return recipe;
}

// No byte of the text moves the cursor or starts a terminal sequence: only the line ends, and the
// carriage returns of a progress line.
void ExpectNoControlBytes(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    EXPECT_TRUE((byte >= 0x20 && byte != 0x7F && !c1) || byte == '\n' || byte == '\r')
        << "byte " << int{byte} << " at " << i << " of " << text;
  }
}

TEST(MessageNames, ControlCharactersInANameAreEscapedInBothForms) {
  TempDir dir;
  // ESC, BEL, a newline, DEL and the C1 control CSI (U+009B).
  const std::string hostile = "in\x1b[31m\a\n\x7f\xc2\x9b";
  wfmtest::WriteWfm(dir / (hostile + ".wfm"), ThreePoints());
  const std::string shown = "in\\x1b[31m\\x07\\n\\x7f\\xc2\\x9b";

  const RunResult specified = RunMorvaneIn(dir, {hostile + ".wfm", "/CSV"});
  EXPECT_EQ(specified.exitStatus, 0);
  EXPECT_EQ(specified.out, "Morvane: No output file name specified\nMorvane: Using " + shown +
                               ".csv for output filename...\n" + SuccessLine(shown + ".wfm", shown + ".csv"));
  EXPECT_TRUE(testproc::FileExists(dir / (hostile + ".csv")));

  RunOptions progress;
  progress.errorOnTerminal = true;
  const RunResult shownProgress = RunMorvaneIn(dir, {"-t", "mlab", "--progress", hostile + ".wfm"}, progress);
  EXPECT_EQ(shownProgress.exitStatus, 0);
  ExpectNoControlBytes(shownProgress.err);
  EXPECT_NE(shownProgress.err.find("\r" + shown + ".wfm 100%"), std::string::npos) << shownProgress.err;
  // The terminal ends lines with CR LF.
  EXPECT_NE(shownProgress.err.find("Morvane: Success.  " + shown + ".wfm converted to " + shown + ".dat\r\n"),
            std::string::npos)
      << shownProgress.err;

  const RunResult converter =
      RunMorvaneIn(dir, {"-t", "mlab", "--progress", "--frames", "2", hostile + ".wfm"}, progress);
  EXPECT_EQ(converter.exitStatus, 1);
  ExpectNoControlBytes(converter.out + converter.err);
  EXPECT_NE(converter.err.find(shown + ".wfm has 1 frame; --frames 2:2 starts past the end of the record"),
            std::string::npos)
      << converter.err;
  EXPECT_NE(converter.err.find(shown + ".wfm was not converted"), std::string::npos) << converter.err;

  const RunResult info = RunMorvaneIn(dir, {"--info", hostile + ".csv"});
  EXPECT_EQ(info.exitStatus, 1);
  EXPECT_EQ(info.err, "Morvane: Fatal Error - " + shown + ".csv is not a waveform file (unknown byte order mark)\n");
}

// Quotes, backslashes and bytes of other encodings are no control characters: such a name prints as
// it always did.
TEST(MessageNames, ANameWithoutControlCharactersPrintsByteForByte) {
  TempDir dir;
  const std::string name = "a\\b\"c \xe9t\xc3\xa9";
  wfmtest::WriteWfm(dir / (name + ".wfm"), ThreePoints());
  const RunResult specified = RunMorvaneIn(dir, {name + ".wfm", "/MLAB", name + ".dat"});
  EXPECT_EQ(specified.out, SuccessLine(name + ".wfm", name + ".dat"));
  const RunResult converter = RunMorvaneIn(dir, {"-t", "txt", name + ".wfm"});
  EXPECT_EQ(converter.err, SuccessLine(name + ".wfm", name + ".txt"));
}

TEST(MessageNames, JsonGivesANameThatIsNotUtf8AsTextAndAsBytes) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "\xff\x85.wfm", ThreePoints());
  const RunResult run = RunMorvaneIn(dir, {"--json", "\xff\x85.wfm"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out.rfind("{\"file\": \"\\ufffd\\ufffd.wfm\", \"file_hex\": \"ff852e77666d\", \"version\": 3", 0), 0u)
      << run.out;
}

// The specified form keeps its lines; the converter form says what failed, on which file, and that
// the input was not converted.
TEST(MessageNames, TheConverterFormNamesTheFileThatFailed) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", ThreePoints());
  const RunResult specified = RunMorvaneIn(dir, {"in.wfm", "/CSV", "/dev/full"});
  EXPECT_EQ(specified.err, "Morvane: Fatal Error - No space left on device\n"
                           "Morvane: Fatal Error - Conversion failed...could not create /dev/full\n");
  const RunResult converter = RunMorvaneIn(dir, {"-t", "csv", "-o", "/dev/full", "in.wfm"});
  EXPECT_EQ(converter.exitStatus, 1);
  EXPECT_EQ(converter.err, "Morvane: Fatal Error - Cannot write /dev/full: No space left on device\n"
                           "Morvane: Fatal Error - in.wfm was not converted\n");
  const RunResult header = RunMorvaneIn(dir, {"-t", "mcad", "--header-file", "/dev/full", "in.wfm"});
  EXPECT_EQ(header.exitStatus, 1);
  EXPECT_EQ(header.err, "Morvane: Fatal Error - Cannot write /dev/full: No space left on device\n"
                        "Morvane: Fatal Error - in.wfm was not converted\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.wfm"});
}

TEST(MessageNames, TheStandardStreamsAreCalledSo) {
  TempDir dir;
  RunOptions piped;
  const std::vector<std::uint8_t> bytes = wfmtest::BuildWfm(ThreePoints());
  piped.standardInput.assign(bytes.begin(), bytes.end());
  const RunResult converted = RunMorvaneIn(dir, {"-t", "mlab", "-"}, piped);
  EXPECT_EQ(converted.exitStatus, 0);
  EXPECT_EQ(converted.err, SuccessLine("standard input", "standard output"));

  piped.standardInput = "not a waveform";
  const RunResult refused = RunMorvaneIn(dir, {"-t", "mlab", "-"}, piped);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err, "Morvane: Fatal Error - standard input is not a waveform file (unknown byte order mark)\n"
                         "Morvane: Fatal Error - standard input was not converted\n");
}

}  // namespace
