/*
 * Answers what a caller filling in a Request asks, a format's code and the default thread count;
 * an unmatched name raises an Error without a file name.
 */
#include "morvane/request.h"

#include "export/export_format.h"
#include "export/export_tuning.h"
#include "morvane/error.h"

namespace morvane {

using namespace detail;

std::int32_t FormatCode(std::string_view name) {
  if (const ExportFormat* format = FindFormatByName(name)) return format->code;
  throw Error(ErrorKind::invalidRequest, {}, "no format is named \"" + std::string(name) + "\"");
}

unsigned DefaultFormattingThreads() { return ExportTuning::ForThisMachine().threads; }

}  // namespace morvane
