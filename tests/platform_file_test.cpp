// The file layer: buffered reading and seeking, text-mode writing, sticky write errors and the
// replacement of an output only when it is complete.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/replacement_file.h"
#include "platform/stdio_file.h"
#include "tests/support/process_helpers.h"

using namespace morvane::detail;

using testproc::FileExists;
using testproc::ReadFileBytes;
using testproc::TempDir;
using testproc::WriteFileBytes;

namespace {

std::string Read(CFile& file, std::size_t count) {
  std::string bytes(count, '\0');
  bytes.resize(file.Read(bytes.data(), count));
  return bytes;
}

// `count` letters, a to z over and over.
std::string Letters(int count) {
  std::string content;
  for (int i = 0; i < count; ++i) content += static_cast<char>('a' + i % 26);
  return content;
}

// Writes `count` letters into a file, opens it for reading and answers the letters.
std::string OpenLetters(const TempDir& dir, int count, CStdioFile& file) {
  const std::string content = Letters(count);
  WriteFileBytes(dir / "in.bin", content);
  if (!file.Open((dir / "in.bin").c_str(), CFile::modeRead | CFile::typeBinary)) ADD_FAILURE() << "cannot open";
  return content;
}

}  // namespace

TEST(StdioFileRead, DeliversFewerBytesAtTheEndAndSeeksAnywhere) {
  TempDir dir;
  CStdioFile file;
  const std::string content = OpenLetters(dir, 200000, file);
  EXPECT_EQ(Read(file, 5), "abcde");
  // Back inside the buffer, far ahead of it, and past the end.
  file.Seek(2, CFile::begin);
  EXPECT_EQ(Read(file, 3), "cde");
  file.Seek(150001, CFile::begin);
  EXPECT_EQ(Read(file, 2), content.substr(150001, 2));
  file.Seek(199998, CFile::begin);
  EXPECT_EQ(Read(file, 10), content.substr(199998));
  EXPECT_EQ(Read(file, 10), "");
  // 64-bit positions beyond the end are valid; reading there finds nothing.
  EXPECT_EQ(file.Seek(std::int64_t{5} << 32, CFile::begin), std::int64_t{5} << 32);
  EXPECT_EQ(Read(file, 4), "");
  // A large read bypasses the buffer and still lines up with small reads around it.
  file.Seek(10, CFile::begin);
  EXPECT_EQ(Read(file, 100000), content.substr(10, 100000));
  EXPECT_EQ(Read(file, 3), content.substr(100010, 3));
}

TEST(StdioFileRead, ReadsAtPositionsLeaveTheFilePositionAndTheBufferAlone) {
  TempDir dir;
  CStdioFile file;
  const std::string content = OpenLetters(dir, 100000, file);
  ASSERT_TRUE(file.ReadsAtPositions());
  EXPECT_EQ(Read(file, 3), "abc");
  std::string bytes(70000, '\0');
  EXPECT_EQ(file.ReadAt(bytes.data(), bytes.size(), 5), bytes.size());
  EXPECT_EQ(bytes, content.substr(5, 70000));
  // Fewer at the end, none beyond it, and a negative position raises.
  EXPECT_EQ(file.ReadAt(bytes.data(), 10, 99996), 4u);
  EXPECT_EQ(bytes.substr(0, 4), content.substr(99996));
  EXPECT_EQ(file.ReadAt(bytes.data(), 10, std::int64_t{5} << 32), 0u);
  EXPECT_THROW(file.ReadAt(bytes.data(), 1, -1), CFileException);
  // The sequential reads carry on where they were.
  EXPECT_EQ(Read(file, 3), "def");
}

TEST(StdioFileRead, NegativePositionRaisesWithTheSystemDescription) {
  TempDir dir;
  WriteFileBytes(dir / "in.bin", "xyz");
  CStdioFile file;
  ASSERT_TRUE(file.Open((dir / "in.bin").c_str(), CFile::modeRead | CFile::typeBinary));
  try {
    file.Seek(-1, CFile::begin);
    FAIL() << "a negative position must raise";
  } catch (const CFileException& error) {
    char description[128];
    ASSERT_TRUE(error.GetErrorMessage(description, sizeof description));
    EXPECT_STREQ(description, std::strerror(EINVAL));
  }
}

// Pipes, FIFOs and devices open too: the end-to-end tests read them.
TEST(StdioFileOpen, MissingFilesAndDirectoriesDoNotOpenForReading) {
  TempDir dir;
  CStdioFile file;
  CFileException error;
  EXPECT_FALSE(file.Open((dir / "missing.wfm").c_str(), CFile::modeRead | CFile::typeBinary, &error));
  EXPECT_EQ(error.OsError(), ENOENT);
  EXPECT_FALSE(file.Open(dir.Path().c_str(), CFile::modeRead | CFile::typeBinary, &error));
  EXPECT_EQ(error.OsError(), EISDIR);
}

// Text mode names CR LF as the line end; every byte, a "\n" included, is stored as written, small
// writes through the buffer and large ones past it alike.
TEST(StdioFileWrite, TextModeEndsLinesWithCrLfAndStoresEveryByteAsWritten) {
  TempDir dir;
  std::string big(3 * CStdioFile::kWriteBufferSize, 'x');
  big[5] = '\n';
  big[big.size() - 1] = '\n';
  CStdioFile file;
  ASSERT_TRUE(file.Open((dir / "out.txt").c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText));
  EXPECT_EQ(file.LineEnd(), "\r\n");
  file.Write("a\nb\r\n\n", 6);
  file.Write("\x00\xff", 2);
  file.Write(big.data(), big.size());
  file.Close();
  EXPECT_EQ(ReadFileBytes(dir / "out.txt"), std::string("a\nb\r\n\n\x00\xff", 8) + big);

  CStdioFile binary;
  ASSERT_TRUE(binary.Open((dir / "out.bin").c_str(), CFile::modeCreate | CFile::modeWrite));
  EXPECT_EQ(binary.LineEnd(), "\n");
}

