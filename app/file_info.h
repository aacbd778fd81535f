// --info and --json: what a user wants to know about a waveform file before converting it.
#pragma once

#include <string>
#include <vector>

namespace morvane::cli {

// What --info shows, for each input; answers 0 when every file could be read, 1 otherwise.
int PrintFileInfo(const std::vector<std::string>& inputs, bool asJson);

}  // namespace morvane::cli
