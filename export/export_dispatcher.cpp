#include "export/export_dispatcher.h"

#include <new>
#include <string>

#include "export/database_writers.h"
#include "export/waveform_writers.h"
#include "export/writer_conventions.h"
#include "platform/console.h"
#include "platform/stdio_file.h"
#include "wfm/quen_wfm_base.h"

namespace {

bool RunWriter(const ConversionRequest& request, bool isDatabase, std::string_view separator,
               const ExportTuning& tuning) {
  CStdioFile& output = *request.outputFile;
  QuenWfmBase& waveform = *request.waveform;
  const bool spreadsheet = request.format == kFormatCsv || request.format == kFormatTxt;
  if (spreadsheet && !isDatabase) {
    return WriteSpreadsheetWaveform(output, waveform, request.firstPoint, request.lastPoint, separator,
                                    request.includeHeader, request.firstFrame, request.lastFrame, tuning);
  }
  if (!spreadsheet && !isDatabase) {
    return WriteMathWaveform(output, waveform, request.firstPoint, request.lastPoint, separator,
                             request.includeHeader, request.headerFile, request.firstFrame, request.lastFrame,
                             tuning);
  }
  if (spreadsheet) {
    return WriteSpreadsheetDatabase(output, waveform, request.firstPoint, request.lastPoint, separator,
                                    request.orientation, request.includeHeader);
  }
  return WriteMathDatabase(output, waveform, request.firstPoint, request.lastPoint, request.orientation, separator,
                           request.includeHeader, request.headerFile);
}

void DiscardFailedOutput(CStdioFile& output) {
  std::string path = output.GetFilePath();
  try {
    output.Discard();
  } catch (const CFileException& error) {
    char description[128];
    error.GetErrorMessage(description, sizeof description);
    console::PrintLine(console::Stream::error,
                       {"Morvane: Fatal Error - Cannot delete ", path, ": ", description});
  }
}

}  // namespace

std::int32_t ConvertWaveform(const ConversionRequest& request, const ExportTuning& tuning) {
  const bool isDatabase = request.waveform->IsWaveformDatabase();
  bool succeeded = false;
  if (request.format >= kFormatCsv && request.format <= kFormatMlab) {
    const std::string_view separator = request.format == kFormatCsv ? "," : "\t";
    try {
      succeeded = RunWriter(request, isDatabase, separator, tuning);
    } catch (const std::bad_alloc&) {
      console::PrintLine(console::Stream::error, {"Morvane: Fatal Error - Out of memory"});
    }
  }
  if (succeeded) return 0;
  DiscardFailedOutput(*request.outputFile);
  return 1;
}
