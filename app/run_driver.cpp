#include "app/run_driver.h"

#include <optional>
#include <string>

#include "app/clipping_warning.h"
#include "app/input_check.h"
#include "app/progress_meter.h"
#include "export/conversion_request.h"
#include "export/export_dispatcher.h"
#include "export/writer_conventions.h"
#include "platform/console.h"
#include "platform/interrupt_cleanup.h"
#include "platform/replacement_file.h"
#include "platform/stdio_file.h"
#include "wfm/quen_wfm.h"

using console::PrintLine;
using console::Stream;

namespace {

void PrintConversionFailed(const std::string& outputName) {
  PrintLine(Stream::error, {"Morvane: Fatal Error - Conversion failed...could not create ", outputName});
}

// "for reading..." in the specified form; the converter form gives the system's reason.
void PrintCannotOpen(const RunRequest& run, const std::string& name, const char* purpose,
                     const CFileException& error) {
  if (!run.reporting.converterLines) {
    PrintLine(Stream::error, {"Morvane: Fatal Error - Cannot open ", name, " for ", purpose, "..."});
    return;
  }
  PrintLine(Stream::error, {"Morvane: Fatal Error - Cannot open ", name, " for ", purpose, ": ", error.what()});
}

void PrintSuccess(const RunRequest& run) {
  if (run.reporting.quiet) return;
  // The converter form keeps the standard output for data.
  PrintLine(run.reporting.converterLines ? Stream::error : Stream::status,
            {"Morvane: Success.  ", run.inputName, " converted to ", run.outputName});
}

ExportTuning TuningFor(const RunRequest& run) {
  ExportTuning tuning = ExportTuning::ForThisMachine();
  if (run.formattingThreads > 0) tuning.threads = run.formattingThreads;
  return tuning;
}

// Missing values are written as such, but a reader that skips "#N/A" lines, or a zero count,
// would hide them: a cut file is named with what it lacks.
void WarnOfMissingValues(QuenWfm& waveform, const std::string& inputName) {
  const QuenWfm::CurveDelivery& delivery = waveform.Delivery();
  if (delivery.missing == 0) return;
  PrintLine(Stream::error, {"Morvane: Warning - ", inputName, " is truncated: ", std::to_string(delivery.missing),
                            " of ", std::to_string(delivery.asked), waveform.IsWaveformDatabase() ? " cells" : " points",
                            " are missing"});
}

}  // namespace

ConversionRequest ConversionRequestFor(const RunRequest& run, CStdioFile& outputFile, WaveformSource& source,
                                       CStdioFile* headerFile) {
  ConversionRequest request;
  request.format = run.format;
  request.outputFile = &outputFile;
  request.source = &source;
  request.headerFile = headerFile;
  request.settings = run.settings;
  return request;
}

int RunConversion(const RunRequest& run) {
  const std::string& inputName = run.inputName;
  const std::string& outputName = run.outputName;
  interrupt_cleanup::InstallHandlers();

  CStdioFile inputFile;
  CFileException openError(CFileException::none, -1);
  if (!inputFile.Open(inputName.c_str(), CFile::modeRead | CFile::typeBinary | CFile::shareExclusive,
                      &openError)) {
    PrintCannotOpen(run, inputName, "reading", openError);
    return 1;
  }
  // Nothing locks the input here, so writing over it under another form of its name is refused by
  // file identity.
  if (inputFile.IsSameFileAs(outputName.c_str())) {
    PrintCannotOpen(run, outputName, "writing", CFileException(CFileException::accessDenied, -1, outputName, "it is the input"));
    return 1;
  }

  QuenWfm waveform(&inputFile);
  if (std::optional<std::string> problem = DescribeUnconvertibleInput(waveform, inputName)) {
    PrintLine(Stream::error, {"Morvane: Fatal Error - ", *problem});
    PrintConversionFailed(outputName);
    return 1;
  }
  WarnAboutClipping(waveform, run);

  const bool textMode = !run.settings.unixLineEnds;
  ReplacementFile outputFile;
  CFileException createError;
  if (!outputFile.Create(outputName.c_str(), &createError, textMode)) {
    PrintCannotOpen(run, outputName, "writing", createError);
    return 1;
  }

  ReplacementFile headerFile;
  const bool separateHeader = !run.headerFileName.empty();
  if (separateHeader && !headerFile.Create(run.headerFileName.c_str(), &createError, textMode)) {
    PrintCannotOpen(run, run.headerFileName, "writing", createError);
    return 1;
  }

  int result = 1;
  {
    ProgressMeter meter(run.reporting.progress, inputName);
    result = ConvertWaveform(
        ConversionRequestFor(run, outputFile, waveform, separateHeader ? &headerFile : nullptr), TuningFor(run));
  }

  inputFile.Abort();
  if (result == 0) {
    // Success means the whole text reached the files and took their names.
    try {
      if (separateHeader) headerFile.Commit();
      outputFile.Commit();
    } catch (const CFileException& error) {
      ReportFileException(error);
      result = 1;
    }
  }

  if (result != 0) {
    PrintConversionFailed(outputName);
  } else {
    WarnOfMissingValues(waveform, inputName);
    PrintSuccess(run);
  }
  return result;
}