TEST(StdioFileWrite, AFailedWriteFailsEveryLaterWriteAndTheClose) {
  CStdioFile file;
  ASSERT_TRUE(file.Open("/dev/full", CFile::modeWrite | CFile::typeText));
  file.Write("buffered\n", 9);  // still in the buffer
  EXPECT_THROW(file.Flush(), CFileException);
  EXPECT_THROW(file.Write("x", 1), CFileException);
  try {
    file.Close();
    FAIL() << "closing a failed output must raise";
  } catch (const CFileException& error) {
    EXPECT_EQ(error.OsError(), ENOSPC);
  }
  EXPECT_FALSE(file.IsOpen());
}

class ReplacementFileTest : public ::testing::Test {
 protected:
  void WriteThrough(ReplacementFile& file, const std::string& text) { file.Write(text.data(), text.size()); }
  TempDir dir;
};

TEST_F(ReplacementFileTest, ThePreviousFileStaysUntilCommitAndNoTemporaryRemains) {
  WriteFileBytes(dir / "out.csv", "previous");
  {
    ReplacementFile file;
    ASSERT_TRUE(file.Create((dir / "out.csv").c_str(), nullptr));
    EXPECT_EQ(file.LineEnd(), "\r\n");  // opened in text mode
    WriteThrough(file, "new\r\n");
    file.Flush();
    EXPECT_EQ(ReadFileBytes(dir / "out.csv"), "previous");
    // The temporary file beside the output has no name where the file system allows it.
    EXPECT_LE(dir.Entries().size(), 2u);
    file.Commit();
  }
  EXPECT_EQ(ReadFileBytes(dir / "out.csv"), "new\r\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.csv"});
}

TEST_F(ReplacementFileTest, RoomSetAsideIsGivenBackAndNeverChangesTheBytes) {
  const std::string text = Letters(300000);
  for (std::int64_t room : {std::int64_t{64} << 20, std::int64_t{1} << 60}) {
    SCOPED_TRACE(room);
    {
      ReplacementFile file;
      ASSERT_TRUE(file.Create((dir / "out.csv").c_str(), nullptr, false));
      WriteThrough(file, text.substr(0, 1000));
      // 64 MiB is set aside; more than the disk has free is not, and is no failure either.
      file.SetAsideRoom(room);
      WriteThrough(file, text.substr(1000));
      file.Commit();
    }
    EXPECT_EQ(ReadFileBytes(dir / "out.csv"), text);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "out.csv").c_str(), &info), 0);
    EXPECT_LT(static_cast<std::int64_t>(info.st_blocks) * 512, std::int64_t{4} << 20);
  }
}

TEST_F(ReplacementFileTest, DiscardAndDestructionLeaveThePreviousFileAsItWas) {
  WriteFileBytes(dir / "out.csv", "previous");
  {
    ReplacementFile file;
    ASSERT_TRUE(file.Create((dir / "out.csv").c_str(), nullptr));
    WriteThrough(file, "partial");
    file.Discard();
  }
  {
    ReplacementFile file;
    ASSERT_TRUE(file.Create((dir / "fresh.csv").c_str(), nullptr));
    WriteThrough(file, "abandoned");
  }
  EXPECT_EQ(ReadFileBytes(dir / "out.csv"), "previous");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out.csv"});
}

TEST_F(ReplacementFileTest, NewFileGetsThePlainCreatePermissions) {
  mode_t previous = umask(027);
  {
    ReplacementFile file;
    ASSERT_TRUE(file.Create((dir / "out.csv").c_str(), nullptr));
    file.Commit();
  }
  umask(previous);
  struct stat info {};
  ASSERT_EQ(stat((dir / "out.csv").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(ReplacementFileTest, ASymbolicLinkKeepsPointingAtTheReplacedTarget) {
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0700), 0);
  WriteFileBytes(dir / "real/data.csv", "old");
  ASSERT_EQ(symlink("real/data.csv", (dir / "link.csv").c_str()), 0);
  ReplacementFile file;
  ASSERT_TRUE(file.Create((dir / "link.csv").c_str(), nullptr));
  WriteThrough(file, "fresh");
  file.Commit();
  struct stat info {};
  ASSERT_EQ(lstat((dir / "link.csv").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadFileBytes(dir / "real/data.csv"), "fresh");
}

TEST_F(ReplacementFileTest, ADeviceIsWrittenDirectlyAndNeverRemoved) {
  ReplacementFile file;
  ASSERT_TRUE(file.Create("/dev/null", nullptr));
  EXPECT_TRUE(file.WritesDirectly());
  WriteThrough(file, "discarded text");
  file.Discard();
  EXPECT_TRUE(FileExists("/dev/null"));
}

TEST_F(ReplacementFileTest, AMissingDirectoryFailsToCreate) {
  ReplacementFile file;
  CFileException error;
  EXPECT_FALSE(file.Create((dir / "no/such/out.csv").c_str(), &error));
  EXPECT_EQ(error.OsError(), ENOENT);
  EXPECT_FALSE(file.IsOpen());
}
