// Inputs that are not regular files: a pipe or FIFO is copied aside and converted like the file it
// carries, a device is read as a file is, a directory is still refused.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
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
using wfmtest::WfmRecipe;

namespace {

// Large enough that the copy and the reads cross many buffers.
WfmRecipe Waveform() {
  WfmRecipe recipe;
  recipe.sampleFormat = wfmtest::kInt32;
  for (int i = 0; i < 200'000; ++i) recipe.raw.push_back(static_cast<double>(i * 7 % 100'003) - 50'000);
  return recipe;
}

class UnusualInput : public ::testing::Test {
 protected:
  void SetUp() override {
    wfmtest::WriteWfm(dir / "in.wfm", Waveform());
    bytes = ReadFileBytes(dir / "in.wfm");
    ASSERT_EQ(RunMorvaneIn(dir, {"in.wfm", "/CSV", "expected.csv"}).exitStatus, 0);
    expected = ReadFileBytes(dir / "expected.csv");
  }

  void ExpectConverted(const RunResult& run, const std::string& input) {
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Morvane: Success.  " + input + " converted to out.csv\n");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(ReadFileBytes(dir / "out.csv") == expected) << "not the bytes of the file";
  }

  TempDir dir;
  std::string bytes;
  std::string expected;
};

// The copy is made in $TMPDIR, unnamed, or named and removed at once where the file system has no
// unnamed files: nothing of it stays.
TEST_F(UnusualInput, PipeAsStandardInput) {
  TempDir copies;
  for (bool unnamedFiles : {true, false}) {
    SCOPED_TRACE(unnamedFiles ? "unnamed copy" : "named copy");
    RunOptions options;
    options.standardInput = bytes;
    options.environment = {{"TMPDIR", copies.Path()}};
    if (!unnamedFiles) {
      options.environment.insert(options.environment.end(), {{"LD_PRELOAD", FAULT_SHIM},
                                                             {"FAULT_SHIM_NO_UNNAMED_FILES", "1"},
                                                             {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
    }
    ExpectConverted(RunMorvaneIn(dir, {"/dev/stdin", "/CSV", "out.csv"}, options), "/dev/stdin");
    EXPECT_EQ(copies.Entries(), std::vector<std::string>{});
  }
}

// The program waits for the FIFO's writer, as any reader of a FIFO does.
// A pipe is copied only as far as the conversion reads it: a small file followed by far more than
// the files of the run may hold (the limit on file sizes, as a small $TMPDIR would be) converts.
TEST(PipedInput, IsCopiedOnlyAsFarAsTheConversionReads) {
  TempDir dir;
  WfmRecipe recipe;
  for (int i = 0; i < 600; ++i) recipe.raw.push_back(i % 50);
  wfmtest::WriteWfm(dir / "small.wfm", recipe);
  const std::string file = ReadFileBytes(dir / "small.wfm");
  ASSERT_EQ(RunMorvaneIn(dir, {"-t", "mlab", "-o", "expected.dat", "small.wfm"}).exitStatus, 0);
  constexpr long kLimit = 1 << 20;
  RunOptions options;
  options.standardInput = file + std::string(48 << 20, '\0');
  options.fileSizeLimitBytes = kLimit;
  options.ignoredSignals = {SIGXFSZ};
  options.environment = {{"TMPDIR", dir.Path()}};
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-t", "mlab", "-o", "out.dat", "-"},
                                                    std::vector<std::string>{"/dev/stdin", "/MLAB", "out.dat"}}) {
    SCOPED_TRACE(arguments[0]);
    RunResult run = RunMorvaneIn(dir, arguments, options);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err.find("Warning"), std::string::npos) << run.err;
    EXPECT_TRUE(ReadFileBytes(dir / "out.dat") == ReadFileBytes(dir / "expected.dat"));
  }
}

TEST_F(UnusualInput, FifoIsReadLikeAPipe) {
  ASSERT_EQ(::mkfifo((dir / "in.fifo").c_str(), 0600), 0);
  std::thread writer([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int fd = -1;
    // Non-blocking until the reader is there, so that a run that never opens it cannot hang us.
    while ((fd = ::open((dir / "in.fifo").c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, 0);
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    ::close(fd);
  });
  RunResult run = RunMorvaneIn(dir, {"in.fifo", "/CSV", "out.csv"});
  writer.join();
  ExpectConverted(run, "in.fifo");
}

TEST_F(UnusualInput, EmptyPipeAndTheNullDeviceHoldNoWaveform) {
  RunOptions emptyPipe;
  emptyPipe.inputThroughPipe = true;
  for (const auto& [input, options] : {std::pair<std::string, RunOptions>{"/dev/stdin", emptyPipe},
                                       std::pair<std::string, RunOptions>{"/dev/null", RunOptions{}}}) {
    SCOPED_TRACE(input);
    RunResult run = RunMorvaneIn(dir, {input, "/CSV", "out.csv"}, options);
    EXPECT_EQ(run.err, "Morvane: Fatal Error - " + input +
                           " is not a waveform file (unknown byte order mark)\n"
                           "Morvane: Fatal Error - Conversion failed...could not create out.csv\n");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_FALSE(testproc::FileExists(dir / "out.csv"));
  }
}

// A block device holding a waveform converts like the file. Loop devices need root and a machine
// that offers them.
TEST_F(UnusualInput, LoopDeviceHoldingAWaveform) {
  // A loop device ends at a whole sector.
  std::string padded = bytes + std::string((512 - bytes.size() % 512) % 512, '\0');
  testproc::WriteFileBytes(dir / "disk.img", padded);
  const std::string attach = "losetup --find --show " + (dir / "disk.img") + " 2>/dev/null";
  std::FILE* pipe = ::popen(attach.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char device[256] = {};
  const bool attached = std::fgets(device, sizeof device, pipe) != nullptr;
  const int status = ::pclose(pipe);
  if (!attached || status != 0) GTEST_SKIP() << "no loop device on this machine (needs root and loop support)";
  std::string name(device);
  name.erase(name.find_last_not_of("\n") + 1);
  RunResult run = RunMorvaneIn(dir, {name, "/CSV", "out.csv"});
  [[maybe_unused]] int detached = std::system(("losetup --detach " + name).c_str());
  ExpectConverted(run, name);
}

}  // namespace
