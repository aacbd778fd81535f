// The run survives the machine as well as the file: threads that cannot start, signals ignored by
// the caller, and console streams or outputs that are broken pipes.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"


using testproc::ReadFileBytes;
using testproc::RunMorvaneIn;
using testproc::RunOptions;
using testproc::RunResult;
using testproc::TempDir;
using wfmtest::WfmRecipe;

namespace {

// Long enough for many blocks, so that every formatting thread gets work; 16-bit samples also make
// the text table, which is built on threads of its own.
void WriteManyBlocks(const std::string& path, std::int32_t encoding) {
  WfmRecipe recipe;
  recipe.sampleFormat = encoding;
  recipe.scale = 0.001;
  wfmtest::WriteLargeWfm(path, recipe, 300'000,
                         [](std::uint32_t, std::uint32_t point) { return static_cast<double>(point % 4001) - 2000; });
}

// Lets `dir` be used by an unprivileged run.
void OpenToEveryone(const TempDir& dir) { ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0); }

struct ThreadLimitCase {
  std::string name;
  std::string formatSwitch;
  std::int32_t encoding;
};

class ThreadLimit : public ::testing::TestWithParam<ThreadLimitCase> {};

// Threads that cannot start leave the work to those that did, down to the calling thread: the same
// bytes as one thread, no crash, no stray file.
TEST_P(ThreadLimit, GivesTheBytesOfAOneThreadRun) {
  const ThreadLimitCase& c = GetParam();
  TempDir dir;
  OpenToEveryone(dir);
  WriteManyBlocks(dir / "in.wfm", c.encoding);
  RunOptions one;
  one.environment = {{"MORVANE_THREADS", "1"}};
  ASSERT_EQ(RunMorvaneIn(dir, {"in.wfm", c.formatSwitch, "one.txt"}, one).exitStatus, 0);
  const std::string expected = ReadFileBytes(dir / "one.txt");

  int uid = -1, gid = -1;
  RunOptions processes;
  processes.environment = {{"MORVANE_THREADS", "8"}};
  // The limit on processes binds only a user without privileges.
  if (testproc::UnprivilegedUser(uid, gid)) {
    processes.runAsUid = uid;
    processes.runAsGid = gid;
  } else if (::geteuid() == 0) {
    GTEST_SKIP() << "no unprivileged user to run under a process limit";
  }
  processes.limits = {{RLIMIT_NPROC, 1}};
#if defined(__SANITIZE_ADDRESS__)
  // The leak check at exit needs a thread of its own.
  processes.environment.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
#endif
  RunResult underProcessLimit = RunMorvaneIn(dir, {"in.wfm", c.formatSwitch, "nproc.txt"}, processes);
  EXPECT_EQ(underProcessLimit.err, "");
  EXPECT_EQ(underProcessLimit.exitStatus, 0);
  EXPECT_TRUE(ReadFileBytes(dir / "nproc.txt") == expected) << "different bytes under a process limit";

#if defined(__SANITIZE_ADDRESS__)
  std::printf("note: no address-space limit under the address sanitizer, which reserves more than any allows\n");
#else
  // Each thread's stack is as large as the stack limit: none fits the address space left.
  RunOptions addressSpace;
  addressSpace.environment = {{"MORVANE_THREADS", "8"}};
  addressSpace.limits = {{RLIMIT_STACK, 1L << 30}, {RLIMIT_AS, 768L << 20}};
  RunResult underAddressLimit = RunMorvaneIn(dir, {"in.wfm", c.formatSwitch, "as.txt"}, addressSpace);
  EXPECT_EQ(underAddressLimit.err, "");
  EXPECT_EQ(underAddressLimit.exitStatus, 0);
  EXPECT_TRUE(ReadFileBytes(dir / "as.txt") == expected) << "different bytes under an address-space limit";
#endif
  std::vector<std::string> entries = dir.Entries();
  EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [](const std::string& name) { return name[0] == '.'; }));
}

