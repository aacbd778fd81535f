// The output under attack and under sudden death: a name or folder swapped by another user while
// root converts never hands over or overwrites root's files; a run killed at any moment leaves the
// previous file or the complete new one (and at most a hidden file that the next run removes);
// an interrupted in-place write is a failure that says so; --fsync waits for the disk.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"


using testproc::Child;
using testproc::ReadFileBytes;
using testproc::RunMorvaneIn;
using testproc::RunOptions;
using testproc::RunResult;
using testproc::TempDir;
using testproc::WriteFileBytes;
using wfmtest::WfmRecipe;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kSecret = "root's own file\n";
const std::string kPrevious = "previous output\r\n";

RunOptions In(const TempDir& dir) {
  RunOptions options;
  options.workingDirectory = dir.Path();
  return options;
}

WfmRecipe Ramp(std::uint32_t points) {
  WfmRecipe recipe;
  recipe.sampleFormat = wfmtest::kInt8;
  for (std::uint32_t i = 0; i < points; ++i) recipe.raw.push_back(static_cast<double>(i % 200) - 100);
  return recipe;
}

std::vector<std::string> HiddenFiles(const TempDir& dir) {
  std::vector<std::string> found;
  for (const std::string& name : dir.Entries()) {
    if (name.rfind(".morvane-", 0) == 0) found.push_back(name);
  }
  return found;
}

std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// A process of "nobody" that swaps two names in a loop, atomically, until it is killed.
class Swapper {
 public:
  Swapper(const std::string& first, const std::string& second, int uid, int gid) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(gid)) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0) {
      _exit(125);
    }
    for (;;) ::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE);
  }
  ~Swapper() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // Whether it runs as another user: it ends at once when it could not drop root's rights.
  bool Dropped() const {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return ::waitpid(pid_, nullptr, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = -1;
};

// Root's file and the folder that only root may write, beside a sticky folder that anyone may.
class OutputRaces : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testproc::UnprivilegedUser(uid, gid)) GTEST_SKIP() << "needs root, to run the swapping process as nobody";
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "private").c_str(), 0755), 0);
    WriteFileBytes(victim, kSecret);
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir / "shared").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((dir / "shared").c_str(), 01777), 0);
    wfmtest::WriteWfm(dir / "in.wfm", Ramp(2000));
  }

  // Nobody's own file or folder at `path`.
  void AsNobody(const std::string& path) { ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path; }

  // Converts into `output` in a loop while the swapper runs; after every run root's file must be
  // exactly as it was and its folder must hold nothing else.
  void ConvertWhileSwapping(const std::string& output, const Swapper& swapper) {
    ASSERT_TRUE(swapper.Dropped()) << "the swapping process could not run as nobody";
    const auto deadline = Clock::now() + std::chrono::seconds(40);
    int runs = 0, converted = 0;
    for (; runs < 300 && Clock::now() < deadline; ++runs) {
      const RunResult run = RunMorvaneIn(dir, {"in.wfm", "/CSV", output});
      ASSERT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << run.err;
      converted += run.exitStatus == 0;
      const struct stat now = StatOf(victim);
      ASSERT_EQ(now.st_uid, 0u) << "after run " << runs;
      ASSERT_EQ(now.st_mode & 07777, 0600u) << "after run " << runs;
      ASSERT_EQ(ReadFileBytes(victim), kSecret) << "after run " << runs;
      ASSERT_EQ(EntriesOf(dir / "private"), std::vector<std::string>{"out.csv"}) << "after run " << runs;
    }
    std::printf("note: %d runs under the swap, %d converted into nobody's own file\n", runs, converted);
    EXPECT_GE(runs, 50) << "too few runs to show anything";
  }

  TempDir dir;
  const std::string victim = dir / "private/out.csv";
  int uid = -1, gid = -1;
};

