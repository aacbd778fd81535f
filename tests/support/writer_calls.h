// The text writers called with the request's fields one by one, in the order the tests read best:
// each builds the writer's job and calls the writer.
#pragma once

#include <cstdint>
#include <string_view>

#include "export/database_writers.h"
#include "export/waveform_writers.h"
#include "export/writer_job.h"

using namespace morvane::detail;

namespace writer_calls {

// Fills in what the four wrappers below share. Frame range, orientation and header file stay as
// WriterJob initialises them, so a wrapper sets the ones it takes after this call.
inline WriterJob Job(std::int32_t firstPoint, std::int32_t lastPoint, std::string_view separator,
                     std::int32_t includeHeader, const ExportTuning& tuning) {
  WriterJob job;
  job.settings.firstPoint = firstPoint;
  job.settings.lastPoint = lastPoint;
  job.settings.includeHeader = includeHeader;
  job.separator = separator;
  job.tuning = tuning;
  return job;
}

// Adds the frame range and passes the writer's result back unchanged. The point and frame numbers
// and the header switch share one type, so arguments in the wrong order still compile.
inline bool SpreadsheetWaveform(CFile& out, WaveformSource& source, std::int32_t firstPoint, std::int32_t lastPoint,
                                std::string_view separator, std::int32_t includeHeader, std::int32_t firstFrame,
                                std::int32_t lastFrame, const ExportTuning& tuning = {}) {
  WriterJob job = Job(firstPoint, lastPoint, separator, includeHeader, tuning);
  job.settings.firstFrame = firstFrame;
  job.settings.lastFrame = lastFrame;
  return WriteSpreadsheetWaveform(out, source, job);
}

// The header file stands before the frame range here. The caller's pointer is handed on as it is;
// nothing in this wrapper opens or closes it.
inline bool MathWaveform(CFile& out, WaveformSource& source, std::int32_t firstPoint, std::int32_t lastPoint,
                         std::string_view separator, std::int32_t includeHeader, CFile* headerFile,
                         std::int32_t firstFrame, std::int32_t lastFrame, const ExportTuning& tuning = {}) {
  WriterJob job = Job(firstPoint, lastPoint, separator, includeHeader, tuning);
  job.headerFile = headerFile;
  job.settings.firstFrame = firstFrame;
  job.settings.lastFrame = lastFrame;
  return WriteMathWaveform(out, source, job);
}

// Takes no frame range, so the job keeps its initial one. Orientation and includeHeader are
// neighbours of the same type: swapping them compiles.
inline bool SpreadsheetDatabase(CFile& out, WaveformSource& source, std::int32_t firstPoint, std::int32_t lastPoint,
                                std::string_view separator, std::int32_t orientation, std::int32_t includeHeader,
                                const ExportTuning& tuning = {}) {
  WriterJob job = Job(firstPoint, lastPoint, separator, includeHeader, tuning);
  job.settings.orientation = orientation;
  return WriteSpreadsheetDatabase(out, source, job);
}

// Orientation comes before the separator here but after it in SpreadsheetDatabase. A call copied
// from there does not compile until reordered, since a string does not convert to an integer.
inline bool MathDatabase(CFile& out, WaveformSource& source, std::int32_t firstPoint, std::int32_t lastPoint,
                         std::int32_t orientation, std::string_view separator, std::int32_t includeHeader,
                         CFile* headerFile, const ExportTuning& tuning = {}) {
  WriterJob job = Job(firstPoint, lastPoint, separator, includeHeader, tuning);
  job.settings.orientation = orientation;
  job.headerFile = headerFile;
  return WriteMathDatabase(out, source, job);
}

}  // namespace writer_calls
