// Replacing an existing output keeps the meaning of "create or overwrite": what a plain open for
// writing refuses is refused before any work, and where a rename would lose what a plain overwrite
// keeps (links, a mount, the folder's or the file's owner) the file is written in place. Rows that
// need a caller without privileges run as "nobody".
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
using testproc::WriteFileBytes;

namespace {

const std::string kPrevious = "previous output\r\n";

struct Unprivileged {
  int uid = -1, gid = -1;
};

class ReplacementRules : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    wfmtest::WfmRecipe recipe;
    recipe.raw = {1, -2, 3};
    wfmtest::WriteWfm(dir / "in.wfm", recipe);
    ASSERT_EQ(::chmod((dir / "in.wfm").c_str(), 0644), 0);
    ASSERT_EQ(RunMorvaneIn(dir, {"in.wfm", "/CSV", "expected.csv"}).exitStatus, 0);
    expected = ReadFileBytes(dir / "expected.csv");
  }

  // Runs as the test's own user, or as "nobody" when `asNobody`.
  RunResult Run(const std::string& output, bool asNobody = false, RunOptions options = {}) {
    if (asNobody) {
      options.runAsUid = nobody.uid;
      options.runAsGid = nobody.gid;
    }
    return RunMorvaneIn(dir, {"in.wfm", "/CSV", output}, options);
  }

  bool NeedNobody() { return testproc::UnprivilegedUser(nobody.uid, nobody.gid); }

  // A file of the given owner and mode holding the previous text.
  void MakeFile(const std::string& path, int uid, int gid, mode_t mode) {
    WriteFileBytes(path, kPrevious);
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(uid), static_cast<gid_t>(gid)), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }

  // The value of an extended attribute, empty when the file has none of that name.
  static std::string AttributeOf(const std::string& path, const char* name) {
    std::string value(4096, '\0');
    ssize_t length = ::getxattr(path.c_str(), name, value.data(), value.size());
    value.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    return value;
  }

  static struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
  }

  void ExpectWrittenInPlace(const RunResult& run, const std::string& path, const struct stat& before) {
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(ReadFileBytes(path), expected);
    struct stat after = StatOf(path);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not written in place";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }

  void ExpectRefused(const RunResult& run, const std::string& output) {
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Morvane: Fatal Error - Cannot open " + output + " for writing...\n");
    EXPECT_EQ(run.exitStatus, 1);
  }

  TempDir dir;
  std::string expected;
  Unprivileged nobody;
};

#define REQUIRE_NOBODY()                                           \
  do {                                                             \
    if (!NeedNobody()) GTEST_SKIP() << "needs root to run as an unprivileged user"; \
  } while (false)

TEST_F(ReplacementRules, ReadOnlyFileOfAnotherOwnerIsRefusedToAUserAndReplacedKeepingItsOwnerForRoot) {
  REQUIRE_NOBODY();
  ASSERT_EQ(::mkdir((dir / "open").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((dir / "open").c_str(), 0777), 0);
  const std::string path = dir / "open/out.csv";
  MakeFile(path, 0, 0, 0444);
  ExpectRefused(Run("open/out.csv", true), "open/out.csv");
  EXPECT_EQ(ReadFileBytes(path), kPrevious);
  EXPECT_EQ(StatOf(path).st_uid, 0u);

  // Root may write it, as a plain open would let it: the new file keeps its owner and mode.
  ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(nobody.uid), static_cast<gid_t>(nobody.gid)), 0);
  RunResult run = Run("open/out.csv");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(ReadFileBytes(path), expected);
  const struct stat after = StatOf(path);
  EXPECT_EQ(after.st_mode & 07777, 0444u);
  EXPECT_EQ(after.st_uid, static_cast<uid_t>(nobody.uid));
  EXPECT_EQ(after.st_gid, static_cast<gid_t>(nobody.gid));
}

TEST_F(ReplacementRules, WritableFileInAFolderTheUserCannotWriteIsWrittenInPlace) {
  REQUIRE_NOBODY();
  ASSERT_EQ(::mkdir((dir / "closed").c_str(), 0755), 0);
  const std::string path = dir / "closed/out.csv";
  MakeFile(path, nobody.uid, nobody.gid, 0666);
  const struct stat before = StatOf(path);
  ExpectWrittenInPlace(Run("closed/out.csv", true), path, before);
}

TEST_F(ReplacementRules, FileOfAnotherOwnerInAStickyFolderIsWrittenInPlace) {
  REQUIRE_NOBODY();
  ASSERT_EQ(::mkdir((dir / "sticky").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((dir / "sticky").c_str(), 01777), 0);
  const std::string path = dir / "sticky/out.csv";
  MakeFile(path, 0, 0, 0666);
  const struct stat before = StatOf(path);
  ExpectWrittenInPlace(Run("sticky/out.csv", true), path, before);
}

TEST_F(ReplacementRules, BindMountedFileIsWrittenInPlace) {
  const std::string source = dir / "source.csv", target = dir / "mounted.csv";
  WriteFileBytes(source, kPrevious);
  WriteFileBytes(target, "");
  if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount a file here: " << std::strerror(errno);
  }
  const struct stat before = StatOf(target);
  RunResult run = Run("mounted.csv");
  ::umount2(target.c_str(), MNT_DETACH);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(ReadFileBytes(source), expected);
  EXPECT_EQ(StatOf(source).st_ino, before.st_ino);
}

