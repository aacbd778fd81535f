#include "platform/standard_output.h"

#include <sys/stat.h>
#include <unistd.h>

namespace morvane::detail {

namespace standard_output {

bool IsStandardOutput(const std::string& path) {
  struct stat output {};
  struct stat named {};
  if (::fstat(STDOUT_FILENO, &output) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  // A device such as /dev/null or a terminal keeps no data that a status line could corrupt.
  if (S_ISCHR(output.st_mode)) return false;
  return output.st_dev == named.st_dev && output.st_ino == named.st_ino;
}

}  // namespace standard_output

}  // namespace morvane::detail
