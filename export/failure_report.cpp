#include "export/failure_report.h"

#include "platform/console.h"

namespace morvane::detail {

namespace {
// Per thread, so that conversions running side by side each keep their own reasons.
thread_local FailureReport* currentReport = nullptr;
}  // namespace

FailureReport::FailureReport() : previous_(currentReport) { currentReport = this; }

FailureReport::~FailureReport() { currentReport = previous_; }

void ReportFailure(std::string reason, const std::string& file) {
  if (currentReport != nullptr) {
    if (currentReport->failedFile_.empty()) currentReport->failedFile_ = file;
    currentReport->reasons_.push_back(std::move(reason));
    return;
  }
  console::PrintLine(console::Stream::error, {"Morvane: Fatal Error - ", reason});
}

}  // namespace morvane::detail
