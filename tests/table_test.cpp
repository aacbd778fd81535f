// --table as the program writes it: the exact bytes of small tables of a waveform, of several
// frames and of a database in each orientation, and the options it refuses. The read-back by
// pandas against the plain layouts is tests/tables/read_back.py.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/options.h"
#include "tests/support/process_helpers.h"
#include "wfm_builder/wfm_builder.h"

using namespace morvane;
using namespace morvane::cli;

using testproc::ReadFileBytes;
using testproc::RunMorvaneIn;
using testproc::RunResult;
using testproc::TempDir;

namespace {

// Three frames of four points, 0.5 ms apart with the trigger at the second; a sample not a number.
wfmtest::WfmRecipe ThreeFrames() {
  wfmtest::WfmRecipe recipe;
  recipe.sampleFormat = wfmtest::kFloat64;
  recipe.raw = {0.25, -1, 2e-7, 3, 10, 11, std::numeric_limits<double>::quiet_NaN(), 13, 20, 21, 22, 1.0 / 3};
  recipe.frames = 3;
  recipe.sampleInterval = 5e-4;
  recipe.horizontalOffset = -5e-4;
  recipe.label = "CH\"2\"";
  recipe.verticalUnits = "V";
  return recipe;
}

// Three columns by two rows: cell (c, r) holds 10c + r; rows at -1 and -0.5.
wfmtest::WfmRecipe SmallDatabase() {
  wfmtest::WfmRecipe recipe;
  recipe.database = true;
  recipe.cells = {{0, 1}, {10, 11}, {20, 21}};
  recipe.sampleInterval = 1e-6;
  recipe.horizontalOffset = -1e-6;
  recipe.verticalInterval = 0.5;
  recipe.verticalOffset = -1;
  recipe.verticalUnits = "V";
  return recipe;
}

class Tables : public ::testing::Test {
 protected:
  void SetUp() override {
    wfmtest::WriteWfm(dir_ / "three.wfm", ThreeFrames());
    wfmtest::WriteWfm(dir_ / "db.wfm", SmallDatabase());
  }

  std::string Output(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"-q", "--line-ends", "lf", "-o", "out"});
    const RunResult run = RunMorvaneIn(dir_, arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return ReadFileBytes(dir_ / "out");
  }

  TempDir dir_;
};

TEST_F(Tables, AWaveformIsANamesLineThenATimeAndAValuePerFrameOnEachLine) {
  EXPECT_EQ(Output({"-t", "csv", "--table", "three.wfm"}),
            "\"time [s]\",\"CH\"\"2\"\" frame 1 [V]\",\"CH\"\"2\"\" frame 2 [V]\",\"CH\"\"2\"\" frame 3 [V]\"\n"
            "-0.0005,0.25,10,20\n"
            "0,-1,11,21\n"
            "0.0005,2e-007,#N/A,22\n"
            "0.001,3,13,0.3333333\n");
  // One frame: no frame in the name; the tab and the exact numbers as for the layouts.
  EXPECT_EQ(Output({"-t", "txt", "--table", "--frames", "3", "--exact", "three.wfm"}),
            "\"time [s]\"\t\"CH\"\"2\"\" [V]\"\n-5e-004\t20\n0\t21\n5e-004\t22\n0.001\t0.3333333333333333\n");
  // By time and thinned, without the names.
  EXPECT_EQ(Output({"-t", "csv", "--table", "--no-header", "--time", "0:", "--every", "2", "three.wfm"}),
            "0,-1,11,21\n0.001,3,13,0.3333333\n");
  // The math layouts: the points x frames matrix alone.
  EXPECT_EQ(Output({"-t", "mcad", "--table", "--nan", "nan", "three.wfm"}),
            "0.25\t10\t20\n-1\t11\t21\n2e-007\tnan\t22\n3\t13\t0.3333333\n");
  // The first form takes it too; its single frame is the first.
  RunMorvaneIn(dir_, {"three.wfm", "/CSV", "first.csv", "--table"});
  EXPECT_EQ(ReadFileBytes(dir_ / "first.csv"), "\"time [s]\",\"CH\"\"2\"\" [V]\"\r\n-0.0005,0.25\r\n0,-1\r\n0.0005,2e-007\r\n0.001,3\r\n");
}

TEST_F(Tables, ADatabaseIsACornerAndTheColumnTimesThenARowValueAndItsCountsOnEachLine) {
  EXPECT_EQ(Output({"-t", "csv", "--table", "db.wfm"}),
            "\"value [V] \\ time [s]\",-1e-006,0,1e-006\n-1,0,10,20\n-0.5,1,11,21\n");
  EXPECT_EQ(Output({"-t", "csv", "--table", "--orientation", "rows-down", "db.wfm"}),
            "\"value [V] \\ time [s]\",-1e-006,0,1e-006\n-0.5,1,11,21\n-1,0,10,20\n");
  EXPECT_EQ(Output({"-t", "txt", "--table", "--orientation", "columns-up", "db.wfm"}),
            "\"time [s] \\ value [V]\"\t-1\t-0.5\n-1e-006\t0\t1\n0\t10\t11\n1e-006\t20\t21\n");
  EXPECT_EQ(Output({"-t", "csv", "--table", "--orientation", "columns-down", "--time", "0:", "db.wfm"}),
            "\"time [s] \\ value [V]\",-0.5,-1\n0,11,10\n1e-006,21,20\n");
  // The math layouts' matrix is a table already.
  EXPECT_EQ(Output({"-t", "mlab", "--table", "db.wfm"}), Output({"-t", "mlab", "db.wfm"}));
}

TEST(TableOptions, FormatsWithoutATableAndAHeaderFileAreRefused) {
  auto usageError = [](std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "morvane");
    const ParsedCommandLine parsed = ParseOptions(static_cast<int>(arguments.size()), arguments.data());
    return parsed.action == Action::usageError ? parsed.usageError : "(accepted)";
  };
  EXPECT_EQ(usageError({"-t", "npy", "--table", "x.wfm"}), "option --table applies to text formats only, not to npy");
  EXPECT_EQ(usageError({"-t", "mlab", "--table", "--header-file", "h", "x.wfm"}),
            "--table writes no header values; it takes no --header-file");
  EXPECT_EQ(usageError({"-t", "txt", "--table", "x.wfm"}), "(accepted)");
}

}  // namespace
