// The one exception that the library raises: what failed, the file concerned and why.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace morvane {

enum class ErrorKind {
  cannotOpenInput,     // the input cannot be opened for reading
  notConvertible,      // the input holds nothing that can be converted
  cannotCreateOutput,  // an output cannot be created, or names the input itself
  conversionFailed,    // writing the output failed; nothing of it is left under its name
  invalidRequest,      // the request names no format, or a read lies outside the record
};

class Error : public std::runtime_error {
 public:
  // `reason` is the system's or the reader's own words; what() joins it to the situation.
  Error(ErrorKind kind, std::string fileName, std::string reason);
  // A failed conversion may give several reasons, in the order in which they arose: the file
  // error, then a failure to remove the unfinished output.
  Error(ErrorKind kind, std::string fileName, std::vector<std::string> reasons);
  // A file that cannot be opened: the system's error number too.
  Error(ErrorKind kind, std::string fileName, std::string reason, int systemError);

  ErrorKind Kind() const { return kind_; }
  const std::string& FileName() const { return fileName_; }
  // The first reason, or nothing when none was given.
  const std::string& Reason() const;
  const std::vector<std::string>& Reasons() const { return reasons_; }
  // The errno value of a file that could not be opened, or 0.
  int SystemError() const { return systemError_; }

 private:
  ErrorKind kind_;
  std::string fileName_;
  std::vector<std::string> reasons_;
  int systemError_ = 0;
};

}  // namespace morvane