TEST_F(OutputRaces, AnOutputNameSwappedForALinkToRootsFileNeverReachesIt) {
  WriteFileBytes(dir / "shared/out.csv", "nobody's own\n");
  ASSERT_EQ(::chmod((dir / "shared/out.csv").c_str(), 0666), 0);
  AsNobody(dir / "shared/out.csv");
  ASSERT_EQ(::symlink(victim.c_str(), (dir / "shared/swap.csv").c_str()), 0);
  AsNobody(dir / "shared/swap.csv");
  Swapper swapper(dir / "shared/out.csv", dir / "shared/swap.csv", uid, gid);
  ConvertWhileSwapping("shared/out.csv", swapper);
}

TEST_F(OutputRaces, AFolderSwappedForALinkToRootsFolderNeverReachesRootsFile) {
  ASSERT_EQ(::mkdir((dir / "shared/sub").c_str(), 0755), 0);
  AsNobody(dir / "shared/sub");
  WriteFileBytes(dir / "shared/sub/out.csv", "nobody's own\n");
  AsNobody(dir / "shared/sub/out.csv");
  ASSERT_EQ(::symlink((dir / "private").c_str(), (dir / "shared/swap").c_str()), 0);
  AsNobody(dir / "shared/swap");
  Swapper swapper(dir / "shared/sub", dir / "shared/swap", uid, gid);
  ConvertWhileSwapping("shared/sub/out.csv", swapper);
}

// ---------------------------------------------------------------------------------------------
// Sudden death and leftovers.

// Kills with SIGKILL at a random moment of a run that takes `duration`: the moments spread over
// the whole run, its start and its commit included.
class RandomKills {
 public:
  explicit RandomKills(Clock::duration duration) : random_(20261225u), duration_(duration) {}
  RunResult Run(const TempDir& dir, const std::vector<std::string>& arguments, RunOptions options) {
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(duration_).count();
    options.workingDirectory = dir.Path();
    Child child(arguments, options);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long>(0, delay)(random_)));
    ::kill(child.Id(), SIGKILL);
    return child.Finish();
  }

 private:
  std::mt19937 random_;
  Clock::duration duration_;
};

class OutputDurability : public ::testing::Test {
 protected:
  void SetUp() override {
    wfmtest::WriteWfm(dir / "in.wfm", Ramp(300000));
    const auto start = Clock::now();
    ASSERT_EQ(RunMorvaneIn(dir, {"in.wfm", "/CSV", "complete.csv"}).exitStatus, 0);
    duration = (Clock::now() - start) * 5 / 4;
    complete = ReadFileBytes(dir / "complete.csv");
    ::unlink((dir / "complete.csv").c_str());
  }

  TempDir dir;
  std::string complete;
  Clock::duration duration{};
};

// A new output appears only whole, under its own name at once: no kill leaves anything else.
TEST_F(OutputDurability, KilledAtAnyMomentANewOutputIsWholeOrAbsentAndNothingIsLeft) {
  RandomKills kills(duration);
  const auto deadline = Clock::now() + std::chrono::seconds(40);
  int runs = 0, whole = 0;
  for (; runs < 250 && Clock::now() < deadline; ++runs) {
    kills.Run(dir, {"in.wfm", "/CSV", "out.csv"}, {});
    const std::vector<std::string> entries = dir.Entries();
    if (entries.size() == 2) {
      ASSERT_EQ(entries, (std::vector<std::string>{"in.wfm", "out.csv"})) << "after run " << runs;
      ASSERT_TRUE(ReadFileBytes(dir / "out.csv") == complete) << "a part of the output after run " << runs;
      ++whole;
      ::unlink((dir / "out.csv").c_str());
    } else {
      ASSERT_EQ(entries, std::vector<std::string>{"in.wfm"}) << "after run " << runs;
    }
  }
  std::printf("note: %d runs killed, %d had finished\n", runs, whole);
  EXPECT_GE(runs, 25) << "too few runs in the time to show anything";
}