TEST_F(ReplacementRules, HardLinkedFileIsWrittenInPlaceSoEveryLinkSeesTheNewTextAndTheModeStays) {
  for (bool asNobody : {false, true}) {
    SCOPED_TRACE(asNobody ? "as nobody" : "as the test's user");
    if (asNobody && !NeedNobody()) continue;
    const std::string path = dir / "linked.csv", other = dir / "other.csv";
    ::unlink(path.c_str());
    ::unlink(other.c_str());
    MakeFile(path, asNobody ? nobody.uid : static_cast<int>(::geteuid()),
             asNobody ? nobody.gid : static_cast<int>(::getegid()), 0600);
    ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
    const struct stat before = StatOf(path);
    if (asNobody) {
      ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    }
    RunResult run = Run("linked.csv", asNobody);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    ExpectWrittenInPlace(run, path, before);
    EXPECT_EQ(ReadFileBytes(other), expected);
  }
}

// A file written in place is emptied only when text arrives: a run that fails before is no loss.
TEST_F(ReplacementRules, FileToBeWrittenInPlaceStaysAsItWasWhenTheInputCannotBeConverted) {
  testproc::WriteFileBytes(dir / "bad.wfm", "not a waveform");
  const std::string path = dir / "linked.csv";
  WriteFileBytes(path, kPrevious);
  ASSERT_EQ(::link(path.c_str(), (dir / "other.csv").c_str()), 0);
  RunResult run = RunMorvaneIn(dir, {"bad.wfm", "/CSV", "linked.csv"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(ReadFileBytes(path), kPrevious);
  EXPECT_EQ(ReadFileBytes(dir / "other.csv"), kPrevious);
}

// The header values' file, written in place, is emptied only when its text is written out, after
// the output's whole text: an output that cannot be written, at its end or in the middle of the
// values, leaves it as it was.
TEST_F(ReplacementRules, HeaderFileToBeWrittenInPlaceStaysAsItWasWhenTheOutputCannotBeWritten) {
  wfmtest::WfmRecipe longer;
  longer.raw.assign(400000, 7);  // more text than the output's buffer holds
  wfmtest::WriteWfm(dir / "long.wfm", longer);
  for (const char* input : {"in.wfm", "long.wfm"}) {
    SCOPED_TRACE(input);
    const std::string path = dir / "linked.hdr";
    WriteFileBytes(path, kPrevious);
    ASSERT_EQ(::link(path.c_str(), (dir / "other.hdr").c_str()), 0);
    RunResult run = RunMorvaneIn(dir, {"-t", "mlab", "--header-file", "linked.hdr", "-o", "/dev/full", input});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(ReadFileBytes(path), kPrevious);
    EXPECT_EQ(ReadFileBytes(dir / "other.hdr"), kPrevious);
    ::unlink((dir / "other.hdr").c_str());
  }
}

// An access control list as the system stores it: owner read-write, `uid` read, group read (the
// mask too), others nothing.
std::string AccessListGrantingRead(std::uint32_t uid) {
  std::string list;
  auto little = [&list](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) list.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
  };
  auto entry = [&](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
    little(tag, 2);
    little(permissions, 2);
    little(id, 4);
  };
  constexpr std::uint32_t kNoId = 0xFFFFFFFF;
  little(2, 4);  // the format's version
  entry(0x01, 6, kNoId);  // owner
  entry(0x02, 4, uid);    // a named user
  entry(0x04, 4, kNoId);  // group
  entry(0x10, 4, kNoId);  // mask
  entry(0x20, 0, kNoId);  // others
  return list;
}

// The new file takes the replaced one's mode, owner, group and extended attributes: a user's own,
// and the access control list, which the system keeps as one too.
TEST_F(ReplacementRules, SingleLinkFileIsReplacedKeepingItsModeOwnerGroupAndExtendedAttributes) {
  const int uid = NeedNobody() ? nobody.uid : static_cast<int>(::geteuid());
  const int gid = NeedNobody() ? nobody.gid : static_cast<int>(::getegid());
  const std::string path = dir / "single.csv";
  MakeFile(path, uid, gid, 0640);
  const std::string origin = "scope 3, channel 2";
  const bool withAttributes = ::setxattr(path.c_str(), "user.origin", origin.data(), origin.size(), 0) == 0;
  const std::string accessList = AccessListGrantingRead(65534);
  const bool withAccessList =
      ::setxattr(path.c_str(), "system.posix_acl_access", accessList.data(), accessList.size(), 0) == 0;
  const struct stat before = StatOf(path);

  RunResult run = Run("single.csv");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(ReadFileBytes(path), expected);
  const struct stat after = StatOf(path);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, static_cast<uid_t>(uid));
  EXPECT_EQ(after.st_gid, static_cast<gid_t>(gid));
  if (withAttributes) {
    EXPECT_EQ(AttributeOf(path, "user.origin"), origin);
  } else {
    std::printf("note: no user attributes on this file system, none is checked\n");
  }
  if (withAccessList) {
    EXPECT_EQ(AttributeOf(path, "system.posix_acl_access"), accessList);
  } else {
    std::printf("note: no access control lists on this file system, none is checked\n");
  }
}

