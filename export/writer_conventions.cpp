#include "export/writer_conventions.h"

#include "export/failure_report.h"

namespace morvane::detail {

namespace {
// Per thread, so that conversions running side by side each report to their own listener.
thread_local ProgressListener* progressListener = nullptr;
}  // namespace

void ReportFileException(const CFileException& exception) {
  char description[128];
  exception.GetErrorMessage(description, sizeof description);
  ReportFailure(description, exception.FileName());
}

std::string_view GetLineTerminator(const CFile& file) { return file.LineEnd(); }

}  // namespace morvane::detail

morvane::ProgressListener* morvane::ListenToProgress(ProgressListener* listener) {
  using detail::progressListener;
  ProgressListener* previous = progressListener;
  progressListener = listener;
  return previous;
}

namespace morvane::detail {

int NotifyProgress(double fractionDone, std::int64_t pointsDone) {
  if (progressListener != nullptr) progressListener->Progress(fractionDone, pointsDone);
  return 0;
}

}  // namespace morvane::detail
