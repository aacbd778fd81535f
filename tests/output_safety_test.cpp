// A run never loses a file and survives any input: failed runs leave a previous output byte for
// byte, interrupted runs clean up after themselves, the input is never overwritten, devices and
// links are written where they point, and no cut or corrupted file crashes the program.
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "tests/support/expected_layouts.h"
#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"

using namespace morvane;
using namespace morvane::cli;

using testproc::Child;
using testproc::ReadFileBytes;
using testproc::RunMorvaneIn;
using testproc::RunOptions;
using testproc::RunResult;
using testproc::TempDir;
using testproc::WriteFileBytes;
using testtext::SuccessLine;
using wfmtest::WfmRecipe;

namespace {

const std::string kPrevious = "previous output, kept unless a run succeeds\r\n";

std::string FailedLine(const std::string& output) {
  return "Morvane: Fatal Error - Conversion failed...could not create " + output + "\n";
}

RunOptions In(const TempDir& dir) {
  RunOptions options;
  options.workingDirectory = dir.Path();
  return options;
}

// The standard output appended to `path`, as a shell's ">> path" gives it.
RunOptions AppendingTo(const std::string& path) {
  RunOptions options;
  options.standardOutputFile = path;
  options.appendToStandardOutputFile = true;
  return options;
}

std::string AsText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Names of the temporary files a run writes before it puts its output in place.
std::vector<std::string> TemporaryFiles(const TempDir& dir) {
  std::vector<std::string> found;
  for (const std::string& name : dir.Entries()) {
    if (name.rfind(".morvane-", 0) == 0) found.push_back(name);
  }
  return found;
}

// Three int16 points with a known "/CSV" text.
WfmRecipe ThreePoints() {
  WfmRecipe recipe;
  recipe.raw = {1, -2, 3};
  recipe.sampleInterval = 0.5;
  recipe.label = "T";
  return recipe;
}

const std::string kThreePointsCsv = testtext::CrLfLines({
    R"("Record Length",3,"Points",           0,           1)",
    R"("Sample Interval",         0.5,s,         0.5,          -2)",
    R"("Trigger Point",0,"Samples",           1,           3)",
    R"("Trigger Time",           0,s,)",
    R"("T",,,)",
    R"("Horizontial Offset",           0,s,)",
    R"(,,,)",
});

WfmRecipe Ramp(std::uint32_t points) {
  WfmRecipe recipe;
  for (std::uint32_t i = 0; i < points; ++i) recipe.raw.push_back(static_cast<double>(i % 1000));
  return recipe;
}

WfmRecipe Database(std::uint32_t columns, std::uint32_t rows) {
  WfmRecipe recipe;
  recipe.database = true;
  recipe.cells.assign(columns, std::vector<std::int64_t>(rows, 0));
  for (std::uint32_t c = 0; c < columns; ++c)
    for (std::uint32_t r = 0; r < rows; ++r) recipe.cells[c][r] = 1000003 * c + r;
  return recipe;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// A finished conversion of a large input is hundreds of megabytes: compare without printing it.
void ExpectStillThePrevious(const std::string& path) {
  const std::string now = ReadFileBytes(path);
  EXPECT_TRUE(now == kPrevious) << path << " now holds " << now.size() << " bytes beginning "
                                << now.substr(0, 200);
}

// ---------------------------------------------------------------------------------------------
// A failed run keeps the previous output; a successful one replaces it.

struct FailedRunCase {
  std::string name;
  std::function<void(const std::string& inputPath)> writeInput;
  std::string formatSwitch;
  long fileSizeLimit;
  std::string firstErrorLine;
};

class OutputSafetyFailedRun : public ::testing::TestWithParam<FailedRunCase> {};

TEST_P(OutputSafetyFailedRun, KeepsThePreviousOutputByteForByte) {
  const FailedRunCase& c = GetParam();
  TempDir dir;
  c.writeInput(dir / "in.wfm");
  const std::string input = ReadFileBytes(dir / "in.wfm");
  WriteFileBytes(dir / "out.txt", kPrevious);
  ASSERT_EQ(::chmod((dir / "out.txt").c_str(), 0604), 0);

  RunOptions options;
  options.fileSizeLimitBytes = c.fileSizeLimit;
  RunResult run = RunMorvaneIn(dir, {"in.wfm", c.formatSwitch, "out.txt"}, options);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, c.firstErrorLine + FailedLine("out.txt"));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(ReadFileBytes(dir / "out.txt"), kPrevious);
  EXPECT_EQ(ModeOf(dir / "out.txt"), 0604u);
  EXPECT_EQ(ReadFileBytes(dir / "in.wfm"), input);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wfm", "out.txt"}));
}

std::function<void(const std::string&)> Writes(WfmRecipe recipe) {
  return [recipe](const std::string& path) { wfmtest::WriteWfm(path, recipe); };
}

WfmRecipe WithMark(WfmRecipe recipe, std::uint16_t mark) {
  recipe.byteOrderMark = mark;
  return recipe;
}

WfmRecipe WithEncoding(WfmRecipe recipe, std::int32_t code) {
  recipe.sampleFormat = code;
  return recipe;
}

const std::string kTooLarge = "Morvane: Fatal Error - File too large\n";

INSTANTIATE_TEST_SUITE_P(
    OutputSafety, OutputSafetyFailedRun,
    ::testing::Values(
        FailedRunCase{"BadHeader", Writes(WithMark(ThreePoints(), 0xABCD)), "/CSV", -1,
                      "Morvane: Fatal Error - in.wfm is not a waveform file (unknown byte order mark)\n"},
        FailedRunCase{"UnconvertibleData", Writes(WithEncoding(ThreePoints(), 3)), "/MLAB", -1,
                      "Morvane: Fatal Error - in.wfm stores its samples in an encoding that cannot be converted "
                      "(code 3)\n"},
        // Far more text than the limit: the failure shows while the text is being written.
        FailedRunCase{"WriteFailsForSpreadsheetWaveform", Writes(Ramp(100000)), "/CSV", 4096, kTooLarge},
        FailedRunCase{"WriteFailsForMathWaveform", Writes(Ramp(100000)), "/MCAD", 4096, kTooLarge},
        FailedRunCase{"WriteFailsForSpreadsheetDatabase", Writes(Database(300, 300)), "/TXT", 4096, kTooLarge},
        FailedRunCase{"WriteFailsForMathDatabase", Writes(Database(300, 300)), "/MLAB", 4096, kTooLarge},
        // A little text over a tiny limit: it is all still buffered, so the failure shows only when
        // the output is flushed and closed.
        FailedRunCase{"FinalFlushFails", Writes(ThreePoints()), "/CSV", 64, kTooLarge}),
    [](const ::testing::TestParamInfo<FailedRunCase>& info) { return info.param.name; });

TEST(OutputSafety, SuccessfulRunReplacesThePreviousOutputWithAFreshFileThatKeepsItsMode) {
  for (mode_t mask : {mode_t{027}, mode_t{002}}) {
    SCOPED_TRACE(mask);
    TempDir dir;
    wfmtest::WriteWfm(dir / "in.wfm", ThreePoints());
    // Longer than the new text, and with a mode that the plain create would not give.
    WriteFileBytes(dir / "out.csv", kPrevious + std::string(5000, 'x'));
    ASSERT_EQ(::chmod((dir / "out.csv").c_str(), 0604), 0);
    struct stat before {};
    ASSERT_EQ(::stat((dir / "out.csv").c_str(), &before), 0);

    const mode_t saved = ::umask(mask);
    RunResult run = RunMorvaneIn(dir, {"in.wfm", "/CSV", "out.csv"});
    ::umask(saved);
    EXPECT_EQ(run.out, SuccessLine("in.wfm", "out.csv"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(ReadFileBytes(dir / "out.csv"), kThreePointsCsv);
    EXPECT_EQ(ModeOf(dir / "out.csv"), 0604u);
    struct stat after {};
    ASSERT_EQ(::stat((dir / "out.csv").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "a single-link file is replaced, not rewritten";

    // A name that did not exist gets the mode of a plain create.
    ::umask(mask);
    RunResult fresh = RunMorvaneIn(dir, {"in.wfm", "/MCAD", "new.dat"});
    ::umask(saved);
    EXPECT_EQ(fresh.exitStatus, 0);
    EXPECT_EQ(ModeOf(dir / "new.dat"), 0666u & ~mask);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wfm", "new.dat", "out.csv"}));
  }
}

// ---------------------------------------------------------------------------------------------
// Interrupted runs.

// Long conversions whose speed comes from what they must do, not from how fast the formatting is:
// a long waveform record makes gigabytes of text; a database stored column by column but written
// row by row makes a jump in the input for every cell.
enum class LongRun { waveform, database };

void WriteLongRun(const std::string& path, LongRun kind) {
  WfmRecipe recipe;
  if (kind == LongRun::waveform) {
    recipe.sampleFormat = wfmtest::kInt8;
    wfmtest::WriteLargeWfm(path, recipe, 40'000'000,
                           [](std::uint32_t, std::uint32_t point) { return static_cast<double>(point % 200) - 100; });
  } else {
    recipe.storageType = 5;
    wfmtest::WriteLargeDatabase(path, recipe, 3000, 3000,
                                [](std::uint32_t column, std::uint32_t row) { return (column * 31 + row) % 977; });
  }
}

// Whether the run has written text to a temporary file in `dir`: an unnamed one among its open
// files, or a named one where the file system has no unnamed files.
bool TemporaryFileHasText(const TempDir& dir, pid_t run) {
  const std::string descriptors = "/proc/" + std::to_string(run) + "/fd";
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(descriptors, ignored)) {
    char target[PATH_MAX];
    ssize_t length = ::readlink(entry.path().c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    const std::string name(target, static_cast<std::size_t>(length));
    const bool unnamed = name.find("(deleted)") != std::string::npos;
    const bool named = name.find("/.morvane-") != std::string::npos;
    const bool temporary = name.rfind(dir.Path() + "/", 0) == 0 && (unnamed || named);
    struct stat info {};
    if (temporary && ::stat(entry.path().c_str(), &info) == 0 && info.st_size > 0) return true;
  }
  return false;
}

using InterruptCase = std::tuple<int, LongRun>;

class OutputSafetyInterrupt : public ::testing::TestWithParam<InterruptCase> {};

// The signal is sent as soon as text has reached the temporary file, so the conversion is under way
// and there is something to clean up.
TEST_P(OutputSafetyInterrupt, RemovesTheTemporaryFileAndKeepsThePreviousOutput) {
  const auto [signalNumber, kind] = GetParam();
  TempDir dir;
  WriteLongRun(dir / "long.wfm", kind);
  WriteFileBytes(dir / "long.csv", kPrevious);

  Child child({"long.wfm", "/CSV", "long.csv"}, In(dir));
  bool sawText = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(sawText = TemporaryFileHasText(dir, child.Id())) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child.Id(), signalNumber);
  const RunResult run = child.Finish();

  EXPECT_TRUE(sawText);
  ASSERT_NE(run.endingSignal, 0) << "the run was not ended by the signal; exit status " << run.exitStatus;
  EXPECT_EQ(run.endingSignal, signalNumber);
  ExpectStillThePrevious(dir / "long.csv");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"long.csv", "long.wfm"}));
}

std::string InterruptCaseName(const ::testing::TestParamInfo<InterruptCase>& info) {
  const auto [signalNumber, kind] = info.param;
  const char* name = signalNumber == SIGINT    ? "SIGINT"
                     : signalNumber == SIGTERM ? "SIGTERM"
                     : signalNumber == SIGHUP  ? "SIGHUP"
                                               : "SIGKILL";
  return std::string(name) + (kind == LongRun::waveform ? "Waveform" : "Database");
}

INSTANTIATE_TEST_SUITE_P(OutputSafety, OutputSafetyInterrupt,
                         // A run killed outright cannot clean up: its temporary file has no name to
                         // leave behind.
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGKILL),
                                            ::testing::Values(LongRun::waveform, LongRun::database)),
                         InterruptCaseName);