// The rename's own error comes first; the hidden file that could not be removed is named by the
// output it was for.
TEST_F(ReplacementRules, FailedCommitWhoseTemporaryFileCannotBeRemovedReportsBothNamingTheOutput) {
  WriteFileBytes(dir / "out.csv", kPrevious);
  RunOptions faults;
  faults.environment = {{"LD_PRELOAD", FAULT_SHIM},
                        {"FAULT_SHIM_RENAME_ERRNO", std::to_string(EXDEV)},
                        {"FAULT_SHIM_UNLINK_ERRNO", std::to_string(EBUSY)},
                        {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  RunResult run = Run("out.csv", false, faults);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Morvane: Fatal Error - " + std::string(std::strerror(EXDEV)) +
                         "\nMorvane: Fatal Error - Cannot delete out.csv: " + std::strerror(EBUSY) +
                         "\nMorvane: Fatal Error - Conversion failed...could not create out.csv\n");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(ReadFileBytes(dir / "out.csv"), kPrevious);
}

// In a sticky folder that anyone may write, a link is followed only when it is the caller's or the
// folder owner's, as the system's fs.protected_symlinks has it, whether the system enforces that or
// not: another user's link there must not lead a run by root to root's files.
TEST_F(ReplacementRules, LinksOfOtherUsersInASharedStickyFolderAreNotFollowed) {
  REQUIRE_NOBODY();
  ASSERT_EQ(::mkdir((dir / "shared").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((dir / "shared").c_str(), 01777), 0);
  WriteFileBytes(dir / "root.csv", kPrevious);
  for (const char* link : {"shared/theirs.csv", "shared/mine.csv"}) {
    ASSERT_EQ(::symlink((dir / "root.csv").c_str(), (dir / link).c_str()), 0);
  }
  ASSERT_EQ(::lchown((dir / "shared/theirs.csv").c_str(), static_cast<uid_t>(nobody.uid), static_cast<gid_t>(nobody.gid)), 0);
  ExpectRefused(Run("shared/theirs.csv"), "shared/theirs.csv");
  EXPECT_EQ(ReadFileBytes(dir / "root.csv"), kPrevious);
  // A device is written directly, so a link to one is held to the same rule.
  ASSERT_EQ(::symlink("/dev/null", (dir / "shared/device.csv").c_str()), 0);
  ASSERT_EQ(::lchown((dir / "shared/device.csv").c_str(), static_cast<uid_t>(nobody.uid), static_cast<gid_t>(nobody.gid)), 0);
  ExpectRefused(Run("shared/device.csv"), "shared/device.csv");
  // The folder's link to it, beside the output's name, is another user's too.
  ASSERT_EQ(::symlink((dir / "shared").c_str(), (dir / "shared/folder").c_str()), 0);
  ASSERT_EQ(::lchown((dir / "shared/folder").c_str(), static_cast<uid_t>(nobody.uid), static_cast<gid_t>(nobody.gid)), 0);
  ExpectRefused(Run("shared/folder/mine.csv"), "shared/folder/mine.csv");
  EXPECT_EQ(ReadFileBytes(dir / "root.csv"), kPrevious);

  RunResult own = Run("shared/mine.csv");
  EXPECT_EQ(own.exitStatus, 0) << own.err;
  EXPECT_EQ(ReadFileBytes(dir / "root.csv"), expected);
  EXPECT_TRUE(S_ISLNK(StatOf(dir / "shared/mine.csv").st_mode));
}

TEST_F(ReplacementRules, NamesThatAPlainOpenRefusesAreRefusedBeforeAnyWork) {
  ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
  const std::vector<std::string> before = dir.Entries();
  ExpectRefused(Run("loop-a"), "loop-a");
  EXPECT_TRUE(S_ISLNK(StatOf(dir / "loop-a").st_mode));
  ExpectRefused(Run(""), "");
  RunOptions readOnly;
  readOnly.readOnlyDescriptors = {{4, dir / "expected.csv"}};
  ExpectRefused(Run("/dev/fd/4", false, readOnly), "/dev/fd/4");
  EXPECT_EQ(ReadFileBytes(dir / "expected.csv"), expected);
  EXPECT_EQ(dir.Entries(), before);
}

}  // namespace
