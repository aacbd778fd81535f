// Many conversions in one command: each on its own, a failure reported on its own line and never
// stopping the others; several at a time with jobs above 1.
#pragma once

#include <cstddef>
#include <vector>

#include "app/run_request.h"

namespace morvane::cli {

// Answers 0 when every run succeeded, 1 when any failed, else 3 when any was converted with data
// missing. With two or more runs a summary line ends the report,
// unless quiet.
int RunBatch(std::vector<RunRequest> runs, unsigned jobs, bool quiet);

// The formatting threads of each run when `jobs` of `runs` go at once on a machine that gives one
// conversion `machineThreads`: together they take no more than one conversion alone would.
unsigned FormattingThreadsPerRun(unsigned machineThreads, unsigned jobs, std::size_t runs);

}  // namespace morvane::cli
