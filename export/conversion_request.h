// What the run asks of the dispatcher. Point and frame numbers count from 1; each writer clips them.
#pragma once

#include <cstdint>
#include <string>

class CStdioFile;
class WaveformSource;

// The choices of an export. Whoever builds the request makes them (the command line sets those of a
// run that is told nothing); the zeros only keep a field from ever being indeterminate.
struct ExportSettings {
  std::int32_t firstPoint = 0;
  std::int32_t lastPoint = 0;     // 0 or less, or beyond the record: through the last point
  std::int32_t orientation = 0;   // database traversal, 1 to 4
  std::int32_t includeHeader = 0;
  std::int32_t firstFrame = 0;
  std::int32_t lastFrame = 0;
  std::string notANumber = "#N/A";  // the text of a sample that is not a number
  bool exactNumbers = false;        // every number in its shortest form that reads back exactly
  bool unixLineEnds = false;        // lines end with LF alone instead of CR LF
};

struct ConversionRequest {
  std::int32_t format = 0;           // a code of the format table
  CStdioFile* outputFile = nullptr;  // not owned
  WaveformSource* source = nullptr;  // the waveform to convert; not owned
  CStdioFile* headerFile = nullptr;  // the math writers' header values, or none; not owned
  ExportSettings settings;
};