// Where the file system has no unnamed files, the temporary file has a name from the start: it
// still takes the replaced file's mode, or a plain create's for a new name, and an interrupted
// run still removes it.
TEST(OutputSafety, WithoutUnnamedFilesANamedTemporaryFileServesAndIsRemovedWhenInterrupted) {
  TempDir dir;
  WriteLongRun(dir / "long.wfm", LongRun::waveform);
  wfmtest::WriteWfm(dir / "in.wfm", ThreePoints());
  WriteFileBytes(dir / "out.csv", kPrevious);
  ASSERT_EQ(::chmod((dir / "out.csv").c_str(), 0640), 0);
  RunOptions options = In(dir);
  options.environment = {{"LD_PRELOAD", FAULT_SHIM},
                         {"FAULT_SHIM_NO_UNNAMED_FILES", "1"},
                         {"ASAN_OPTIONS", "verify_asan_link_order=0"}};

  const mode_t saved = ::umask(022);
  const RunResult replaced = RunMorvane({"in.wfm", "/CSV", "out.csv"}, options);
  const RunResult created = RunMorvane({"in.wfm", "/CSV", "new.csv"}, options);
  ::umask(saved);
  EXPECT_EQ(replaced.exitStatus, 0);
  EXPECT_EQ(ReadFileBytes(dir / "out.csv"), kThreePointsCsv);
  EXPECT_EQ(ModeOf(dir / "out.csv"), 0640u);
  EXPECT_EQ(created.exitStatus, 0);
  EXPECT_EQ(ModeOf(dir / "new.csv"), 0644u);

  WriteFileBytes(dir / "long.csv", kPrevious);
  Child child({"long.wfm", "/CSV", "long.csv"}, options);
  bool sawText = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(sawText = TemporaryFileHasText(dir, child.Id())) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::vector<std::string> during = dir.Entries();
  EXPECT_TRUE(std::any_of(during.begin(), during.end(),
                          [](const std::string& name) { return name.rfind(".morvane-", 0) == 0; }))
      << "no named temporary file";
  ::kill(child.Id(), SIGTERM);
  const RunResult run = child.Finish();
  EXPECT_TRUE(sawText);
  EXPECT_EQ(run.endingSignal, SIGTERM);
  ExpectStillThePrevious(dir / "long.csv");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wfm", "long.csv", "long.wfm", "new.csv", "out.csv"}));
}

