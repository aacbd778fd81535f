#include "export/export_dispatcher.h"

#include <new>
#include <string>

#include "export/export_format.h"
#include "export/failure_report.h"
#include "export/writer_conventions.h"
#include "platform/stdio_file.h"
#include "wfm/waveform_source.h"

namespace morvane::detail {

namespace {

WriterJob JobFor(const ConversionRequest& request, const ExportFormat& format, const ExportTuning& tuning) {
  WriterJob job;
  job.settings = request.settings;
  // Only the switches' layouts keep a first frame's whole record when the file holds part of it: an
  // array of the converter form alone never holds points that a tiny file merely claims. (A picture
  // is bounded by its pixels, and shows what the file lacks as a gap.)
  if (format.formatSwitch.empty() && !format.picture) job.settings.firstFrameEndsWithFile = true;
  job.tuning = tuning;
  job.separator = format.separator;
  job.headerFile = request.headerFile;
  return job;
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
      const FormatWriter writer = format->WriterFor(isDatabase, request.settings.table && format->HasTable());
      succeeded = writer(*request.outputFile, *request.source, JobFor(request, *format, tuning));
    } catch (const std::bad_alloc&) {
      ReportFailure("Out of memory");
    }
  }
  if (succeeded) return 0;
  DiscardFailedOutput(*request.outputFile);
  return 1;
}

}  // namespace morvane::detail
