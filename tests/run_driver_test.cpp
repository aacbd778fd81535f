// The run driver carries every field of the parsed request to the writer, the header file too.
#include <string>

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/run_driver.h"
#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"

using namespace morvane;
using namespace morvane::cli;

using testproc::ReadFileBytes;
using testproc::TempDir;

// Calls RunConversion in-process on a small generated waveform with a point and frame selection,
// then checks status, console line, data file and header file.
TEST(RunDriver, TakesTheWholeRequestIncludingAHeaderFile) {
  TempDir dir;
  wfmtest::WfmRecipe recipe;
  recipe.raw = {10, 11, 12, 20, 21, 22, 30, 31, 32};
  recipe.frames = 3;
  recipe.sampleInterval = 0.5;
  wfmtest::WriteWfm(dir / "in.wfm", recipe);

  RunRequest run;
  run.inputName = dir / "in.wfm";
  run.outputName = dir / "out.dat";
  run.format = FindFormatBySwitch("/MCAD")->code;
  run.headerFileName = dir / "header.dat";
  // Assigning the defaults replaces the whole settings object, so the selections must follow it.
  run.settings = DefaultExportSettings();
  // Counting starts at 1: of frames 10-12, 20-22 and 30-32, the last two remain, each from its
  // second point, giving 21, 22, 31, 32.
  run.settings.firstPoint = 2;
  run.settings.firstFrame = 2;
  run.settings.lastFrame = 3;

  testing::internal::CaptureStdout();
  EXPECT_EQ(RunConversion(run), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Morvane: Success.  " + run.inputName + " converted to " + run.outputName + "\n");
  EXPECT_EQ(ReadFileBytes(run.outputName), "          21\r\n          22\r\n          31\r\n          32\r\n");
  EXPECT_EQ(ReadFileBytes(run.headerFileName), "2\r\n  0.5\r\n-1\r\n           0\r\n           0\r\n2\r\n");
  // The exact listing also fails on any leftover temporary file.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"header.dat", "in.wfm", "out.dat"}));
}