// The signal lands as the temporary file gets a name (as it is made where the file system has no
// unnamed files, or at the commit before the rename): a signal between naming the file and arming
// its removal would leave ".morvane-XXXXXX" behind. Sharing one processor with the run lets this
// test, woken by the creation, act before the run goes on; the moment is still narrow, so many runs
// are made. A signal that comes after the rename finds the conversion complete.
TEST(OutputSafety, InterruptAsTheTemporaryFileIsNamedLeavesNothingBehind) {
  TempDir dir;
  WfmRecipe recipe;
  recipe.sampleFormat = wfmtest::kInt8;
  wfmtest::WriteLargeWfm(dir / "big.wfm", recipe, 200'000, [](std::uint32_t, std::uint32_t) { return 3.0; });
  ASSERT_EQ(RunMorvaneIn(dir, {"big.wfm", "/CSV", "complete.csv"}).exitStatus, 0);
  const std::string complete = ReadFileBytes(dir / "complete.csv");
  ::unlink((dir / "complete.csv").c_str());
  WriteFileBytes(dir / "big.csv", kPrevious);

  struct OneProcessor {
    cpu_set_t before;
    OneProcessor() {
      ::sched_getaffinity(0, sizeof before, &before);
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(::sched_getcpu(), &one);
      ::sched_setaffinity(0, sizeof one, &one);
    }
    ~OneProcessor() { ::sched_setaffinity(0, sizeof before, &before); }
  } oneProcessor;
  int leftBehind = 0, tries = 30;
  for (int attempt = 0; attempt < tries; ++attempt) {
    int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.Path().c_str(), IN_CREATE), 0);
    Child child({"big.wfm", "/CSV", "big.csv"}, In(dir));
    // The run creates nothing in the directory but its temporary file.
    char events[4096];
    const bool created = ::read(watch, events, sizeof events) > 0;
    ::kill(child.Id(), SIGINT);
    const RunResult run = child.Finish();
    ::close(watch);
    ASSERT_TRUE(created);
    // Killed before the rename, the previous text stays; after it, the text is complete.
    const std::string now = ReadFileBytes(dir / "big.csv");
    const bool finished = run.exitStatus == 0;
    EXPECT_TRUE(run.endingSignal == SIGINT || finished) << "exit status " << run.exitStatus;
    EXPECT_TRUE(now == complete || (!finished && now == kPrevious)) << "big.csv holds " << now.size() << " bytes";
    WriteFileBytes(dir / "big.csv", kPrevious);
    for (const std::string& name : TemporaryFiles(dir)) {
      ++leftBehind;
      ::unlink((dir / name).c_str());
    }
  }
  EXPECT_EQ(leftBehind, 0) << "temporary files left by " << leftBehind << " of " << tries << " interrupted runs";
}

