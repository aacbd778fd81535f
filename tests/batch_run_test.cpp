// Runs side by side share the machine's formatting threads rather than each taking them all.
#include <gtest/gtest.h>

#include "app/batch_run.h"

using namespace morvane;
using namespace morvane::cli;

namespace {

TEST(BatchThreads, RunsAtOnceShareTheFormattingThreads) {
  struct Case {
    unsigned machineThreads;
    unsigned jobs;
    std::size_t runs;
    unsigned perRun;
  };
  const Case cases[] = {
      {8, 1, 10, 8},  // one at a time: each run has them all
      {8, 4, 10, 2},
      {8, 3, 10, 2},  // rounded down, never above the machine's
      {8, 4, 2, 4},   // only two runs go at once
      {8, 16, 40, 1}, // more jobs than threads: each run formats on its own thread
      {2, 4, 4, 1},
      {1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.machineThreads << " threads, -j " << c.jobs << ", " << c.runs << " runs");
    EXPECT_EQ(FormattingThreadsPerRun(c.machineThreads, c.jobs, c.runs), c.perRun);
  }
}

}  // namespace
