// What a waveform file holds, as `morvane --info` shows it. Both raise Error (notConvertible) for a
// file that cannot be converted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "morvane/waveform_file.h"

namespace morvane {

// Lines for a terminal: the name, then a fact a line; texts from the file are escaped.
std::vector<std::string> InfoLines(WaveformFile& input, std::string_view name);

// One JSON object on one line, its first member "file": `name` (the file's path when not given).
// Numbers read back exactly; a header value that is no finite number is null.
std::string InfoJson(WaveformFile& input, std::string_view name);
std::string InfoJson(WaveformFile& input);

}  // namespace morvane
