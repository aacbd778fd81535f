// What the run asks of the dispatcher. Point and frame numbers count from 1; each writer clips them.
#pragma once

#include <cstdint>

class CStdioFile;
class QuenWfmBase;

// Export format codes, chosen by the command-line switch.
enum ExportFormat : std::int32_t { kFormatCsv = 1, kFormatTxt = 2, kFormatMcad = 3, kFormatMlab = 4 };

struct ConversionRequest {
  std::int32_t format = 0;
  CStdioFile* outputFile = nullptr;  // not owned
  QuenWfmBase* waveform = nullptr;   // not owned
  std::int32_t firstPoint = 1;
  std::int32_t lastPoint = 0;
  std::int32_t orientation = 1;      // database traversal, 1 to 4
  std::int32_t includeHeader = 1;
  CStdioFile* headerFile = nullptr;  // the math writers' header values; none by default
  std::int32_t firstFrame = 1;
  std::int32_t lastFrame = 1;
};
