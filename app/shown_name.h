// How a message shows a file name. A name may hold any byte: its control characters are escaped so
// that it cannot drive the terminal. In the converter form the names that stand for the standard
// streams are shown as what they are, since the user wrote "-", not a path.
#pragma once

#include <string>

#include "app/run_request.h"

namespace morvane::cli {

std::string ShownName(const std::string& path, bool converterForm);

inline std::string ShownName(const RunRequest& run, const std::string& path) {
  return ShownName(path, run.reporting.converterLines);
}

}  // namespace morvane::cli