INSTANTIATE_TEST_SUITE_P(RunEnvironment, ThreadLimit,
                         ::testing::Values(ThreadLimitCase{"SpreadsheetInt16", "/CSV", wfmtest::kInt16},
                                           ThreadLimitCase{"MathFloat64", "/MLAB", wfmtest::kFloat64}),
                         [](const ::testing::TestParamInfo<ThreadLimitCase>& info) { return info.param.name; });

// An address-space limit is no failure: the default threads fit a `ulimit -v 800000`, and under a
// limit that the threads asked for cannot all fit, the run goes on with fewer: the bytes of a run
// without a limit.
TEST(RunEnvironment, AnAddressSpaceLimitGivesTheBytesOfAnUnlimitedRun) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no address-space limit under the address sanitizer, which reserves more than any allows";
#endif
  TempDir dir;
  WfmRecipe recipe;
  wfmtest::WriteLargeWfm(dir / "in.wfm", recipe, 2'000'000,
                         [](std::uint32_t, std::uint32_t point) { return static_cast<double>(point * 7 % 30011) - 15000; });
  struct Case {
    std::string name;
    long kilobytes;
    std::string threads;  // empty: the default
  };
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"in.wfm", "/CSV", "out.txt"}, std::vector<std::string>{"-t", "mlab", "-o", "out.txt", "in.wfm"}}) {
    ASSERT_EQ(RunMorvaneIn(dir, arguments).exitStatus, 0);
    const std::string expected = ReadFileBytes(dir / "out.txt");
    for (const Case& c : {Case{"the default threads", 800'000, ""}, Case{"64 threads", 160'000, "64"}}) {
      SCOPED_TRACE(arguments[1] + ", " + c.name);
      RunOptions options;
      options.limits = {{RLIMIT_AS, c.kilobytes * 1024}};
      if (!c.threads.empty()) options.environment = {{"MORVANE_THREADS", c.threads}};
      RunResult run = RunMorvaneIn(dir, arguments, options);
      EXPECT_EQ(run.exitStatus, 0) << run.err;
      EXPECT_EQ(run.err.find("Fatal"), std::string::npos) << run.err;
      EXPECT_TRUE(ReadFileBytes(dir / "out.txt") == expected) << "different bytes under the limit";
    }
  }
}

TEST(RunEnvironment, AnyThreadSettingGivesTheSameBytes) {
  TempDir dir;
  WriteManyBlocks(dir / "in.wfm", wfmtest::kInt16);
  RunOptions one;
  one.environment = {{"MORVANE_THREADS", "1"}};
  ASSERT_EQ(RunMorvaneIn(dir, {"in.wfm", "/TXT", "one.txt"}, one).exitStatus, 0);
  const std::string expected = ReadFileBytes(dir / "one.txt");
  for (const char* setting : {"3", "64", "0", "-2", "65", "4x", "", "lots", "99999999999999999999"}) {
    SCOPED_TRACE(std::string("MORVANE_THREADS=") + setting);
    RunOptions options;
    options.environment = {{"MORVANE_THREADS", setting}};
    RunResult run = RunMorvaneIn(dir, {"in.wfm", "/TXT", "out.txt"}, options);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(ReadFileBytes(dir / "out.txt") == expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Signals ignored at start: nohup, or a background job of a script.

class IgnoredAtStart : public ::testing::TestWithParam<int> {};

TEST_P(IgnoredAtStart, SignalSentDuringALongRunChangesNothing) {
  const int signalNumber = GetParam();
  TempDir dir;
  WfmRecipe recipe;
  recipe.sampleFormat = wfmtest::kInt8;
  constexpr std::uint32_t kPoints = 5'000'000;
  wfmtest::WriteLargeWfm(dir / "long.wfm", recipe, kPoints,
                         [](std::uint32_t, std::uint32_t point) { return static_cast<double>(point % 200) - 100; });
  RunOptions options;
  options.ignoredSignals = {signalNumber};
  options.sendSignalAfterMs = 100;
  options.signal = signalNumber;
  RunResult run = RunMorvaneIn(dir, {"long.wfm", "/MLAB", "long.dat"}, options);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "Morvane: Success.  long.wfm converted to long.dat\n");
  const std::string text = ReadFileBytes(dir / "long.dat");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kPoints);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"long.dat", "long.wfm"}));
}