// The same through the test harness's timer, which reports the status as 128 + signal; the
// database run takes seconds, far longer than the wait.
TEST(OutputSafety, InterruptAfterAFewHundredMillisecondsEndsByTheSignal) {
  TempDir dir;
  // Over a gigabyte of text: no machine writes it in a tenth of a second.
  WriteLongRun(dir / "long.wfm", LongRun::waveform);
  WriteFileBytes(dir / "long.csv", kPrevious);
  RunOptions options;
  options.sendSignalAfterMs = 100;
  options.signal = SIGINT;
  RunResult run = RunMorvaneIn(dir, {"long.wfm", "/CSV", "long.csv"}, options);
  EXPECT_EQ(run.exitStatus, 128 + SIGINT);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  ExpectStillThePrevious(dir / "long.csv");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"long.csv", "long.wfm"}));
}

// ---------------------------------------------------------------------------------------------
// The input is never the output.

struct IdentityCase {
  std::string name;
  std::function<void(const TempDir&)> prepare;  // makes the other name for in.wfm, if any
  std::string input;
  std::string output;
};

class OutputSafetyIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(OutputSafetyIdentity, IsRefusedAndTheInputStaysAsItWas) {
  const IdentityCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  wfmtest::WriteWfm(dir / "in.wfm", ThreePoints());
  c.prepare(dir);
  const std::string input = ReadFileBytes(dir / "in.wfm");
  const std::vector<std::string> before = dir.Entries();
  for (const std::string& formatSwitch : {std::string("/TXT"), std::string("/MLAB")}) {
    RunResult run = RunMorvaneIn(dir, {c.input, formatSwitch, c.output});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Morvane: Fatal Error - Cannot open " + c.output + " for writing...\n");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(ReadFileBytes(dir / "in.wfm"), input);
    EXPECT_EQ(dir.Entries(), before);
    EXPECT_TRUE(TemporaryFiles(dir).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    OutputSafety, OutputSafetyIdentity,
    ::testing::Values(
        IdentityCase{"DotSlashName", [](const TempDir&) {}, "./in.wfm", "in.wfm"},
        IdentityCase{"ThroughASubdirectory", [](const TempDir&) {}, "in.wfm", "sub/../in.wfm"},
        IdentityCase{"HardLink",
                     [](const TempDir& dir) {
                       ASSERT_EQ(::link((dir / "in.wfm").c_str(), (dir / "hard.txt").c_str()), 0);
                     },
                     "in.wfm", "hard.txt"},
        IdentityCase{"SymbolicLink",
                     [](const TempDir& dir) { ASSERT_EQ(::symlink("in.wfm", (dir / "soft.txt").c_str()), 0); },
                     "in.wfm", "soft.txt"},
        IdentityCase{"LinkToALink",
                     [](const TempDir& dir) {
                       ASSERT_EQ(::symlink("../in.wfm", (dir / "sub/first").c_str()), 0);
                       ASSERT_EQ(::symlink("sub/first", (dir / "second.dat").c_str()), 0);
                     },
                     "in.wfm", "second.dat"}),
    [](const ::testing::TestParamInfo<IdentityCase>& info) { return info.param.name; });

// Every output and header values' file of a run is compared with every input by the file itself,
// so that a hard link to an input is refused before anything is written.
struct HardLinkCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> links;  // (existing file, new name)
  std::vector<std::string> arguments;
  std::string refusal;
};

class OutputSafetyHardLinkToAnInput : public ::testing::TestWithParam<HardLinkCase> {};

TEST_P(OutputSafetyHardLinkToAnInput, IsRefusedAndNoInputChanges) {
  const HardLinkCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "out").c_str(), 0755), 0);
  wfmtest::WriteWfm(dir / "a.wfm", Ramp(3000));
  wfmtest::WriteWfm(dir / "b.wfm", ThreePoints());
  for (const auto& [existing, name] : c.links) ASSERT_EQ(::link((dir / existing).c_str(), (dir / name).c_str()), 0);
  const std::string a = ReadFileBytes(dir / "a.wfm"), b = ReadFileBytes(dir / "b.wfm");
  const std::vector<std::string> before = dir.Entries();

  RunResult run = RunMorvaneIn(dir, c.arguments);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Morvane: Fatal Error - " + c.refusal + "; nothing was converted\n");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(ReadFileBytes(dir / "a.wfm"), a);
  EXPECT_EQ(ReadFileBytes(dir / "b.wfm"), b);
  EXPECT_EQ(dir.Entries(), before);
}

