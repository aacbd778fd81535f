// The ranges the user named against the record: a range that the record clips is said with what is
// exported instead, and one that starts past its end is refused.
#pragma once

#include "app/run_request.h"
#include "morvane/waveform_file.h"

namespace morvane::cli {

// Prints one warning line on the error stream for each named range that the writers will clip.
// A range that starts past the end of the record raises morvane::Error: nothing the file holds
// would be exported.
void CheckNamedRanges(morvane::WaveformFile& input, const RunRequest& run);

}  // namespace morvane::cli
