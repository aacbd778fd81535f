#include "app/run_driver.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "app/clipping_warning.h"
#include "app/progress_meter.h"
#include "app/shown_name.h"
#include "app/spreadsheet_limit.h"
#include "platform/text_escape.h"
#include "morvane/conversion.h"
#include "morvane/export_extent.h"
#include "morvane/error.h"
#include "platform/broken_pipe.h"
#include "platform/console.h"
#include "platform/interrupt_cleanup.h"
#include "platform/standard_output.h"

namespace morvane::cli {

namespace broken_pipe = detail::broken_pipe;
namespace console = detail::console;
namespace interrupt_cleanup = detail::interrupt_cleanup;
namespace standard_output = detail::standard_output;
namespace text_escape = detail::text_escape;


using console::PrintLine;
using console::Stream;

namespace {

void PrintConversionFailed(const RunRequest& run) {
  if (run.reporting.converterLines) {
    PrintLine(Stream::error, {"Morvane: Fatal Error - ", ShownName(run, run.inputName), " was not converted"});
    return;
  }
  PrintLine(Stream::error,
            {"Morvane: Fatal Error - Conversion failed...could not create ", ShownName(run, run.outputName)});
}

// "for reading..." in the specified form; the converter form gives the system's reason.
void PrintCannotOpen(const RunRequest& run, const morvane::Error& error, const char* purpose) {
  const std::string file = ShownName(run, error.FileName());
  if (!run.reporting.converterLines) {
    PrintLine(Stream::error, {"Morvane: Fatal Error - Cannot open ", file, " for ", purpose, "..."});
    return;
  }
  PrintLine(Stream::error, {"Morvane: Fatal Error - Cannot open ", file, " for ", purpose, ": ", error.Reason()});
}

void PrintReason(const std::string& reason) {
  PrintLine(Stream::error, {"Morvane: Fatal Error - ", text_escape::EscapedName(reason)});
}

// The reasons after the first: an unfinished output that could not be removed.
void PrintFurtherReasons(const morvane::Error& error) {
  for (std::size_t i = 1; i < error.Reasons().size(); ++i) PrintReason(error.Reasons()[i]);
}

// The first reason of a failed conversion: the specified form prints the system's words alone, the
// converter form names the file that failed.
void PrintFirstReason(const RunRequest& run, const morvane::Error& error, const morvane::WaveformFile* input) {
  if (error.Reasons().empty()) return;
  if (!run.reporting.converterLines) return PrintReason(error.Reason());
  // The reader's words name the input as it is shown.
  if (error.Kind() == morvane::ErrorKind::notConvertible && input != nullptr) {
    if (const std::string problem = input->Problem(ShownName(run, run.inputName)); !problem.empty()) {
      return PrintReason(problem);
    }
  }
  if (error.Kind() != morvane::ErrorKind::conversionFailed) return PrintReason(error.Reason());
  const char* action = error.FileName() == run.inputName ? "Cannot read " : "Cannot write ";
  PrintLine(Stream::error,
            {"Morvane: Fatal Error - ", action, ShownName(run, error.FileName()), ": ", error.Reason()});
}

// The lines of a failed run.
void PrintFailure(const RunRequest& run, const morvane::Error& error, const morvane::WaveformFile* input) {
  switch (error.Kind()) {
    case morvane::ErrorKind::cannotOpenInput:
    case morvane::ErrorKind::cannotCreateOutput:
      PrintCannotOpen(run, error, error.Kind() == morvane::ErrorKind::cannotOpenInput ? "reading" : "writing");
      PrintFurtherReasons(error);
      return;
    case morvane::ErrorKind::notConvertible:
    case morvane::ErrorKind::invalidRequest:
    case morvane::ErrorKind::conversionFailed:
      PrintFirstReason(run, error, input);
      PrintFurtherReasons(error);
      break;
  }
  PrintConversionFailed(run);
}

void PrintSuccess(const RunRequest& run) {
  if (run.reporting.quiet) return;
  // The converter form keeps the standard output for data.
  PrintLine(run.reporting.converterLines ? Stream::error : Stream::status,
            {"Morvane: Success.  ", ShownName(run, run.inputName), " converted to ", ShownName(run, run.outputName)});
}

std::string OfText(std::int64_t part, std::int64_t whole, const char* units) {
  return std::to_string(part) + " of " + std::to_string(whole) + " " + units;
}

// What the export left out because the file ends before it, as the writers clipped it.
std::vector<std::string> CutParts(const RunRequest& run, morvane::WaveformFile& input) {
  const morvane::ExportExtent extent = morvane::Extent(input, run.format, run.settings);
  std::vector<std::string> parts;
  if (input.Info().isDatabase) {
    if (extent.writtenCells < extent.recordCells) {
      parts.push_back(OfText(extent.recordCells - extent.writtenCells, extent.recordCells, "cells") +
                      " lie past its end and are left out");
    }
    return parts;
  }
  const std::int64_t writtenFrames = extent.writtenFrames.count;
  if (writtenFrames < extent.recordFrames) {
    parts.push_back(OfText(extent.recordFrames - writtenFrames, extent.recordFrames, "frames") +
                    " lie past its end and are left out");
  }
  if (writtenFrames > 0 && extent.writtenPoints < extent.recordPoints) {
    parts.push_back("frame " + std::to_string(extent.writtenFrames.first + 1) + " ends with the file after " +
                    OfText(extent.writtenPoints, extent.recordPoints, "points"));
  }
  return parts;
}

// "points 65537 to 131072 are missing", "cell 8 is missing", "points 3 to 9 of frame 2 are missing".
std::string LostText(const morvane::ReadFailure& failure) {
  const bool one = failure.first == failure.last;
  std::string text = failure.cells ? (one ? "cell " : "cells ") : (one ? "point " : "points ");
  text += std::to_string(failure.first + 1);
  if (!one) text += " to " + std::to_string(failure.last + 1);
  if (!failure.cells && failure.frame > 0) text += " of frame " + std::to_string(failure.frame + 1);
  return text + (one ? " is missing" : " are missing");
}

// A read error costs what it hits, and is named with the system's reason and where it struck.
void WarnOfReadErrors(const RunRequest& run, const morvane::WaveformFile& input,
                      const morvane::CurveDelivery& delivery) {
  const std::string name = ShownName(run, input.Path());
  for (const morvane::ReadFailure& failure : delivery.readFailures) {
    PrintLine(Stream::error, {"Morvane: Warning - ", name, ": read error at byte ", std::to_string(failure.offset),
                              " (", failure.reason, "): ", LostText(failure)});
  }
  const auto unlisted = delivery.readFailureCount - static_cast<std::int64_t>(delivery.readFailures.size());
  if (unlisted > 0) {
    PrintLine(Stream::error, {"Morvane: Warning - ", name, ": ", std::to_string(unlisted), " more read errors"});
  }
}

// Missing values are written as such, but a reader that skips "#N/A" lines, or a zero count,
// would hide them: a cut file is named with what it lacks, and with what it made the export leave out.
void WarnOfTruncation(const RunRequest& run, morvane::WaveformFile& input, const morvane::CurveDelivery& delivery) {
  std::vector<std::string> parts = CutParts(run, input);
  const std::int64_t beyondTheEnd = delivery.missing - delivery.lostToReadErrors;
  if (beyondTheEnd != 0) {
    parts.push_back(OfText(beyondTheEnd, delivery.asked, input.Info().isDatabase ? "cells" : "points") +
                    " are missing");
  }
  if (parts.empty()) return;
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : "; ") + part;
  PrintLine(Stream::error, {"Morvane: Warning - ", ShownName(run, input.Path()), " is truncated: ", joined});
}

// Says what the conversion lacks; answers whether anything of what the file was to give is missing
// for a cause other than its end: a read error, or a file that changed while it was read.
bool WarnOfMissingValues(const RunRequest& run, morvane::WaveformFile& input) {
  const morvane::CurveDelivery delivery = input.Delivery();
  WarnOfReadErrors(run, input, delivery);
  WarnOfTruncation(run, input, delivery);
  const std::string change = input.ChangeSinceOpened();
  if (!change.empty()) {
    PrintLine(Stream::error,
              {"Morvane: Warning - ", ShownName(run, input.Path()), " changed while it was converted: ", change});
  }
  return delivery.readFailureCount > 0 || !change.empty();
}

// A reader that has gone (`morvane -t csv -o - big.wfm | head`) is no failure of the converter
// form: it ends at once, with no word and the status of SIGPIPE, as any producer in a pipeline does.
void EndIfTheReaderHasGone(const RunRequest& run, const morvane::Error& error) {
  if (!run.reporting.converterLines || error.Kind() != morvane::ErrorKind::conversionFailed) return;
  if (!standard_output::IsStandardOutput(run.outputName) || !broken_pipe::StandardOutputHasNoReader()) return;
  interrupt_cleanup::EndAsByBrokenPipe();
}

}  // namespace