INSTANTIATE_TEST_SUITE_P(
    OutputSafety, OutputSafetyHardLinkToAnInput,
    ::testing::Values(
        HardLinkCase{"HeaderFile", {{"a.wfm", "h.hdr"}}, {"-t", "mcad", "--header-file", "h.hdr", "a.wfm"},
                     "a.wfm would be overwritten by the header values of a.wfm"},
        HardLinkCase{"HeaderFileOfTheSpecifiedForm", {{"a.wfm", "h.hdr"}},
                     {"--header-file", "h.hdr", "a.wfm", "/MCAD", "a.dat"},
                     "a.wfm would be overwritten by the header values of a.wfm"},
        HardLinkCase{"OutputOfItsOwnInput", {{"a.wfm", "a.csv"}}, {"-t", "csv", "a.wfm"},
                     "a.wfm would be converted onto itself"},
        HardLinkCase{"BatchOutput", {{"a.wfm", "b.csv"}}, {"-t", "csv", "-j", "2", "a.wfm", "b.wfm"},
                     "a.wfm would be overwritten by the output of b.wfm"},
        HardLinkCase{"OutputDirectory", {{"b.wfm", "out/a.csv"}}, {"-t", "csv", "-d", "out", "a.wfm", "b.wfm"},
                     "b.wfm would be overwritten by the output of a.wfm"}),
    [](const ::testing::TestParamInfo<HardLinkCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Devices and links.

TEST(OutputSafety, StandardOutputAsOutputPrintsTheTextAlone) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", ThreePoints());
  RunResult run = RunMorvaneIn(dir, {"in.wfm", "/CSV", "/dev/stdout"});
  // The standard output is a pipe here, as in every shell pipeline. Following /dev/stdout through
  // /proc/self/fd/1 gives the pipe's pseudo-name "pipe:[N]", which is no path: the output would be
  // refused with "Cannot open /dev/stdout for writing...".
  EXPECT_EQ(run.out, kThreePointsCsv);
  EXPECT_EQ(run.err, SuccessLine("in.wfm", "/dev/stdout"));
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wfm"}));
}

TEST(OutputSafety, StandardOutputAppendedToALogKeepsTheLog) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", ThreePoints());
  const std::string earlier = "earlier log line\n";
  WriteFileBytes(dir / "log.txt", earlier);
  RunResult run = RunMorvaneIn(dir, {"in.wfm", "/CSV", "/dev/stdout"}, AppendingTo(dir / "log.txt"));
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.endingSignal, 0);
  // Following /dev/stdout to log.txt and replacing that file would lose the earlier line.
  EXPECT_EQ(ReadFileBytes(dir / "log.txt"), earlier + kThreePointsCsv);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wfm", "log.txt"}));
}

