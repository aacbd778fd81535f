#include "app/run_driver.h"

#include <optional>
#include <string>

#include "app/input_check.h"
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

void PrintCannotWrite(const std::string& outputName) {
  PrintLine(Stream::error, {"Morvane: Fatal Error - Cannot open ", outputName, " for writing..."});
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

ConversionRequest ConversionRequestFor(const RunRequest& run, CStdioFile& outputFile, QuenWfmBase& waveform,
                                       CStdioFile* headerFile) {
  ConversionRequest request;
  request.format = run.format;
  request.outputFile = &outputFile;
  request.waveform = &waveform;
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
    PrintLine(Stream::error, {"Morvane: Fatal Error - Cannot open ", inputName, " for reading..."});
    return 1;
  }
  // Nothing locks the input here, so writing over it under another form of its name is refused by
  // file identity.
  if (inputFile.IsSameFileAs(outputName.c_str())) {
    PrintCannotWrite(outputName);
    return 1;
  }

  QuenWfm waveform(&inputFile);
  if (std::optional<std::string> problem = DescribeUnconvertibleInput(waveform, inputName)) {
    PrintLine(Stream::error, {"Morvane: Fatal Error - ", *problem});
    PrintConversionFailed(outputName);
    return 1;
  }

  ReplacementFile outputFile;
  CFileException createError;
  if (!outputFile.Create(outputName.c_str(), &createError)) {
    PrintCannotWrite(outputName);
    return 1;
  }

  ReplacementFile headerFile;
  const bool separateHeader = !run.headerFileName.empty();
  if (separateHeader && !headerFile.Create(run.headerFileName.c_str(), &createError)) {
    PrintCannotWrite(run.headerFileName);
    return 1;
  }

  int result = ConvertWaveform(
      ConversionRequestFor(run, outputFile, waveform, separateHeader ? &headerFile : nullptr),
      ExportTuning::ForThisMachine());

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
    PrintLine(Stream::status, {"Morvane: Success.  ", inputName, " converted to ", outputName});
  }
  return result;
}
