// The Windows build's own file rules, through the built program: names in any script and of any
// length, a target that may not be written, a failed run that leaves the previous output and no
// temporary file behind, and the input under another spelling refused as the output.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/wide_names.h"
#include "tests/support/expected_layouts.h"
#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"

using morvane::detail::wide_names::SystemName;
using morvane::detail::wide_names::WideFromUtf8;
using testproc::ReadFileBytes;
using testproc::RunMorvaneIn;
using testproc::RunResult;
using testproc::TempDir;
using testtext::SuccessLine;

namespace {

std::string TwelvePointBytes() {
  wfmtest::WfmRecipe recipe;
  for (int i = 0; i < 12; ++i) recipe.raw.push_back(i * 7 % 11 - 5);
  recipe.scale = 0.125;
  const std::vector<std::uint8_t> bytes = wfmtest::BuildWfm(recipe);
  return std::string(bytes.begin(), bytes.end());
}

std::string NameLines(const std::string& derived) {
  return "Morvane: No output file name specified\nMorvane: Using " + derived + " for output filename...\n";
}

// The text that a plain ASCII name converts to, for comparison.
std::string ReferenceCsv(const TempDir& dir) {
  testproc::WriteFileBytes(dir / "reference.wfm", TwelvePointBytes());
  const RunResult run = RunMorvaneIn(dir, {"reference.wfm", "/CSV", "reference.csv"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return ReadFileBytes(dir / "reference.csv");
}

// A file's bytes by a name of any length.
std::string ReadLongName(const std::string& name) {
  HANDLE file = CreateFileW(SystemName(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(cannot be opened)";
  std::string bytes(1 << 16, '\0');
  DWORD got = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(file);
  bytes.resize(got);
  return bytes;
}

void WriteLongName(const std::string& name, const std::string& bytes) {
  HANDLE file = CreateFileW(SystemName(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
  DWORD put = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(file);
  ASSERT_EQ(put, bytes.size());
}

}  // namespace

// The shell hands the program UTF-16; the name reaches the file system whole, and the messages
// show it as UTF-8 on a redirected stream.
TEST(WindowsFiles, ANameInAnyScriptIsConvertedAndShown) {
  TempDir dir;
  const std::string expected = ReferenceCsv(dir);
  for (const std::string stem : {"Messung \xc3\xa4\xc3\xb6\xc3\xbc", "\xe6\xb8\xac\xe5\xae\x9a", "\xce\xbc" "s-\xe2\x82\xac"}) {
    SCOPED_TRACE(stem);
    testproc::WriteFileBytes(dir / (stem + ".wfm"), TwelvePointBytes());
    const RunResult run = RunMorvaneIn(dir, {stem + ".wfm", "/CSV"});
    EXPECT_EQ(run.out, NameLines(stem + ".csv") + SuccessLine(stem + ".wfm", stem + ".csv"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(ReadFileBytes(dir / (stem + ".csv")), expected);
  }
}

// Past 260 characters a Win32 name needs the "\\?\" form, which the program gives every name.
TEST(WindowsFiles, ANameLongerThan260CharactersIsReadAndWritten) {
  TempDir dir;
  const std::string expected = ReferenceCsv(dir);
  const std::string folder = std::string(120, 'f') + "/" + std::string(120, 'g');
  ASSERT_TRUE(CreateDirectoryW(SystemName(dir / std::string(120, 'f')).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(SystemName(dir / folder).c_str(), nullptr));
  const std::string input = folder + "/" + std::string(40, 'w') + ".wfm";
  ASSERT_GT((dir / input).size(), 260u);
  WriteLongName(dir / input, TwelvePointBytes());
  for (const std::string& output : {folder + "/" + std::string(40, 'w') + ".csv", folder + "/given.csv"}) {
    SCOPED_TRACE(output.substr(folder.size()));
    const bool derived = output.find("given") == std::string::npos;
    std::vector<std::string> arguments{input, "/CSV"};
    if (!derived) arguments.push_back(output);
    const RunResult run = RunMorvaneIn(dir, arguments);
    EXPECT_EQ(run.out, (derived ? NameLines(output) : "") + SuccessLine(input, output));
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(ReadLongName(dir / output), expected);
  }
}

// A read-only file is refused as a plain open for writing refuses it: no temporary file takes its
// name, and nothing in the folder changes.
TEST(WindowsFiles, AReadOnlyTargetIsRefusedAndKept) {
  TempDir dir;
  testproc::WriteFileBytes(dir / "in.wfm", TwelvePointBytes());
  testproc::WriteFileBytes(dir / "out.csv", "kept\r\n");
  ASSERT_TRUE(SetFileAttributesW(WideFromUtf8(dir / "out.csv").c_str(), FILE_ATTRIBUTE_READONLY));
  const RunResult run = RunMorvaneIn(dir, {"in.wfm", "/CSV", "out.csv"});
  EXPECT_EQ(run.err, "Morvane: Fatal Error - Cannot open out.csv for writing...\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(ReadFileBytes(dir / "out.csv"), "kept\r\n");
  EXPECT_EQ(GetFileAttributesW(WideFromUtf8(dir / "out.csv").c_str()) & FILE_ATTRIBUTE_READONLY,
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.wfm", "out.csv"}));
  SetFileAttributesW(WideFromUtf8(dir / "out.csv").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The output's temporary file is made before the header values' file, which cannot be: the run
// fails, the previous output stays byte for byte, and no temporary file is left in the folder.
TEST(WindowsFiles, AFailedConversionKeepsThePreviousOutputAndLeavesNoTemporaryFile) {
  TempDir dir;
  testproc::WriteFileBytes(dir / "in.wfm", TwelvePointBytes());
  testproc::WriteFileBytes(dir / "out.dat", "previous\r\n");
  testproc::WriteFileBytes(dir / "in.hdr", "read-only header values\r\n");
  ASSERT_TRUE(SetFileAttributesW(WideFromUtf8(dir / "in.hdr").c_str(), FILE_ATTRIBUTE_READONLY));
  const RunResult run = RunMorvaneIn(dir, {"-t", "mcad", "--header-file", "in.hdr", "-o", "out.dat", "in.wfm"});
  EXPECT_NE(run.exitStatus, 0);
  EXPECT_NE(run.err.find("in.hdr"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileBytes(dir / "out.dat"), "previous\r\n");
  EXPECT_EQ(ReadFileBytes(dir / "in.hdr"), "read-only header values\r\n");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.hdr", "in.wfm", "out.dat"}));
  SetFileAttributesW(WideFromUtf8(dir / "in.hdr").c_str(), FILE_ATTRIBUTE_NORMAL);

  // The same run with a header file that can be written replaces both.
  const RunResult fine = RunMorvaneIn(dir, {"-q", "-t", "mcad", "--header-file", "in.hdr", "-o", "out.dat", "in.wfm"});
  EXPECT_EQ(fine.exitStatus, 0) << fine.err;
  EXPECT_NE(ReadFileBytes(dir / "out.dat"), "previous\r\n");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.hdr", "in.wfm", "out.dat"}));
}

// The same file under another spelling is the input all the same: found by its volume and file
// index, not by its name. The input is left as it was.
TEST(WindowsFiles, TheInputUnderAnotherPathIsRefusedAsTheOutput) {
  TempDir dir;
  const std::string input = TwelvePointBytes();
  testproc::WriteFileBytes(dir / "scope.wfm", input);
  for (const std::string& output : {std::string(".\\scope.wfm"), std::string("SCOPE.WFM"), std::string("./Scope.wfm"),
                                    dir / "scope.wfm"}) {
    SCOPED_TRACE(output);
    const RunResult run = RunMorvaneIn(dir, {"scope.wfm", "/CSV", output});
    EXPECT_EQ(run.err, "Morvane: Fatal Error - Cannot open " + output + " for writing...\n");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(ReadFileBytes(dir / "scope.wfm"), input);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"scope.wfm"});
  }
}