int RunConversion(const RunRequest& run, bool mayRetryWithFewerFiles) {
  bool dataMissing = false;
  std::optional<morvane::WaveformFile> input;
  try {
    input.emplace(run.inputName);
    {
      std::optional<ProgressMeter> meter;
      morvane::Convert(*input, run, [&] {
        if (run.clipping.frames || run.clipping.points || run.clipping.times) {
          CheckNamedRanges(*input, run);
        }
        const RunReporting& r = run.reporting;
        meter.emplace(r.progress, ShownName(run, run.inputName),
                      r.runCount >= 2 ? std::to_string(r.runNumber) + "/" + std::to_string(r.runCount) : "");
      });
    }
    dataMissing = WarnOfMissingValues(run, *input);
    WarnOfSpreadsheetLimit(run, *input);
  } catch (const morvane::Error& error) {
    const bool outOfFiles = error.SystemError() == EMFILE || error.SystemError() == ENFILE;
    if (mayRetryWithFewerFiles && outOfFiles) return kOutOfFileDescriptors;
    EndIfTheReaderHasGone(run, error);
    PrintFailure(run, error, input ? &*input : nullptr);
    return 1;
  }
  PrintSuccess(run);
  // The specified form's statuses are fixed; its warnings say what is missing.
  return dataMissing && run.reporting.converterLines ? kConvertedWithDataMissing : 0;
}

}  // namespace morvane::cli
