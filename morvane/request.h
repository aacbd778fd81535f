// One conversion of a waveform file into a text file: the names, the format and the settings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "morvane/export_settings.h"

namespace morvane {

struct Request {
  std::string inputName;
  std::string outputName;
  std::int32_t format = 0;     // a format code, see FormatCode
  std::string headerFileName;  // where the math-package layouts put their header values; empty: nowhere
  ExportSettings settings = DefaultExportSettings();
  unsigned formattingThreads = 0;  // 0: DefaultFormattingThreads()
};

// One formatting thread per CPU the process may use (at most 64), or MORVANE_THREADS (1 to 64).
unsigned DefaultFormattingThreads();

// The code of a format by its name: "csv", "txt", "mcad" or "mlab". Raises Error (invalidRequest)
// for any other name.
std::int32_t FormatCode(std::string_view name);

}  // namespace morvane
