// Carries out a command line that holds options: help, version, a look at files, or conversions in
// either form.
#pragma once

#include "app/options.h"

namespace morvane::cli {

// Answers the exit status: 0 when everything succeeded, 1 when a file failed, 2 for a command line
// that cannot be carried out as written.
int RunWithOptions(const ParsedCommandLine& parsed);

}  // namespace morvane::cli
