#include "app/run_driver.h"

#include <optional>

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

}  // namespace

ConversionRequest CommandLineRequest(std::int32_t format, CStdioFile& outputFile, QuenWfmBase& waveform) {
  ConversionRequest request;
  request.format = format;
  request.outputFile = &outputFile;
  request.waveform = &waveform;
  request.firstPoint = 1;
  request.lastPoint = waveform.GetRecordLength();
  request.orientation = 1;
  request.includeHeader = 1;
  request.headerFile = nullptr;
  request.firstFrame = 1;
  request.lastFrame = 1;
  return request;
}

int RunConversion(const std::string& inputName, const std::string& outputName, std::int32_t format) {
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

  int result = ConvertWaveform(CommandLineRequest(format, outputFile, waveform), ExportTuning::ForThisMachine());

  inputFile.Abort();
  if (result == 0) {
    // Success means the whole text reached the file and took the output's name.
    try {
      outputFile.Commit();
    } catch (const CFileException& error) {
      ReportFileException(error);
      result = 1;
    }
  }

  if (result != 0) {
    PrintConversionFailed(outputName);
  } else {
    PrintLine(Stream::output, {"Morvane: Success.  ", inputName, " converted to ", outputName});
  }
  return result;
}
