#include "app/clipping_warning.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/exact_number.h"
#include "app/shown_name.h"
#include "export/export_format.h"
#include "export/export_range.h"
#include "export/point_times.h"
#include "morvane/error.h"
#include "platform/console.h"

namespace morvane::cli {

using namespace detail;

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

// A time range holds the points whose times lie in it: one that holds none is refused, and one
// that reaches past either end of the record's times is clipped with a warning.
void CheckTimeRange(QuenWfmBase& waveform, const RunRequest& run, const char* unit) {
  const ExportSettings& s = run.settings;
  const std::int64_t count = waveform.GetRecordLength();
  const TimeIndices indices = IndicesOfTimes(waveform, s.firstTime, s.lastTime);
  std::string has =
      ShownName(run, run.inputName) + " has " + std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
  if (count > 0) {
    has += " from " + ExactNumber(waveform.GetSampleTime(0)) + " to " +
           ExactNumber(waveform.GetSampleTime(static_cast<std::int32_t>(count - 1)));
    const std::string units = waveform.GetHorizontalUnits();
    if (!units.empty()) has += " " + units;
  }
  has += "; --time " + run.clipping.timeText;
  if (indices.lastIndex < indices.firstIndex) {
    throw morvane::Error(morvane::ErrorKind::invalidRequest, run.inputName, has + " holds none of them");
  }
  const double firstTime = waveform.GetSampleTime(0);
  const double lastTime = waveform.GetSampleTime(static_cast<std::int32_t>(count - 1));
  // An open end reaches the end of the record by intent.
  const bool startsBefore = std::isfinite(s.firstTime) && s.firstTime < std::min(firstTime, lastTime);
  const bool endsAfter = std::isfinite(s.lastTime) && s.lastTime > std::max(firstTime, lastTime);
  if (!startsBefore && !endsAfter) return;
  console::PrintLine(console::Stream::error, {"Morvane: Warning - ", has, " exports ",
                                              ExportedText(unit, indices.firstIndex, indices.lastIndex)});
}

}  // namespace

void CheckNamedRanges(QuenWfmBase& waveform, const RunRequest& run) {
  const ExportSettings& s = run.settings;
  const std::int64_t points = waveform.GetRecordLength();
  if (run.clipping.times) CheckTimeRange(waveform, run, waveform.IsWaveformDatabase() ? "column" : "point");
  if (waveform.IsWaveformDatabase()) {
    if (!run.clipping.points || !Beyond(s.firstPoint, s.lastPoint, points)) return;
    const ExportFormat* format = FindFormatByCode(run.format);
    const bool restarts = format != nullptr && format->restartsColumnsBeyondRecord;
    const ColumnRange columns = ClipDatabaseColumns(waveform, s.firstPoint, s.lastPoint, restarts);
    Check(run, points, "column", "--points", s.firstPoint, s.lastPoint, columns.firstIndex, columns.lastIndex);
    return;
  }
  const PointNumbers requested = RequestedPoints(waveform, s);
  const WaveformRange range = ClipToRecord(waveform, requested.first, requested.last, s.firstFrame, s.lastFrame);
  // A frame count of 0 still holds the one frame that is exported.
  const std::int64_t frames = std::max<std::int64_t>(1, waveform.GetFrameCount());
  if (run.clipping.frames && Beyond(s.firstFrame, s.lastFrame, frames)) {
    Check(run, frames, "frame", "--frames", s.firstFrame, s.lastFrame, range.firstFrameIndex, range.lastFrameIndex);
  }
  if (run.clipping.points && Beyond(s.firstPoint, s.lastPoint, points)) {
    Check(run, points, "point", "--points", s.firstPoint, s.lastPoint, range.firstIndex, range.lastIndex);
  }
}

}  // namespace morvane::cli
