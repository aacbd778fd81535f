/*
 * Warns on the error stream when a converter-form export in a spreadsheet format has too many
 * lines. The count comes from the export's extent, not from reading the output back, and the run's
 * result is untouched.
 */
#include "app/spreadsheet_limit.h"

#include <string>

#include "app/shown_name.h"
#include "morvane/export_extent.h"
#include "morvane/formats.h"
#include "platform/console.h"

namespace morvane::cli {

namespace console = detail::console;


void WarnOfSpreadsheetLimit(const RunRequest& run, morvane::WaveformFile& input) {
  const morvane::FormatInfo* format = morvane::FindFormatByCode(run.format);
  // The first form's messages stay as they are.
  if (!run.reporting.converterLines || format == nullptr || !format->spreadsheet) return;
  const std::int64_t lines = morvane::Extent(input, run.format, run.settings).lines;
  // Exactly 1048576 lines still fit and pass silently; 1048577 is the first count that warns.
  if (lines <= kSpreadsheetRows) return;
  console::PrintLine(console::Stream::error,
                     {"Morvane: Warning - ", ShownName(run, run.outputName), " has ", std::to_string(lines),
                      " lines; the common spreadsheets keep only the first ", std::to_string(kSpreadsheetRows),
                      " rows: thin it with --time or --every"});
}

}  // namespace morvane::cli
