#include "morvane/conversion.h"

#include "export/export_dispatcher.h"
#include "export/export_format.h"
#include "export/failure_report.h"
#include "export/writer_conventions.h"
#include "library/request_mapping.h"
#include "library/waveform_file_parts.h"
#include "morvane/error.h"
#include "platform/replacement_file.h"
#include "platform/stream_file.h"

namespace morvane::detail {

ConversionRequest ConversionRequestFor(const morvane::Request& request, CStdioFile& outputFile,
                                       WaveformSource& source, CStdioFile* headerFile) {
  ConversionRequest conversion;
  conversion.format = request.format;
  conversion.outputFile = &outputFile;
  conversion.source = &source;
  conversion.headerFile = headerFile;
  conversion.settings = request.settings;
  return conversion;
}

}  // namespace morvane::detail

namespace morvane {

using namespace detail;

namespace {

void RequireFormat(std::int32_t format) {
  if (FindFormatByCode(format) == nullptr) {
    throw Error(ErrorKind::invalidRequest, {}, "no format has the code " + std::to_string(format));
  }
}

// A database in no known order would be written as nothing at all.
void RequireSettings(const ExportSettings& settings) {
  if (settings.orientation < 1 || settings.orientation > 4) {
    throw Error(ErrorKind::invalidRequest, {},
                "orientation " + std::to_string(settings.orientation) + " is none of 1 to 4");
  }
}

void CreateOutput(ReplacementFile& file, const std::string& name, const ExportSettings& settings, const CFile& input) {
  CFileException error;
  if (!file.Create(name.c_str(), &error, !settings.unixLineEnds)) {
    throw Error(ErrorKind::cannotCreateOutput, name, error.what(), error.OsError());
  }
  if (file.Overwrites(input)) {
    DiscardFailedOutput(file);
    throw Error(ErrorKind::cannotCreateOutput, name, "it is the input");
  }
  file.SyncOnCommit(settings.syncToDisk);
}

ExportTuning TuningFor(const Request& request) { return ExportTuning::WithThreads(request.formattingThreads); }

// The file whose operation failed (the output, or the file of its header values), so that the
// error names it.
std::string FailedFileOf(const FailureReport& report, const Request& request) {
  return report.FailedFile().empty() ? request.outputName : report.FailedFile();
}

}  // namespace

void Convert(const Request& request) {
  WaveformFile input(request.inputName);
  Convert(input, request);
}

void Convert(WaveformFile& input, const Request& request) { Convert(input, request, {}); }

void Convert(WaveformFile& input, const Request& request,
                                  const std::function<void()>& beforeWriting) {
  RequireFormat(request.format);
  RequireSettings(request.settings);
  auto& parts = PartsOf(input);
  // As the run's steps are ordered, an output that cannot be created is reported before anything
  // about the input's contents. Nothing locks the input, so writing over it under another form of
  // its name is refused by the identity of the file that each output would write or replace.
  FailureReport report;
  ReplacementFile outputFile;
  CreateOutput(outputFile, request.outputName, request.settings, parts.file);
  ReplacementFile headerFile;
  const bool separateHeader = !request.headerFileName.empty();
  auto discardOutputs = [&] {
    if (separateHeader) DiscardFailedOutput(headerFile);
    DiscardFailedOutput(outputFile);
  };
  try {
    if (separateHeader) CreateOutput(headerFile, request.headerFileName, request.settings, parts.file);
    parts.RequireConvertible();
  } catch (const Error& error) {
    discardOutputs();
    if (report.Reasons().empty()) throw;
    // An output that could not be removed is said after what failed.
    std::vector<std::string> reasons = error.Reasons();
    reasons.insert(reasons.end(), report.Reasons().begin(), report.Reasons().end());
    throw Error(error.Kind(), error.FileName(), std::move(reasons));
  }
  if (beforeWriting) beforeWriting();

  if (ConvertWaveform(ConversionRequestFor(request, outputFile, *parts.waveform, separateHeader ? &headerFile : nullptr),
                      TuningFor(request)) != 0) {
    // The output is discarded already; the header values go with it.
    if (separateHeader) DiscardFailedOutput(headerFile);
    throw Error(ErrorKind::conversionFailed, FailedFileOf(report, request), report.Reasons());
  }
  // Success means the whole text reached the files and took their names. The output's text is
  // written out first: a failure there leaves the header values' file as it was.
  try {
    outputFile.Flush();
    if (separateHeader) headerFile.Commit();
    outputFile.Commit();
  } catch (const CFileException& error) {
    ReportFileException(error);
    discardOutputs();
    throw Error(ErrorKind::conversionFailed, FailedFileOf(report, request), report.Reasons());
  }
}

void Convert(WaveformFile& input, std::int32_t format, const ExportSettings& settings, std::ostream& output) {
  RequireFormat(format);
  RequireSettings(settings);
  Request request;
  request.format = format;
  request.settings = settings;
  QuenWfm& waveform = *ConvertiblePartsOf(input).waveform;
  StreamFile stream(output, !settings.unixLineEnds);
  FailureReport report;
  if (ConvertWaveform(ConversionRequestFor(request, stream, waveform, nullptr),
                      TuningFor(request)) != 0) {
    throw Error(ErrorKind::conversionFailed, "the output stream", report.Reasons());
  }
  try {
    stream.Close();
  } catch (const CFileException& error) {
    ReportFileException(error);
    throw Error(ErrorKind::conversionFailed, "the output stream", report.Reasons());
  }
}

}  // namespace morvane
