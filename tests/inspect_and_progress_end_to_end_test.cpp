// --info, --json and progress through the built program, as a user's shell runs it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"


using testproc::ReadFileBytes;
using testproc::RunMorvaneIn;
using testproc::RunOptions;
using testproc::RunResult;
using testproc::TempDir;
using testproc::WriteFileBytes;
using wfmtest::ByteOrder;
using wfmtest::WfmRecipe;

namespace {

WfmRecipe FiveFrames() {
  WfmRecipe recipe;
  recipe.version = 2;
  recipe.byteOrder = ByteOrder::big;
  recipe.sampleFormat = wfmtest::kInt8;
  recipe.frames = 5;
  for (int i = 0; i < 50; ++i) recipe.raw.push_back(i % 7 - 3);
  recipe.label = "CH2";
  return recipe;
}

WfmRecipe Database() {
  WfmRecipe recipe;
  recipe.version = 1;
  recipe.database = true;
  recipe.storageType = 5;
  recipe.cells = {{1, 2}, {3, 4}, {5, 6}};
  return recipe;
}

TEST(InspectEndToEnd, JsonLinesOnTheStandardOutputAndErrorsApart) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "frames.wfm", FiveFrames());
  wfmtest::WriteWfm(dir / "db.wfm", Database());
  const RunResult run = RunMorvaneIn(dir, {"--json", "frames.wfm", "missing.wfm", "db.wfm"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "Morvane: Fatal Error - Cannot open missing.wfm for reading: No such file or directory\n");
  WriteFileBytes(dir / "info.jsonl", run.out);
  const std::string check =
      "python3 -c \"import json,sys; d=[json.loads(l) for l in open(sys.argv[1])]; "
      "sys.exit(0 if [(x['file'],x['version'],x['byte_order'],x['data'],x['frames'],x['record_length']) for x in d]"
      "==[('frames.wfm',2,'big-endian','waveform',5,10),('db.wfm',1,'little-endian','database',1,3)] "
      "and d[1]['rows']==2 and d[1]['storage_order']=='column order' else 1)\" " +
      (dir / "info.jsonl");
  EXPECT_EQ(std::system(check.c_str()), 0) << run.out;

  const RunResult text = RunMorvaneIn(dir, {"--info", "frames.wfm"});
  EXPECT_EQ(text.exitStatus, 0);
  EXPECT_EQ(text.err, "");
  EXPECT_NE(text.out.find("\n  frames                5\n"), std::string::npos) << text.out;
}

// Long enough for several blocks of lines, so that the writers report progress more than once.
WfmRecipe ManyPoints() {
  WfmRecipe recipe;
  recipe.sampleFormat = wfmtest::kInt16;
  for (int i = 0; i < 100000; ++i) recipe.raw.push_back(i % 1000);
  return recipe;
}

// What --info, --json, --help and --version print is their whole answer: one that cannot be written
// fails with one line, as coreutils' tools do, and one that can is a success whatever the file.
TEST(InspectEndToEnd, AnAnswerThatCannotBeWrittenFailsWithOneLine) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "frames.wfm", FiveFrames());
  const std::vector<std::vector<std::string>> commands = {
      {"--info", "--json", "frames.wfm"}, {"--info", "frames.wfm"}, {"--help"}, {"--version"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.front() + " " + command.back());
    RunOptions full;
    full.standardOutputFile = "/dev/full";
    const RunResult failed = RunMorvaneIn(dir, command, full);
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_EQ(failed.err, "Morvane: Fatal Error - Cannot write standard output: No space left on device\n");

    RunOptions file;
    file.standardOutputFile = dir / "answer.txt";
    const RunResult written = RunMorvaneIn(dir, command, file);
    EXPECT_EQ(written.exitStatus, 0);
    EXPECT_EQ(written.err, "");
    EXPECT_FALSE(ReadFileBytes(dir / "answer.txt").empty());
  }
  // A missing input keeps its own line and status; the full disk adds its line.
  RunOptions full;
  full.standardOutputFile = "/dev/full";
  const RunResult both = RunMorvaneIn(dir, {"--info", "missing.wfm", "frames.wfm"}, full);
  EXPECT_EQ(both.exitStatus, 1);
  EXPECT_EQ(both.err,
            "Morvane: Fatal Error - Cannot open missing.wfm for reading: No such file or directory\n"
            "Morvane: Fatal Error - Cannot write standard output: No space left on device\n");
}

