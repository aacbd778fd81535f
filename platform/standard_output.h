// Whether an output name designates the process's own standard output.
#pragma once

#include <string>

namespace morvane::detail {

namespace standard_output {

// True when `path` names the very file that descriptor 1 has open: /dev/stdout, /dev/fd/1, or any
// other name of the same pipe or file. False for a character device (a terminal, /dev/null), which
// holds no data, and when either cannot be examined.
bool IsStandardOutput(const std::string& path);

}  // namespace standard_output

}  // namespace morvane::detail
