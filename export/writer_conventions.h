// What every writer shares: the line end, the file-error line and the progress hook.
#pragma once

#include <cstdint>

#include <string_view>

#include "platform/file.h"
#include "platform/file_exception.h"

// Reports the error's description as the reason of a failure (see failure_report.h).
void ReportFileException(const CFileException& exception);

// What every line written to `file` ends with: the file's own line end, CR LF in text mode.
std::string_view GetLineTerminator(const CFile& file);

// Whoever shows the progress of the conversions that run on one thread.
class ProgressListener {
 public:
  virtual void Progress(double fractionDone, std::int64_t pointsDone) = 0;

 protected:
  ~ProgressListener() = default;
};

// Sends the progress of the conversions on the calling thread to `listener` (nullptr: nowhere).
// Answers the listener it replaces.
ProgressListener* ListenToProgress(ProgressListener* listener);

// Called by the writers on the thread that writes, after each line or block of lines, with the
// fraction done and the points (or database cells) written so far. 0 means continue, and it always
// answers 0: progress never cancels a conversion.
int NotifyProgress(double fractionDone, std::int64_t pointsDone);