TEST(ProgressEndToEnd, ShownOnATerminalErasedBeforeTheNextLineAndNeverInTheData) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "long.wfm", ManyPoints());
  RunOptions onTerminal;
  onTerminal.errorOnTerminal = true;

  const RunResult shown = RunMorvaneIn(dir, {"--progress", "-t", "csv", "-o", "with.csv", "long.wfm"}, onTerminal);
  ASSERT_EQ(shown.exitStatus, 0) << shown.err;
  const std::size_t progress = shown.err.find("\rlong.wfm ");
  ASSERT_NE(progress, std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find("%", progress), std::string::npos);
  // The terminal turns each line end into CR LF; the last progress text is blanked, and the cursor
  // put back, before the success line.
  const std::size_t success = shown.err.find("Morvane: Success.");
  ASSERT_NE(success, std::string::npos) << shown.err;
  const std::size_t blanked = shown.err.rfind('\r', success - 2);
  ASSERT_NE(blanked, std::string::npos);
  const std::string blanks = shown.err.substr(blanked + 1, success - 1 - blanked - 1);
  EXPECT_FALSE(blanks.empty());
  EXPECT_EQ(blanks, std::string(blanks.size(), ' ')) << shown.err;
  EXPECT_EQ(shown.err[success - 1], '\r');

  const RunResult plain = RunMorvaneIn(dir, {"-t", "csv", "-o", "plain.csv", "long.wfm"});
  ASSERT_EQ(plain.exitStatus, 0);
  EXPECT_EQ(plain.err.find('\r'), std::string::npos) << "no progress when the error stream is no terminal";
  EXPECT_EQ(ReadFileBytes(dir / "with.csv"), ReadFileBytes(dir / "plain.csv"));

  const RunResult quiet =
      RunMorvaneIn(dir, {"--progress", "-q", "-t", "csv", "-o", "quiet.csv", "long.wfm"}, onTerminal);
  EXPECT_EQ(quiet.exitStatus, 0);
  EXPECT_EQ(quiet.err, "");

  // The specified form: a short conversion on a terminal prints exactly its usual lines.
  const RunResult specified = RunMorvaneIn(dir, {"long.wfm", "/CSV", "specified.csv"}, onTerminal);
  EXPECT_EQ(specified.exitStatus, 0);
  EXPECT_EQ(specified.err, "");
  EXPECT_EQ(ReadFileBytes(dir / "specified.csv"), ReadFileBytes(dir / "plain.csv"));
}

// In a batch the line says which file of how many it shows, whichever run holds it.
TEST(ProgressEndToEnd, ABatchShowsWhichFileOfHowMany) {
  TempDir dir;
  wfmtest::WriteWfm(dir / "a.wfm", ManyPoints());
  wfmtest::WriteWfm(dir / "b.wfm", ManyPoints());
  RunOptions onTerminal;
  onTerminal.errorOnTerminal = true;
  const RunResult run = RunMorvaneIn(dir, {"--progress", "-j", "2", "-t", "csv", "a.wfm", "b.wfm"}, onTerminal);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(run.err.find("\r1/2 a.wfm ") != std::string::npos || run.err.find("\r2/2 b.wfm ") != std::string::npos)
      << run.err;
  const RunResult alone = RunMorvaneIn(dir, {"--progress", "-t", "csv", "-o", "a.csv", "a.wfm"}, onTerminal);
  EXPECT_NE(alone.err.find("\ra.wfm "), std::string::npos) << alone.err;
}

// An interruption ends the process, and takes its progress line with it: the shell's prompt would
// otherwise come after the figures.
TEST(ProgressEndToEnd, AnInterruptionErasesTheLine) {
  TempDir dir;
  wfmtest::WfmRecipe recipe;
  recipe.sampleFormat = wfmtest::kInt8;
  wfmtest::WriteLargeWfm(dir / "long.wfm", recipe, 10'000'000,
                         [](std::uint32_t, std::uint32_t point) { return static_cast<double>(point % 200) - 100; });
  // Into a FIFO read slowly: the conversion shows its line and is still going, however fast the
  // machine, when the signal comes.
  ASSERT_EQ(::mkfifo((dir / "slow").c_str(), 0600), 0);
  const int reader = ::open((dir / "slow").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::atomic<bool> done{false};
  std::thread slowReader([&] {
    std::vector<char> buffer(1 << 16);
    while (!done.load()) {
      if (::read(reader, buffer.data(), buffer.size()) < 0 && errno != EAGAIN) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  RunOptions options;
  options.errorOnTerminal = true;
  options.sendSignalAfterMs = 400;
  options.signal = SIGTERM;
  const RunResult run = RunMorvaneIn(dir, {"--progress", "-t", "csv", "-o", "slow", "long.wfm"}, options);
  done.store(true);
  slowReader.join();
  ::close(reader);
  ASSERT_EQ(run.endingSignal, SIGTERM) << "the conversion ended before the signal came";
  ASSERT_NE(run.err.find("\rlong.wfm "), std::string::npos) << run.err;
  // After the last figures: a carriage return, blanks over them, and the cursor put back.
  ASSERT_GE(run.err.size(), 2u);
  EXPECT_EQ(run.err.back(), '\r');
  const std::size_t blanked = run.err.rfind('\r', run.err.size() - 2);
  ASSERT_NE(blanked, std::string::npos);
  const std::string blanks = run.err.substr(blanked + 1, run.err.size() - blanked - 2);
  EXPECT_FALSE(blanks.empty());
  EXPECT_EQ(blanks, std::string(blanks.size(), ' ')) << run.err;
}

}  // namespace
