#include "export/export_dispatcher.h"

#include <new>
#include <string>

#include "export/database_writers.h"
#include "export/export_format.h"
#include "export/failure_report.h"
#include "export/waveform_writers.h"
#include "export/writer_conventions.h"
#include "platform/stdio_file.h"
#include "wfm/waveform_source.h"

namespace {

bool RunWriter(const ConversionRequest& request, const ExportFormat& format, bool isDatabase,
               const ExportTuning& tuning) {
  CStdioFile& output = *request.outputFile;
  WaveformSource& source = *request.source;
  const ExportSettings& s = request.settings;
  const std::string_view separator = format.separator;
  const NumberSpelling spelling{s.notANumber, s.exactNumbers};
  switch (format.family) {
    case WriterFamily::spreadsheet:
      if (isDatabase) {
        return WriteSpreadsheetDatabase(output, source, s.firstPoint, s.lastPoint, separator, s.orientation,
                                        s.includeHeader, tuning, spelling);
      }
      return WriteSpreadsheetWaveform(output, source, s.firstPoint, s.lastPoint, separator, s.includeHeader,
                                      s.firstFrame, s.lastFrame, tuning, spelling);
    case WriterFamily::mathPackage:
      if (isDatabase) {
        return WriteMathDatabase(output, source, s.firstPoint, s.lastPoint, s.orientation, separator,
                                 s.includeHeader, request.headerFile, tuning, spelling);
      }
      return WriteMathWaveform(output, source, s.firstPoint, s.lastPoint, separator, s.includeHeader,
                               request.headerFile, s.firstFrame, s.lastFrame, tuning, spelling);
  }
  return false;
}

}  // namespace

void DiscardFailedOutput(CStdioFile& output) {
  std::string path = output.GetFilePath();
  try {
    output.Discard();
  } catch (const CFileException& error) {
    char description[128];
    error.GetErrorMessage(description, sizeof description);
    ReportFailure("Cannot delete " + path + ": " + description);
  }
}

std::int32_t ConvertWaveform(const ConversionRequest& request, const ExportTuning& tuning) {
  const bool isDatabase = request.source->Waveform().IsWaveformDatabase();
  bool succeeded = false;
  if (const ExportFormat* format = FindFormatByCode(request.format)) {
    try {
      succeeded = RunWriter(request, *format, isDatabase, tuning);
    } catch (const std::bad_alloc&) {
      ReportFailure("Out of memory");
    }
  }
  if (succeeded) return 0;
  DiscardFailedOutput(*request.outputFile);
  return 1;
}