// An existing output is replaced by a rename, which needs a name of its own for a moment: a kill in
// that moment leaves a hidden file (what the README says), and the next run in the folder removes
// it. The output itself is always the previous text or the whole new one.
TEST_F(OutputDurability, KilledAtAnyMomentAnExistingOutputIsThePreviousOrTheNewAndLeftoversGoNextRun) {
  RandomKills kills(duration);
  const auto deadline = Clock::now() + std::chrono::seconds(40);
  int runs = 0, replaced = 0, leftovers = 0;
  for (; runs < 250 && Clock::now() < deadline; ++runs) {
    WriteFileBytes(dir / "out.csv", kPrevious);
    kills.Run(dir, {"in.wfm", "/CSV", "out.csv"}, {});
    const std::string now = ReadFileBytes(dir / "out.csv");
    ASSERT_TRUE(now == kPrevious || now == complete) << "out.csv holds " << now.size() << " bytes after run " << runs;
    replaced += now == complete;
    const std::vector<std::string> hidden = HiddenFiles(dir);
    leftovers += static_cast<int>(hidden.size());
    ASSERT_LE(hidden.size(), 1u);
    for (const std::string& name : hidden) ASSERT_TRUE(ReadFileBytes(dir / name) == complete) << name;
  }
  std::printf("note: %d runs killed, %d had replaced the output, %d left a hidden file\n", runs, replaced, leftovers);
  ASSERT_EQ(RunMorvaneIn(dir, {"in.wfm", "/CSV", "out.csv"}).exitStatus, 0);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wfm", "out.csv"}));
  EXPECT_GE(runs, 25) << "too few runs in the time to show anything";
}