INSTANTIATE_TEST_SUITE_P(RunEnvironment, IgnoredAtStart, ::testing::Values(SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGHUP ? "SIGHUP" : "SIGINT");
                         });

// ---------------------------------------------------------------------------------------------
// Broken pipes: a console line that cannot be written changes nothing; an output that cannot be
// written fails the run.

TEST(RunEnvironment, BrokenErrorStreamWithAFailingOutputEndsWithStatusOneAndNoStrayFile) {
  TempDir dir;
  WriteManyBlocks(dir / "in.wfm", wfmtest::kFloat64);
  RunOptions options;
  options.brokenError = true;
  options.fileSizeLimitBytes = 100 * 1024;
  RunResult run = RunMorvaneIn(dir, {"in.wfm", "/CSV", "out.csv"}, options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.wfm"});
}

// In the converter form, and for the answers of --info and --help, a reader that has gone ends the
// run as it ends cat: at once, with nothing said, and the status of SIGPIPE, so that
// "set -o pipefail" sees the same.
TEST(RunEnvironment, ABrokenOutputPipeEndsTheConverterFormAsSigpipe) {
  TempDir dir;
  WriteManyBlocks(dir / "in.wfm", wfmtest::kInt16);
  RunOptions options;
  options.brokenOutput = true;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-t", "csv", "-o", "-", "in.wfm"},
        std::vector<std::string>{"-q", "-t", "mlab", "-o", "-", "--progress", "in.wfm"},
        std::vector<std::string>{"--info", "--json", "in.wfm"}, std::vector<std::string>{"--help"}}) {
    SCOPED_TRACE(arguments.front());
    RunResult run = RunMorvaneIn(dir, arguments, options);
    EXPECT_EQ(run.endingSignal, SIGPIPE);
    EXPECT_EQ(run.exitStatus, 128 + SIGPIPE);
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.wfm"});
  // A full output is still a failure that is said.
  RunResult full = RunMorvaneIn(dir, {"-t", "csv", "-o", "/dev/full", "in.wfm"});
  EXPECT_EQ(full.exitStatus, 1);
  EXPECT_FALSE(full.err.empty());
}

TEST(RunEnvironment, BrokenOutputPipeIsAWriteFailure) {
  TempDir dir;
  WriteManyBlocks(dir / "in.wfm", wfmtest::kInt16);
  RunOptions options;
  options.brokenOutput = true;
  RunResult run = RunMorvaneIn(dir, {"in.wfm", "/CSV", "/dev/stdout"}, options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err,
            "Morvane: Fatal Error - Broken pipe\n"
            "Morvane: Fatal Error - Conversion failed...could not create /dev/stdout\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.wfm"});
}

TEST(RunEnvironment, ConsoleLinesThatCannotBeWrittenChangeNothing) {
  TempDir dir;
  WriteManyBlocks(dir / "in.wfm", wfmtest::kInt16);
  ASSERT_EQ(RunMorvaneIn(dir, {"in.wfm", "/CSV", "reference.csv"}).exitStatus, 0);
  RunOptions options;
  options.brokenOutput = true;
  options.brokenError = true;
  // The derived name is announced on the broken standard output, the success line too.
  RunResult run = RunMorvaneIn(dir, {"in.wfm", "/CSV"}, options);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(ReadFileBytes(dir / "in.csv") == ReadFileBytes(dir / "reference.csv"));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.csv", "in.wfm", "reference.csv"}));
}

}  // namespace
