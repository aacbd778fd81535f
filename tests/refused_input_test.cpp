// Inputs whose conversion would invent data are refused in both forms and by --info, with one line
// that names the cause: a header the file cuts short, a database in no known storage order, and a
// range of database columns that starts past the last one.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"

using namespace morvane;
using namespace morvane::cli;

using testproc::FileExists;
using testproc::RunMorvaneIn;
using testproc::RunOptions;
using testproc::RunResult;
using testproc::TempDir;
using testproc::WriteFileBytes;
using wfmtest::WfmRecipe;

namespace {

constexpr const char* kFatal = "Morvane: Fatal Error - ";

// Thousands of runs over tiny files: the entry point in a copy of this process.
RunResult RunInProcess(const TempDir& dir, const std::vector<std::string>& arguments) {
  RunOptions options;
  options.entryPoint = RunCommandLine;
  return RunMorvaneIn(dir, arguments, options);
}

// Runs in.wfm through the specified form and expects it to refuse it with `reason`, leaving nothing
// behind.
void ExpectRefused(const TempDir& dir, const std::string& formatSwitch, const std::string& reason) {
  const RunResult specified = RunInProcess(dir, {"in.wfm", formatSwitch, "out.dat"});
  EXPECT_EQ(specified.exitStatus, 1);
  EXPECT_EQ(specified.out, "");
  EXPECT_EQ(specified.err, kFatal + reason + "\n" + kFatal + "Conversion failed...could not create out.dat\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.wfm"});
}

// The same through the converter form and --info as well.
void ExpectRefusedEverywhere(const TempDir& dir, const std::string& formatSwitch, const std::string& format,
                             const std::string& reason) {
  ExpectRefused(dir, formatSwitch, reason);

  const RunResult converter = RunInProcess(dir, {"-t", format, "-o", "out.dat", "in.wfm"});
  EXPECT_EQ(converter.exitStatus, 1);
  EXPECT_EQ(converter.out, "");
  EXPECT_EQ(converter.err, kFatal + reason + "\n" + kFatal + "in.wfm was not converted\n");

  const RunResult info = RunInProcess(dir, {"--info", "in.wfm"});
  EXPECT_EQ(info.exitStatus, 1);
  EXPECT_EQ(info.out, "");
  EXPECT_EQ(info.err, kFatal + reason + "\n");

  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.wfm"});
}

WfmRecipe SmallWaveform(int version) {
  WfmRecipe recipe;
  recipe.version = version;
  recipe.raw = {1, 2, 3, 4};
  return recipe;
}

WfmRecipe SmallDatabase(std::uint32_t storageType) {
  WfmRecipe recipe;
  recipe.database = true;
  recipe.cells = {{0, 1, 2}, {10, 11, 12}, {20, 21, 22}, {30, 31, 32}};
  recipe.storageType = storageType;
  return recipe;
}

// The fields that the end of the file would leave zero describe data the file never held: a cut
// after the byte-order mark and before the end of its version's header is refused, in every
// version and both byte orders (cuts before the mark is whole have no mark to go by).
TEST(RefusedInput, AHeaderCutShortAtAnyByte) {
  TempDir dir;
  for (int version : {1, 2, 3}) {
    for (wfmtest::ByteOrder order : {wfmtest::ByteOrder::little, wfmtest::ByteOrder::big}) {
      WfmRecipe recipe = SmallWaveform(version);
      recipe.byteOrder = order;
      const std::vector<std::uint8_t> whole = wfmtest::BuildWfm(recipe);
      const std::size_t headerEnd = wfmtest::HeaderEnd(version);
      // The verdict is the reader's, the same for every form: every cut of the little-endian file
      // in the specified form (version 3's are those of the damaged-input test of the output's
      // safety), and a cut in each stretch of fields in all three.
      for (std::size_t at = 2; at < headerEnd; ++at) {
        SCOPED_TRACE("version " + std::to_string(version) + ", cut at " + std::to_string(at));
        WriteFileBytes(dir / "in.wfm", std::string(whole.begin(), whole.begin() + static_cast<long>(at)));
        const bool everywhere = at % 29 == 2 || at + 1 == headerEnd;
        if (everywhere) {
          ExpectRefusedEverywhere(dir, "/CSV", "csv", "in.wfm has a truncated header");
        } else if (order == wfmtest::ByteOrder::little && version != 3) {
          ExpectRefused(dir, "/MLAB", "in.wfm has a truncated header");
        }
        if (HasFailure()) return;
      }
      // The whole header with no sample converts, the missing samples said.
      WriteFileBytes(dir / "in.wfm", std::string(whole.begin(), whole.begin() + static_cast<long>(headerEnd)));
      const RunResult headerAlone = RunInProcess(dir, {"in.wfm", "/MLAB", "out.dat"});
      EXPECT_EQ(headerAlone.exitStatus, 0) << headerAlone.err;
      ::unlink((dir / "out.dat").c_str());
    }
  }
}

TEST(RefusedInput, ADatabaseInAnUnknownStorageOrder) {
  TempDir dir;
  for (std::uint32_t storageType : {0u, 3u, 6u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(storageType);
    wfmtest::WriteWfm(dir / "in.wfm", SmallDatabase(storageType));
    ExpectRefusedEverywhere(dir, "/MLAB", "mlab", "in.wfm stores its database cells in an unknown order");
  }
  // Both known orders still convert.
  for (std::uint32_t storageType : {4u, 5u}) {
    wfmtest::WriteWfm(dir / "in.wfm", SmallDatabase(storageType));
    EXPECT_EQ(RunInProcess(dir, {"in.wfm", "/MLAB", "out.dat"}).exitStatus, 0);
    ::unlink((dir / "out.dat").c_str());
  }
}

// The spreadsheet layout would start again at the first column and the math-package one would write
// an empty file; both with status 0 before.
TEST(RefusedInput, ADatabaseRangeThatStartsPastTheLastColumn) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", SmallDatabase(4));
  const std::string reason = "in.wfm has 4 columns; --points 5:5 starts past the end of the record";
  for (const char* formatSwitch : {"/CSV", "/TXT", "/MCAD", "/MLAB"}) {
    SCOPED_TRACE(formatSwitch);
    const RunResult specified = RunInProcess(dir, {"--points", "5", "in.wfm", formatSwitch, "out.dat"});
    EXPECT_EQ(specified.exitStatus, 1);
    EXPECT_EQ(specified.err, kFatal + reason + "\n" + kFatal + "Conversion failed...could not create out.dat\n");
    EXPECT_FALSE(FileExists(dir / "out.dat"));
  }
  const RunResult converter = RunInProcess(dir, {"-t", "mlab", "--points", "5:", "in.wfm"});
  EXPECT_EQ(converter.exitStatus, 1);
  EXPECT_EQ(converter.err, kFatal + std::string("in.wfm has 4 columns; --points 5: starts past the end of the record\n") +
                               kFatal + "in.wfm was not converted\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.wfm"});
  // The last column alone is still within the record.
  EXPECT_EQ(RunInProcess(dir, {"-t", "mlab", "--points", "4", "in.wfm"}).exitStatus, 0);
}

}  // namespace
