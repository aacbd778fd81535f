// The command line as a user meets it: the built program run with each argument form.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/case_names.h"
#include "tests/support/process_helpers.h"


using testproc::RunMorvaneIn;
using testproc::TempDir;

namespace {

// Compared as a whole with everything on the error stream, so the leading blank line and the
// single closing line end are part of the expected text.
const std::string kUsage = "\nUsage: Morvane [ /? | InputFile [ /TXT | /CSV | /MCAD | /MLAB ] [OutputFile] ]\n";

struct UsageCase {
  std::vector<std::string> arguments;
  int exitStatus;
};

class UsageText : public ::testing::TestWithParam<UsageCase> {};

// The directory starts empty and no x.wfm exists. An accepted command line would therefore fail
// with a "Cannot open" line, and getting the usage text shows that the arguments were refused by
// their form.
TEST_P(UsageText, GoesToTheErrorStreamAndNothingIsOpened) {
  TempDir dir;
  testproc::RunResult run = RunMorvaneIn(dir, GetParam().arguments);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, kUsage);
  EXPECT_EQ(run.exitStatus, GetParam().exitStatus);
  EXPECT_TRUE(dir.Entries().empty());
}

// Switches must match whole and in upper case, in second place: "/csv", "/CS" and "/CSVX" are
// refused, and so is a switch after the output name. Asking for help with "/?" is the one form
// here that ends with status 0.
INSTANTIATE_TEST_SUITE_P(
    ArgumentForms, UsageText,
    ::testing::Values(UsageCase{{}, 1}, UsageCase{{"/?"}, 0}, UsageCase{{"x.wfm"}, 1}, UsageCase{{"/?x"}, 1},
                      UsageCase{{" /?"}, 1}, UsageCase{{"x.wfm", "/csv"}, 1}, UsageCase{{"x.wfm", "/CSVX"}, 1},
                      UsageCase{{"x.wfm", "/CS"}, 1}, UsageCase{{"x.wfm", "out.csv", "/CSV"}, 1},
                      UsageCase{{"x.wfm", "/CSV", "out.csv", "extra"}, 1}),
    [](const ::testing::TestParamInfo<UsageCase>& info) {
      return testnames::CaseName(info.index, info.param.arguments);
    });

struct DerivedNameCase {
  std::string input;
  std::string formatSwitch;
  std::string derived;
};

class DerivedName : public ::testing::TestWithParam<DerivedNameCase> {};

TEST_P(DerivedName, IsAnnouncedAndUsed) {
  TempDir dir;
  const DerivedNameCase& c = GetParam();
  testproc::RunResult run = RunMorvaneIn(dir, {c.input, c.formatSwitch});
  // The input does not exist, so the run ends at opening it, after the two name lines.
  EXPECT_EQ(run.out, "Morvane: No output file name specified\nMorvane: Using " + c.derived + " for output filename...\n");
  EXPECT_EQ(run.err, "Morvane: Fatal Error - Cannot open " + c.input + " for reading...\n");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(dir.Entries().empty());
}

// The three characters after the last dot of the file name are replaced and the rest is kept:
// "data.wfmx" gives "data.csvx". Without a dot the extension is appended bare, as in "wavetxt",
// and dots in directory names do not count.
INSTANTIATE_TEST_SUITE_P(
    Rules, DerivedName,
    ::testing::Values(DerivedNameCase{"x.wfm", "/CSV", "x.csv"}, DerivedNameCase{"x.wfm", "/TXT", "x.txt"},
                      DerivedNameCase{"x.wfm", "/MCAD", "x.dat"}, DerivedNameCase{"x.wfm", "/MLAB", "x.dat"},
                      DerivedNameCase{"data.wfmx", "/CSV", "data.csvx"}, DerivedNameCase{"data.w", "/CSV", "data.csv"},
                      DerivedNameCase{"data.", "/CSV", "data.csv"}, DerivedNameCase{"wave", "/TXT", "wavetxt"},
                      DerivedNameCase{"run.2/wave", "/CSV", "run.2/wavecsv"},
                      DerivedNameCase{"run 2024.05.01/CH1", "/CSV", "run 2024.05.01/CH1csv"},
                      DerivedNameCase{"run.2/wave.wfm", "/TXT", "run.2/wave.txt"},
                      DerivedNameCase{"run.2/.wfm", "/MCAD", "run.2/.dat"},
                      DerivedNameCase{"a.b.wfm", "/MLAB", "a.b.dat"}),
    [](const ::testing::TestParamInfo<DerivedNameCase>& info) {
      return testnames::CaseName(info.index, {info.param.input, info.param.formatSwitch});
    });

TEST(SameName, IsRefusedBeforeAnythingIsOpened) {
  TempDir dir;
  const std::string line = "Morvane: Fatal Error - Specified .wfm file name cannot be same as outputted file\n";

  // With "/CSV" the name derived from x.csv is x.csv itself. The name is announced first and
  // refused afterwards, and since x.csv does not exist, the refusal must come before the attempt
  // to open it.
  testproc::RunResult derived = RunMorvaneIn(dir, {"x.csv", "/CSV"});
  EXPECT_EQ(derived.out, "Morvane: No output file name specified\nMorvane: Using x.csv for output filename...\n");
  EXPECT_EQ(derived.err, line);
  EXPECT_EQ(derived.exitStatus, 1);

  // A name given by the user is held to the same rule, but without the two announcement lines.
  testproc::RunResult given = RunMorvaneIn(dir, {"x.wfm", "/TXT", "x.wfm"});
  EXPECT_EQ(given.out, "");
  EXPECT_EQ(given.err, line);
  EXPECT_EQ(given.exitStatus, 1);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(LongNames, AreHeldWhole) {
  TempDir dir;
  // The name has 404 characters; a fixed buffer that cut it would show in the derived name or in
  // the error line.
  const std::string input = std::string(400, 'n') + ".wfm";
  testproc::RunResult run = RunMorvaneIn(dir, {input, "/CSV"});
  EXPECT_EQ(run.out, "Morvane: No output file name specified\nMorvane: Using " + std::string(400, 'n') +
                         ".csv for output filename...\n");
  EXPECT_EQ(run.err, "Morvane: Fatal Error - Cannot open " + input + " for reading...\n");
  EXPECT_EQ(run.exitStatus, 1);
}

}  // namespace