// Where the file system has no unnamed files, the temporary file has a name from the start, and a
// killed run leaves it; the next run removes it, and only what is provably a dead run's own.
TEST_F(OutputDurability, LeftoversOfKilledRunsAreRemovedAndNothingElseOfTheirPattern) {
  RunOptions named;
  named.environment = {{"LD_PRELOAD", FAULT_SHIM},
                       {"FAULT_SHIM_NO_UNNAMED_FILES", "1"},
                       {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  // Killed once its named temporary file exists; the second run removes the first one's leftover.
  std::vector<std::string> leftovers;
  for (const char* output : {"new.csv", "old.csv"}) {
    if (std::string(output) == "old.csv") WriteFileBytes(dir / output, kPrevious);
    RunOptions options = named;
    options.workingDirectory = dir.Path();
    const std::vector<std::string> before = HiddenFiles(dir);
    Child child({"in.wfm", "/CSV", output}, options);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // Until its own file is there: the earlier leftover may go first.
    auto ownFile = [&] {
      for (const std::string& name : HiddenFiles(dir)) {
        if (std::find(before.begin(), before.end(), name) == before.end()) return true;
      }
      return false;
    };
    while (!ownFile() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(child.Id(), SIGKILL);
    child.Finish();
    const std::vector<std::string> now = HiddenFiles(dir);
    ASSERT_EQ(now.size(), 1u);
    ASSERT_NE(now, before);
    leftovers.push_back(now.front());
  }

  // The same pattern, but not provably a dead run's own: made by a live process (this test), in
  // another boot (perhaps another machine's, on a shared disk), another user's, or no file.
  const std::string name = leftovers.back();
  const std::size_t pidStart = name.rfind('-', name.size() - 8) + 1;
  const std::string stamp = name.substr(0, pidStart);  // ".morvane-<boot>-<namespace>-"
  const std::vector<std::string> others = {stamp + std::to_string(::getpid()) + "-Alive1",
                                           ".morvane-" + std::string(32, '0') + stamp.substr(41) +
                                               name.substr(pidStart, name.size() - pidStart - 7) + "-Boot01",
                                           stamp + name.substr(pidStart, name.size() - pidStart - 7) + "-Other1",
                                           stamp + name.substr(pidStart, name.size() - pidStart - 7) + "-Link01"};
  WriteFileBytes(dir / others[0], "a live run's\n");
  WriteFileBytes(dir / others[1], "another boot's\n");
  WriteFileBytes(dir / others[2], "another user's\n");
  ASSERT_EQ(::chown((dir / others[2]).c_str(), 65534, 65534), 0);
  ASSERT_EQ(::symlink("in.wfm", (dir / others[3]).c_str()), 0);

  const RunResult run = RunMorvaneIn(dir, {"in.wfm", "/MLAB", "next.dat"}, named);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::vector<std::string> kept = others;
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(HiddenFiles(dir), kept);
  EXPECT_EQ(ReadFileBytes(dir / "old.csv"), kPrevious);
  EXPECT_FALSE(testproc::FileExists(dir / "new.csv"));
}

// --fsync makes the disk's answer part of the run: a failing sync fails it and keeps the previous
// file; without --fsync nothing waits for the disk.
TEST_F(OutputDurability, FsyncWaitsForTheDiskBeforeTheOutputTakesItsName) {
  RunOptions failingSync = In(dir);
  failingSync.environment = {{"LD_PRELOAD", FAULT_SHIM},
                             {"FAULT_SHIM_FSYNC_ERRNO", std::to_string(EIO)},
                             {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  for (const char* output : {"new.csv", "old.csv", "linked.csv"}) {
    SCOPED_TRACE(output);
    if (std::string(output) != "new.csv") WriteFileBytes(dir / output, kPrevious);
    if (std::string(output) == "linked.csv") {
      ASSERT_EQ(::link((dir / output).c_str(), (dir / "other.csv").c_str()), 0);
    }
    const RunResult failed = RunMorvaneIn(dir, {"--fsync", "in.wfm", "/CSV", output}, failingSync);
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_EQ(failed.err, "Morvane: Fatal Error - Input/output error\n"
                          "Morvane: Fatal Error - Conversion failed...could not create " + std::string(output) + "\n");
    const RunResult unsynced = RunMorvaneIn(dir, {"in.wfm", "/CSV", output}, failingSync);
    EXPECT_EQ(unsynced.exitStatus, 0) << unsynced.err;
    EXPECT_TRUE(ReadFileBytes(dir / output) == complete);
  }
  ::unlink((dir / "old.csv").c_str());
  const RunResult synced = RunMorvaneIn(dir, {"--fsync", "in.wfm", "/CSV", "old.csv"});
  EXPECT_EQ(synced.exitStatus, 0) << synced.err;
  EXPECT_TRUE(ReadFileBytes(dir / "old.csv") == complete);
}

// ---------------------------------------------------------------------------------------------
// Interrupted in-place writes, and a name taken over during the run.

// Whether the run has emptied `path` and written part of its text into it.
bool PartlyWritten(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && info.st_size > 0 && info.st_size != static_cast<off_t>(kPrevious.size());
}

void WaitUntilPartlyWritten(const std::string& path) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!PartlyWritten(path) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(200));
  ASSERT_TRUE(PartlyWritten(path));
}

void WriteLongInput(const std::string& path) {
  WfmRecipe recipe;
  recipe.sampleFormat = wfmtest::kInt8;
  wfmtest::WriteLargeWfm(path, recipe, 40'000'000, [](std::uint32_t, std::uint32_t point) {
    return static_cast<double>(point % 200) - 100;
  });
}

// A hard-linked output is written in place: interrupted, it is emptied (its other link would
// otherwise keep a part that looks whole) and removed, and the run says so, with the name escaped.
TEST(InterruptedInPlaceWrite, EmptiesAndRemovesTheFileAndSaysSo) {
  struct Case {
    int signalNumber;
    std::string name, shown;
  };
  TempDir dir;
  WriteLongInput(dir / "long.wfm");
  for (const Case& test : {Case{SIGTERM, "out.csv", "out.csv"}, Case{SIGINT, "out\x1b[2J.csv", "out\\x1b[2J.csv"}}) {
    SCOPED_TRACE(test.signalNumber);
    WriteFileBytes(dir / test.name, kPrevious);
    ASSERT_EQ(::link((dir / test.name).c_str(), (dir / "other.csv").c_str()), 0);
    Child child({"long.wfm", "/CSV", test.name}, In(dir));
    WaitUntilPartlyWritten(dir / test.name);
    ::kill(child.Id(), test.signalNumber);
    const RunResult run = child.Finish();
    EXPECT_EQ(run.endingSignal, test.signalNumber);
    EXPECT_EQ(run.err, "Morvane: Fatal Error - Interrupted: the unfinished " + test.shown + " was removed\n");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"long.wfm", "other.csv"}));
    EXPECT_EQ(StatOf(dir / "other.csv").st_size, 0);
    ::unlink((dir / "other.csv").c_str());
  }
}

