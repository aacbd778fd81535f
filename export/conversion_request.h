// What the run asks of the dispatcher. Point and frame numbers count from 1; each writer clips them.
#pragma once

#include <cstdint>

#include "morvane/export_settings.h"

namespace morvane::detail {

class CStdioFile;
class WaveformSource;

// The settings are the library's public ones.
using morvane::DefaultExportSettings;
using morvane::ExportSettings;

struct ConversionRequest {
  std::int32_t format = 0;           // a code of the format table
  CStdioFile* outputFile = nullptr;  // not owned
  WaveformSource* source = nullptr;  // the waveform to convert; not owned
  CStdioFile* headerFile = nullptr;  // the math writers' header values, or none; not owned
  ExportSettings settings;
};

}  // namespace morvane::detail
