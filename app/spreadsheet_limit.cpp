#include "app/spreadsheet_limit.h"

#include <string>

#include "app/shown_name.h"
#include "export/export_format.h"
#include "export/output_lines.h"
#include "library/waveform_file_parts.h"
#include "platform/console.h"

namespace morvane::cli {

using namespace detail;

void WarnOfSpreadsheetLimit(const RunRequest& run, morvane::WaveformFile& input) {
  const ExportFormat* format = FindFormatByCode(run.format);
  // The first form's messages stay as they are.
  if (!run.reporting.converterLines || format == nullptr || !format->IsSpreadsheet()) return;
  const std::int64_t lines = OutputLineCount(*input.Internals().waveform, run.settings, *format);
  if (lines <= kSpreadsheetRows) return;
  console::PrintLine(console::Stream::error,
                     {"Morvane: Warning - ", ShownName(run, run.outputName), " has ", std::to_string(lines),
                      " lines; the common spreadsheets keep only the first ", std::to_string(kSpreadsheetRows),
                      " rows: thin it with --time or --every"});
}

}  // namespace morvane::cli
