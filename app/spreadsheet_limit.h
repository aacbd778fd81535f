// The common spreadsheets keep the first 1,048,576 rows of a file and drop the rest without a
// word: a converter-form output for them that is longer is said, with the options that thin it.
#pragma once

#include <cstdint>

#include "app/run_request.h"
#include "morvane/waveform_file.h"

namespace morvane::cli {

inline constexpr std::int64_t kSpreadsheetRows = 1048576;

// One warning line when the run's csv or txt output holds more lines than a spreadsheet keeps.
void WarnOfSpreadsheetLimit(const RunRequest& run, morvane::WaveformFile& input);

}  // namespace morvane::cli
