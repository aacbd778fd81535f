// The help and version texts, on the standard output.
#pragma once

namespace morvane::cli {

void PrintHelp();
void PrintVersion();

}  // namespace morvane::cli
