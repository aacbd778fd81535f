// The binary formats from the command line: options that only text has are refused before anything
// is opened, a failed conversion leaves a previous output as it was, and the specified form never
// reaches them.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export/export_format.h"
#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"

using namespace morvane::detail;

using testproc::ReadFileBytes;
using testproc::RunMorvaneIn;
using testproc::RunOptions;
using testproc::RunResult;
using testproc::TempDir;
using testproc::WriteFileBytes;
using wfmtest::WfmRecipe;

namespace {

// Outputs are compared with this byte for byte, so even a changed line end would fail the test.
const std::string kPrevious = "previous output, kept unless a run succeeds\r\n";

// The names come from the program's own table, so a binary format added there is covered by these
// tests without a change here.
std::vector<std::string> BinaryFormats() {
  std::vector<std::string> names;
  for (const ExportFormat& format : ExportFormats()) {
    if (!format.IsText()) names.emplace_back(format.name);
  }
  return names;
}

// A sawtooth from -10000 to 9999 that starts again every 20000 points: point 19999 is 9999 and
// point 20000 is -10000. However long the record, the values fit in 16 bits.
WfmRecipe Ramp(int points) {
  WfmRecipe recipe;
  for (int i = 0; i < points; ++i) recipe.raw.push_back(i % 20000 - 10000);
  recipe.sampleInterval = 1e-6;
  return recipe;
}

TEST(BinaryFormats, RefuseTheOptionsOfTextBeforeOpeningAnything) {
  for (const std::string& format : BinaryFormats()) {
    // The first element is the option's name, which the expected message repeats; a second one,
    // where present, is its value.
    for (const std::vector<std::string>& option : std::vector<std::vector<std::string>>{
             {"--nan", "nan"}, {"--line-ends", "lf"}, {"--exact"}, {"--no-header"}, {"--header-file", "h.txt"}}) {
      TempDir dir;
      std::vector<std::string> arguments{"-t", format};
      arguments.insert(arguments.end(), option.begin(), option.end());
      // The input does not exist. A program that opened it before checking the options would
      // complain about the file, so the exact usage error shows that the check comes first.
      arguments.push_back("missing.wfm");
      const RunResult run = RunMorvaneIn(dir, arguments);
      EXPECT_EQ(run.exitStatus, 2) << format << " " << option[0];
      EXPECT_EQ(run.err, "Morvane: Usage error - option " + option[0] + " applies to text formats only, not to " +
                             format + "; see morvane --help\n");
      EXPECT_TRUE(dir.Entries().empty());
    }
  }
}

TEST(BinaryFormats, HaveNoSwitchInTheSpecifiedForm) {
  for (const std::string& format : BinaryFormats()) {
    TempDir dir;
    wfmtest::WriteWfm(dir / "in.wfm", Ramp(10));
    // Tries the format's name as the table spells it and the two upper-case switches. This form of
    // the command line answers a wrong switch with status 1, where the option form above gives 2.
    for (const std::string& formatSwitch : std::vector<std::string>{"/" + format, "/NPY", "/MAT"}) {
      const RunResult run = RunMorvaneIn(dir, {"in.wfm", formatSwitch});
      EXPECT_EQ(run.exitStatus, 1) << formatSwitch;
      EXPECT_EQ(run.err, "\nUsage: Morvane [ /? | InputFile [ /TXT | /CSV | /MCAD | /MLAB ] [OutputFile] ]\n");
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.wfm"});
  }
}

// One way for a conversion to fail. A fileSizeLimit of -1 marks a case that sets no limit, and
// reason is a piece of the error text that must appear, so that a failure from another cause does
// not pass.
struct FailedCase {
  std::string name;
  std::vector<std::string> options;
  long fileSizeLimit = -1;
  bool readErrorInHeader = false;
  std::string reason;  // in the failure's lines
};

class BinaryFormatFailure : public ::testing::TestWithParam<FailedCase> {};

TEST_P(BinaryFormatFailure, KeepsThePreviousOutputAndLeavesNothingElse) {
  const FailedCase& c = GetParam();
  for (const std::string& format : BinaryFormats()) {
    TempDir dir;
    // The record is long enough for the output to outgrow the 4096 bytes allowed in the DiskFull
    // case, and its length is the one quoted in the message of RangeBeyondTheRecord.
    wfmtest::WriteWfm(dir / "in.wfm", Ramp(200000));
    const std::string output = "out." + format;
    WriteFileBytes(dir / output, kPrevious);
    RunOptions options;
    options.fileSizeLimitBytes = c.fileSizeLimit;
    if (c.readErrorInHeader) {
      // LD_PRELOAD puts the shim ahead of the other libraries, and its variables name the input
      // file and an offset within the header. AddressSanitizer refuses to start when its runtime
      // is not loaded first, hence the option that turns this check off.
      options.environment = {{"LD_PRELOAD", FAULT_SHIM},
                             {"FAULT_SHIM_READ_FILE", dir / "in.wfm"},
                             {"FAULT_SHIM_READ_OFFSET", "100"},
                             {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    }
    std::vector<std::string> arguments{"-t", format, "-o", output};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back("in.wfm");
    const RunResult run = RunMorvaneIn(dir, arguments, options);
    EXPECT_EQ(run.exitStatus, 1) << format;
    EXPECT_TRUE(run.err.starts_with("Morvane: Fatal Error - ")) << format << ": " << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << format << ": " << run.err;
    EXPECT_EQ(ReadFileBytes(dir / output), kPrevious) << format;
    // The listing must match exactly, so a temporary file left behind by the failed run would be
    // noticed.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wfm", output})) << format;
  }
}

// The last argument names each instance after its case, which is why the names are single words:
// GoogleTest does not accept spaces in them.
INSTANTIATE_TEST_SUITE_P(
    BinaryFormats, BinaryFormatFailure,
    ::testing::Values(FailedCase{"DiskFull", {}, 4 * 1024, false, "File too large"},
                      FailedCase{"RangeBeyondTheRecord", {"--points", "300000:"}, -1, false,
                                 "in.wfm has 200000 points; --points 300000: starts past the end of the record"},
                      FailedCase{"ReadErrorInTheHeader", {}, -1, true, "Cannot read the header of in.wfm"}),
    [](const ::testing::TestParamInfo<FailedCase>& info) { return info.param.name; });

// The scratch files are sent to a folder that does not exist, while the input is readable and the
// output folder writable, so the missing folder is the one thing that can stop the run.
TEST(BinaryFormats, AMatFileWithoutRoomForItsScratchFilesFailsAndKeepsThePreviousOutput) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", Ramp(1000));
  WriteFileBytes(dir / "out.mat", kPrevious);
  RunOptions options;
  options.environment = {{"TMPDIR", dir / "missing"}};
  const RunResult run = RunMorvaneIn(dir, {"-t", "mat", "-o", "out.mat", "in.wfm"}, options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileBytes(dir / "out.mat"), kPrevious);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wfm", "out.mat"}));
}

}  // namespace
