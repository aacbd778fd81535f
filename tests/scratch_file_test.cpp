// Scratch files leave nothing behind: the unnamed one has no name to leave, the named one goes with
// its object; what is written to the unnamed one maps back byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/scratch_file.h"
#include "tests/support/process_helpers.h"

using namespace morvane::detail;

namespace {

// TMPDIR pointed at a fresh directory while it lives.
class TemporaryDirectoryIs {
 public:
  explicit TemporaryDirectoryIs(const std::string& path) {
    if (const char* old = std::getenv("TMPDIR")) previous_ = old, hadOne_ = true;
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~TemporaryDirectoryIs() {
    if (hadOne_) {
      ::setenv("TMPDIR", previous_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::string previous_;
  bool hadOne_ = false;
};

TEST(ScratchFile, MapsBackWhatWasWrittenAndLeavesNoName) {
  testproc::TempDir dir;
  TemporaryDirectoryIs tmp(dir.Path());
  ScratchFile scratch;
  scratch.Create();
  std::string bytes;
  for (int i = 0; i < 3'000'000; ++i) bytes += static_cast<char>(i * 7 % 251);
  scratch.Write(bytes.data(), 1000);
  scratch.Write(bytes.data() + 1000, bytes.size() - 1000);
  EXPECT_TRUE(dir.Entries().empty());
  std::size_t size = 0;
  const unsigned char* mapped = scratch.MapForReading(size);
  ASSERT_EQ(size, bytes.size());
  EXPECT_EQ(std::memcmp(mapped, bytes.data(), size), 0);
  // Released pages are read again from the file.
  scratch.ReleaseRead(4096, 1'000'000);
  EXPECT_EQ(std::memcmp(mapped, bytes.data(), size), 0);
}

TEST(ScratchFile, AnEmptyOneMapsToNothing) {
  ScratchFile scratch;
  scratch.Create();
  std::size_t size = 1;
  EXPECT_EQ(scratch.MapForReading(size), nullptr);
  EXPECT_EQ(size, 0u);
}

TEST(NamedScratchPath, NamesAnEmptyFileThatGoesWithTheObject) {
  testproc::TempDir dir;
  TemporaryDirectoryIs tmp(dir.Path());
  std::string path;
  {
    NamedScratchPath scratch;
    scratch.Create(".mat");
    path = scratch.Path();
    EXPECT_TRUE(path.starts_with(dir.Path() + "/")) << path;
    EXPECT_TRUE(path.ends_with(".mat")) << path;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
  }
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(NamedScratchPath, FailsWhereNoFileCanBeMade) {
  TemporaryDirectoryIs tmp("/nonexistent-morvane-directory");
  NamedScratchPath named;
  EXPECT_THROW(named.Create(".mat"), CFileException);
  ScratchFile unnamed;
  EXPECT_THROW(unnamed.Create(), CFileException);
}

}  // namespace
