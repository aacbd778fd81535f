#include "app/clipping_warning.h"

#include <string>

#include "app/shown_name.h"
#include "export/export_format.h"
#include "export/export_range.h"
#include "morvane/error.h"
#include "platform/console.h"

namespace {

std::string RangeText(std::int32_t first, std::int32_t last) {
  return std::to_string(first) + ":" + (last > 0 ? std::to_string(last) : std::string());
}

std::string ExportedText(const char* unit, std::int64_t firstIndex, std::int64_t lastIndex) {
  if (lastIndex < firstIndex) return std::string("no ") + unit;
  if (lastIndex == firstIndex) return std::string(unit) + " " + std::to_string(firstIndex + 1) + " alone";
  return std::string(unit) + "s " + std::to_string(firstIndex + 1) + " to " + std::to_string(lastIndex + 1);
}

bool Beyond(std::int32_t first, std::int32_t last, std::int64_t count) {
  return first > count || last > count;
}

// A range that starts past the end of the record would be read from whatever follows the curve, or
// be moved back to columns that were not asked for: refused, where a range that only ends past it
// is clipped with a warning.
void Check(const RunRequest& run, std::int64_t count, const char* unit, const char* option, std::int32_t first,
           std::int32_t last, std::int64_t firstIndex, std::int64_t lastIndex) {
  const std::string has = ShownName(run, run.inputName) + " has " + std::to_string(count) + " " + unit + (count == 1 ? "; " : "s; ") +
                          option + " " + RangeText(first, last);
  if (first > count) {
    throw morvane::Error(morvane::ErrorKind::invalidRequest, run.inputName, has + " starts past the end of the record");
  }
  console::PrintLine(console::Stream::error,
                     {"Morvane: Warning - ", has, " exports ", ExportedText(unit, firstIndex, lastIndex)});
}

}  // namespace

void CheckNamedRanges(QuenWfmBase& waveform, const RunRequest& run) {
  const ExportSettings& s = run.settings;
  const std::int64_t points = waveform.GetRecordLength();
  if (waveform.IsWaveformDatabase()) {
    if (!run.clipping.points || !Beyond(s.firstPoint, s.lastPoint, points)) return;
    const ExportFormat* format = FindFormatByCode(run.format);
    const bool restarts = format != nullptr && format->restartsColumnsBeyondRecord;
    const ColumnRange columns = ClipDatabaseColumns(waveform, s.firstPoint, s.lastPoint, restarts);
    Check(run, points, "column", "--points", s.firstPoint, s.lastPoint, columns.firstIndex, columns.lastIndex);
    return;
  }
  const WaveformRange range = ClipToRecord(waveform, s.firstPoint, s.lastPoint, s.firstFrame, s.lastFrame);
  // A frame count of 0 still holds the one frame that is exported.
  const std::int64_t frames = std::max<std::int64_t>(1, waveform.GetFrameCount());
  if (run.clipping.frames && Beyond(s.firstFrame, s.lastFrame, frames)) {
    Check(run, frames, "frame", "--frames", s.firstFrame, s.lastFrame, range.firstFrameIndex, range.lastFrameIndex);
  }
  if (run.clipping.points && Beyond(s.firstPoint, s.lastPoint, points)) {
    Check(run, points, "point", "--points", s.firstPoint, s.lastPoint, range.firstIndex, range.lastIndex);
  }
}
