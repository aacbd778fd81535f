// The reasons that a failing conversion gives: the file error, a failure to remove what it wrote,
// running out of memory. While a FailureReport lives on a thread, the conversions on that thread
// add their reasons to it, so that the caller can raise them; with none, each is printed at once as
// "Morvane: Fatal Error - <reason>".
#pragma once

#include <string>
#include <vector>

namespace morvane::detail {

class FailureReport {
 public:
  FailureReport();
  ~FailureReport();
  FailureReport(const FailureReport&) = delete;
  FailureReport& operator=(const FailureReport&) = delete;

  // In the order in which they arose.
  const std::vector<std::string>& Reasons() const { return reasons_; }
  // The file of the first reason that came from a file operation, or empty.
  const std::string& FailedFile() const { return failedFile_; }

 private:
  friend void ReportFailure(std::string reason, const std::string& file);
  std::vector<std::string> reasons_;
  std::string failedFile_;
  FailureReport* previous_;
};

// `file` names the file that a file operation failed on; empty for other failures.
void ReportFailure(std::string reason, const std::string& file = {});

}  // namespace morvane::detail
