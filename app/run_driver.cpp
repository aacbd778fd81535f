#include "app/run_driver.h"

#include <optional>
#include <string>

#include "app/clipping_warning.h"
#include "app/progress_meter.h"
#include "library/conversion_steps.h"
#include "library/waveform_file_parts.h"
#include "morvane/conversion.h"
#include "morvane/error.h"
#include "platform/console.h"

using console::PrintLine;
using console::Stream;

namespace {

void PrintConversionFailed(const std::string& outputName) {
  PrintLine(Stream::error, {"Morvane: Fatal Error - Conversion failed...could not create ", outputName});
}

// "for reading..." in the specified form; the converter form gives the system's reason.
void PrintCannotOpen(const RunRequest& run, const morvane::Error& error, const char* purpose) {
  if (!run.reporting.converterLines) {
    PrintLine(Stream::error, {"Morvane: Fatal Error - Cannot open ", error.FileName(), " for ", purpose, "..."});
    return;
  }
  PrintLine(Stream::error,
            {"Morvane: Fatal Error - Cannot open ", error.FileName(), " for ", purpose, ": ", error.Reason()});
}

// The reasons after the first: an unfinished output that could not be removed.
void PrintFurtherReasons(const morvane::Error& error) {
  for (std::size_t i = 1; i < error.Reasons().size(); ++i) {
    PrintLine(Stream::error, {"Morvane: Fatal Error - ", error.Reasons()[i]});
  }
}

// The lines of a failed run.
void PrintFailure(const RunRequest& run, const morvane::Error& error) {
  switch (error.Kind()) {
    case morvane::ErrorKind::cannotOpenInput:
    case morvane::ErrorKind::cannotCreateOutput:
      PrintCannotOpen(run, error, error.Kind() == morvane::ErrorKind::cannotOpenInput ? "reading" : "writing");
      PrintFurtherReasons(error);
      return;
    case morvane::ErrorKind::notConvertible:
    case morvane::ErrorKind::invalidRequest:
    case morvane::ErrorKind::conversionFailed:
      for (const std::string& reason : error.Reasons()) PrintLine(Stream::error, {"Morvane: Fatal Error - ", reason});
      break;
  }
  PrintConversionFailed(run.outputName);
}

void PrintSuccess(const RunRequest& run) {
  if (run.reporting.quiet) return;
  // The converter form keeps the standard output for data.
  PrintLine(run.reporting.converterLines ? Stream::error : Stream::status,
            {"Morvane: Success.  ", run.inputName, " converted to ", run.outputName});
}

// Missing values are written as such, but a reader that skips "#N/A" lines, or a zero count,
// would hide them: a cut file is named with what it lacks.
void WarnOfMissingValues(const morvane::WaveformFile& input) {
  const morvane::CurveDelivery delivery = input.Delivery();
  if (delivery.missing == 0) return;
  PrintLine(Stream::error, {"Morvane: Warning - ", input.Path(), " is truncated: ", std::to_string(delivery.missing),
                            " of ", std::to_string(delivery.asked), input.Info().isDatabase ? " cells" : " points",
                            " are missing"});
}

}  // namespace

int RunConversion(const RunRequest& run) {
  try {
    morvane::WaveformFile input(run.inputName);
    {
      std::optional<ProgressMeter> meter;
      morvane::ConvertWithStepBeforeWriting(input, run, [&] {
        if (run.clipping.frames || run.clipping.points) CheckNamedRanges(*input.Internals().waveform, run);
        meter.emplace(run.reporting.progress, run.inputName);
      });
    }
    WarnOfMissingValues(input);
  } catch (const morvane::Error& error) {
    PrintFailure(run, error);
    return 1;
  }
  PrintSuccess(run);
  return 0;
}
