// The exception that every file operation raises on failure. It carries the operating system's
// description of the error, which the writers print in their file-error line.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

namespace morvane::detail {

class CFileException : public std::exception {
 public:
  enum Cause { none = 0, genericException, fileNotFound, accessDenied, badSeek, hardIO, diskFull };

  CFileException() = default;
  CFileException(int cause, int osError, std::string fileName = {}, std::string description = {});

  // From an errno value: the description is the system's text for it.
  static CFileException FromErrno(int osError, std::string fileName = {});

  // Copies at most maxChars - 1 characters of the description and a terminating zero.
  bool GetErrorMessage(char* buffer, std::size_t maxChars) const;

  const char* what() const noexcept override { return description_.c_str(); }
  int Cause() const { return cause_; }
  int OsError() const { return osError_; }
  const std::string& FileName() const { return fileName_; }

  // Refills an existing record, as an open failure does with the caller's record.
  void Assign(const CFileException& other) { *this = other; }

 private:
  int cause_ = none;
  int osError_ = -1;
  std::string fileName_;
  std::string description_;
};

}  // namespace morvane::detail