// In a folder the user may not write, the file cannot be removed: it is emptied, and said so, by an
// interruption as by a failed run.
TEST(InterruptedInPlaceWrite, InAFolderThatCannotBeWrittenEmptiesTheFileAndSaysSo) {
  int uid = -1, gid = -1;
  if (!testproc::UnprivilegedUser(uid, gid)) GTEST_SKIP() << "needs root, to run as nobody";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  WriteLongInput(dir / "long.wfm");
  WriteFileBytes(dir / "out.csv", kPrevious);
  ASSERT_EQ(::chown((dir / "out.csv").c_str(), uid, gid), 0);
  RunOptions asNobody = In(dir);
  asNobody.runAsUid = uid;
  asNobody.runAsGid = gid;
  Child child({"long.wfm", "/CSV", "out.csv"}, asNobody);
  WaitUntilPartlyWritten(dir / "out.csv");
  ::kill(child.Id(), SIGTERM);
  const RunResult run = child.Finish();
  EXPECT_EQ(run.endingSignal, SIGTERM);
  EXPECT_EQ(run.err, "Morvane: Fatal Error - Interrupted: the unfinished out.csv could not be removed and was emptied\n");
  EXPECT_EQ(StatOf(dir / "out.csv").st_size, 0);

  // A failed run (the disk's limit) says the same in its own words.
  WriteFileBytes(dir / "out.csv", kPrevious);
  asNobody.fileSizeLimitBytes = 1 << 20;
  const RunResult failed = RunMorvaneIn(dir, {"long.wfm", "/CSV", "out.csv"}, asNobody);
  EXPECT_EQ(failed.exitStatus, 1);
  EXPECT_EQ(failed.err, "Morvane: Fatal Error - File too large\n"
                        "Morvane: Fatal Error - Cannot delete out.csv: Permission denied; it was emptied instead\n"
                        "Morvane: Fatal Error - Conversion failed...could not create out.csv\n");
  EXPECT_EQ(StatOf(dir / "out.csv").st_size, 0);
}

// A name given to another file while the run converts is not the run's to replace.
TEST(OutputNameTakenDuringTheRun, IsLeftAsItIsAndTheRunFails) {
  TempDir dir;
  WfmRecipe recipe;
  recipe.sampleFormat = wfmtest::kInt8;
  wfmtest::WriteLargeWfm(dir / "long.wfm", recipe, 20'000'000, [](std::uint32_t, std::uint32_t point) {
    return static_cast<double>(point % 200) - 100;
  });
  for (bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "replacing" : "new");
    ::unlink((dir / "out.dat").c_str());
    if (existed) WriteFileBytes(dir / "out.dat", kPrevious);
    Child child({"-q", "-t", "mlab", "-o", "out.dat", "long.wfm"}, In(dir));
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (testproc::UnnamedFilesWithText(child.Id()) == 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    WriteFileBytes(dir / "theirs.dat", "someone else's\n");
    ASSERT_EQ(::rename((dir / "theirs.dat").c_str(), (dir / "out.dat").c_str()), 0);
    const RunResult run = child.Finish();
    ASSERT_EQ(run.exitStatus, 1) << "the run ended before the name was taken";
    EXPECT_NE(run.err.find("out.dat " + std::string(existed ? "was replaced" : "appeared") +
                           " during the conversion; it was left as it is"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFileBytes(dir / "out.dat"), "someone else's\n");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"long.wfm", "out.dat"}));
  }
}

}  // namespace
