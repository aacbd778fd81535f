// One conversion from the command line: converts through the library and prints the run's lines.
// Answers the exit status.
#pragma once

#include "app/run_request.h"

namespace morvane::cli {

// The converter form's status of a file that was converted, but with points or cells missing for a
// cause other than the end of the file: a read error, or an input that changed while it was read.
inline constexpr int kConvertedWithDataMissing = 3;

// What RunConversion answers, when told to, instead of failing for want of file descriptors (the
// process's or the system's): nothing was written or printed, and the run may be tried again once
// fewer files are open.
inline constexpr int kOutOfFileDescriptors = -1;

int RunConversion(const RunRequest& run, bool mayRetryWithFewerFiles = false);

}  // namespace morvane::cli