// "morvane in.wfm /CSV /dev/stdout >> in.wfm": the text would be appended to the file being read.
TEST(OutputSafety, StandardOutputOntoTheInputIsRefused) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", ThreePoints());
  const std::string input = ReadFileBytes(dir / "in.wfm");
  RunResult run = RunMorvaneIn(dir, {"in.wfm", "/CSV", "/dev/stdout"}, AppendingTo(dir / "in.wfm"));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.endingSignal, 0);
  EXPECT_EQ(ReadFileBytes(dir / "in.wfm"), input);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wfm"}));
}

TEST(OutputSafety, NullDeviceTakesTheWholeOutput) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", Ramp(50000));
  for (const std::string& formatSwitch : {std::string("/CSV"), std::string("/MCAD")}) {
    RunResult run = RunMorvaneIn(dir, {"in.wfm", formatSwitch, "/dev/null"});
    EXPECT_EQ(run.out, SuccessLine("in.wfm", "/dev/null"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
  }
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wfm"}));
  struct stat info {};
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(OutputSafety, FullDeviceFailsWithTheSystemsReason) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "in.wfm", ThreePoints());
  wfmtest::WriteWfm(dir / "db.wfm", Database(4, 3));
  for (const std::string& input : {std::string("in.wfm"), std::string("db.wfm")}) {
    for (const std::string& formatSwitch : {std::string("/TXT"), std::string("/MLAB")}) {
      SCOPED_TRACE(input + " " + formatSwitch);
      RunResult run = RunMorvaneIn(dir, {input, formatSwitch, "/dev/full"});
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "Morvane: Fatal Error - No space left on device\n" + FailedLine("/dev/full"));
      EXPECT_EQ(run.exitStatus, 1);
    }
  }
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"db.wfm", "in.wfm"}));
  struct stat info {};
  ASSERT_EQ(::stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

struct LinkCase {
  std::string name;
  std::string linkPath;    // relative to the test directory
  std::string linkText;    // what the link holds
  std::string targetPath;  // the file it names, relative to the test directory
  bool targetExists;
};

class OutputSafetySymlink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(OutputSafetySymlink, ReplacesTheTargetAndKeepsTheLink) {
  const LinkCase& c = GetParam();
  TempDir dir;
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "elsewhere").c_str(), 0755), 0);
  wfmtest::WriteWfm(dir / "in.wfm", ThreePoints());
  if (c.targetExists) WriteFileBytes(dir / c.targetPath, kPrevious);
  std::string linkText = c.linkText == "ABSOLUTE" ? dir / c.targetPath : c.linkText;
  ASSERT_EQ(::symlink(linkText.c_str(), (dir / c.linkPath).c_str()), 0);

  RunResult run = RunMorvaneIn(dir, {"in.wfm", "/CSV", c.linkPath});
  EXPECT_EQ(run.out, SuccessLine("in.wfm", c.linkPath));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitStatus, 0);

  struct stat info {};
  ASSERT_EQ(::lstat((dir / c.linkPath).c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  char held[4096] = {};
  ASSERT_GT(::readlink((dir / c.linkPath).c_str(), held, sizeof held - 1), 0);
  EXPECT_EQ(std::string(held), linkText);
  ASSERT_EQ(::lstat((dir / c.targetPath).c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(ReadFileBytes(dir / c.targetPath), kThreePointsCsv);
  for (const char* sub : {"", "sub", "elsewhere"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path() + "/" + sub)) {
      EXPECT_NE(entry.path().filename().string().rfind(".morvane-", 0), 0u) << entry.path();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    OutputSafety, OutputSafetySymlink,
    ::testing::Values(LinkCase{"RelativeInTheSameDirectory", "link.csv", "real.csv", "real.csv", true},
                      LinkCase{"AbsolutePath", "link.csv", "ABSOLUTE", "real.csv", true},
                      LinkCase{"RelativeFromASubdirectory", "sub/link.csv", "../elsewhere/real.csv",
                               "elsewhere/real.csv", true},
                      LinkCase{"DanglingLinkCreatesItsTarget", "link.csv", "elsewhere/new.csv", "elsewhere/new.csv",
                               false}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Any cut or corrupted file: a clean success or a clean failure, never a crash or a stray file.

// A run over a file that lacks part of its curve says so before its success line: what the end of
// the file left out of the export, and what it lacks of what was exported.
bool IsTruncationWarning(const std::string& text) {
  static const std::string kPart =
      "([1-9][0-9]* of [1-9][0-9]* (frames|cells) lie past its end and are left out"
      "|[1-9][0-9]* of [1-9][0-9]* (points|cells) are missing)";
  static const std::regex kWarning("Morvane: Warning - in\\.wfm is truncated: " + kPart + "(; " + kPart + ")*\n");
  return std::regex_match(text, kWarning);
}

// Checks one run over a damaged in.wfm in `dir` and removes its output again. `warned`, when given,
// tells whether the run succeeded with a truncation warning; `err` receives what it printed there.
void ExpectCleanOutcome(const TempDir& dir, const std::string& formatSwitch, const std::string& what,
                        bool* warned = nullptr, std::string* err = nullptr) {
  SCOPED_TRACE(what + " " + formatSwitch);
  // A corrupted length can describe billions of points; the limit turns that into a write failure.
  RunOptions options;
  options.fileSizeLimitBytes = 64 * 1024;
  // Thousands of runs over tiny files: the program's entry point in a copy of this process, since
  // starting the executable would dominate them.
  options.entryPoint = RunCommandLine;
  RunResult run = RunMorvaneIn(dir, {"in.wfm", formatSwitch, "out.dat"}, options);
  ASSERT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << "status " << run.exitStatus << "\n" << run.err;
  if (warned != nullptr) *warned = run.exitStatus == 0 && !run.err.empty();
  if (err != nullptr) *err = run.err;
  if (run.exitStatus == 0) {
    EXPECT_EQ(run.out, SuccessLine("in.wfm", "out.dat"));
    EXPECT_TRUE(run.err.empty() || IsTruncationWarning(run.err)) << run.err;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wfm", "out.dat"}));
    ::unlink((dir / "out.dat").c_str());
  } else {
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    ASSERT_EQ(run.err.back(), '\n');
    std::size_t start = 0;
    std::string lastLine;
    while (start < run.err.size()) {
      std::size_t end = run.err.find('\n', start);
      lastLine = run.err.substr(start, end + 1 - start);
      EXPECT_EQ(lastLine.rfind("Morvane: Fatal Error - ", 0), 0u) << lastLine;
      start = end + 1;
    }
    EXPECT_EQ(lastLine, FailedLine("out.dat"));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wfm"}));
  }
}

// A small multi-frame vector file and a small database, each with a valid run of its own.
std::string DamageFixture(bool database, std::int32_t encoding) {
  if (database) {
    WfmRecipe recipe = Database(5, 4);
    recipe.storageType = 5;
    recipe.byteOrder = wfmtest::ByteOrder::big;
    return AsText(wfmtest::BuildWfm(recipe));
  }
  WfmRecipe recipe;
  for (int i = 0; i < 2 * 16; ++i) recipe.raw.push_back(i * 37 % 101 - 50);
  recipe.sampleFormat = encoding;
  recipe.frames = 2;
  recipe.label = "CUT";
  recipe.scale = 0.25;
  return AsText(wfmtest::BuildWfm(recipe));
}

using DamageCase = std::tuple<bool, std::string>;

class OutputSafetyDamagedInput : public ::testing::TestWithParam<DamageCase> {};

TEST_P(OutputSafetyDamagedInput, CutAtEveryHeaderByteAndAcrossTheCurve) {
  const auto& [database, formatSwitch] = GetParam();
  // 8-bit samples: formatted through a table of their texts as 16-bit ones are, but a small one,
  // which keeps these hundreds of runs quick.
  const std::string whole = DamageFixture(database, wfmtest::kInt8);
  const std::size_t headerEnd = wfmtest::HeaderEnd(3);
  // Every cell of the database is exported, of the waveform the first frame's 16 one-byte samples.
  const std::size_t exportedEnd = database ? whole.size() : headerEnd + 16;
  std::vector<std::size_t> cuts;
  for (std::size_t at = 0; at <= headerEnd; ++at) cuts.push_back(at);
  // Inside the first sample or cell, on and beside boundaries, into the second frame or column.
  for (std::size_t past : {1, 2, 3, 7, 8, 9, 15, 16, 17, 31}) cuts.push_back(headerEnd + past);
  cuts.push_back(whole.size() - 1);
  TempDir dir;
  for (std::size_t at : cuts) {
    ASSERT_LT(at, whole.size());
    WriteFileBytes(dir / "in.wfm", whole.substr(0, at));
    bool warned = false;
    std::string err;
    ExpectCleanOutcome(dir, formatSwitch, "cut at " + std::to_string(at), &warned, &err);
    if (HasFatalFailure()) return;
    // A whole header converts, and says so exactly when the cut takes exported points or cells; a
    // cut header never converts, and says why.
    if (at >= headerEnd) {
      EXPECT_EQ(warned, at < exportedEnd) << "cut at " << at;
    } else {
      const std::string reason = at < 2 ? "in.wfm is not a waveform file (unknown byte order mark)"
                                        : "in.wfm has a truncated header";
      EXPECT_EQ(err, "Morvane: Fatal Error - " + reason + "\n" + FailedLine("out.dat")) << "cut at " << at;
    }
  }
}

TEST_P(OutputSafetyDamagedInput, CorruptedBytes) {
  const auto& [database, formatSwitch] = GetParam();
  const std::string whole = DamageFixture(database, wfmtest::kInt16);
  std::mt19937 random(20240611u);
  std::uniform_int_distribution<std::size_t> headerByte(0, wfmtest::HeaderEnd(3) - 1);
  std::uniform_int_distribution<std::size_t> anyByte(0, whole.size() - 1);
  std::uniform_int_distribution<int> flip(1, 255);
  std::uniform_int_distribution<int> howMany(1, 3);
  TempDir dir;
  for (int variant = 0; variant < 48; ++variant) {
    std::string damaged = whole;
    std::string what = "variant " + std::to_string(variant) + ":";
    for (int n = howMany(random); n > 0; --n) {
      // Mostly the header, where a flipped byte changes the meaning of everything after it.
      const std::size_t at = variant % 4 == 3 ? anyByte(random) : headerByte(random);
      damaged[at] = static_cast<char>(damaged[at] ^ flip(random));
      what += " " + std::to_string(at);
    }
    WriteFileBytes(dir / "in.wfm", damaged);
    ExpectCleanOutcome(dir, formatSwitch, what);
    if (HasFatalFailure()) return;
  }
}

std::string DamageCaseName(const ::testing::TestParamInfo<DamageCase>& info) {
  return std::string(std::get<0>(info.param) ? "Database" : "Waveform") + std::get<1>(info.param).substr(1);
}

INSTANTIATE_TEST_SUITE_P(OutputSafety, OutputSafetyDamagedInput,
                         ::testing::Combine(::testing::Values(false, true),
                                            ::testing::Values(std::string("/CSV"), std::string("/MLAB"))),
                         DamageCaseName);

}  // namespace
