#include "app/clipping_warning.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/exact_number.h"
#include "app/shown_name.h"
#include "morvane/error.h"
#include "morvane/export_extent.h"
#include "platform/console.h"

namespace morvane::cli {

namespace console = detail::console;
using detail::ExactNumber;


namespace {

std::string RangeText(std::int32_t first, std::int32_t last) {
  return std::to_string(first) + ":" + (last > 0 ? std::to_string(last) : std::string());
}

std::string ExportedText(const char* unit, const morvane::IndexRun& exported) {
  if (exported.count == 0) return std::string("no ") + unit;
  if (exported.count == 1) return std::string(unit) + " " + std::to_string(exported.first + 1) + " alone";
  return std::string(unit) + "s " + std::to_string(exported.first + 1) + " to " +
         std::to_string(exported.first + exported.count);
}

bool Beyond(std::int32_t first, std::int32_t last, std::int64_t count) {
  return first > count || last > count;
}

// A range that starts past the end of the record would be read from whatever follows the curve, or
// be moved back to columns that were not asked for: refused, where a range that only ends past it
// is clipped with a warning.
void Check(const RunRequest& run, std::int64_t count, const char* unit, const char* option, std::int32_t first,
           std::int32_t last, const morvane::IndexRun& exported) {
  const std::string has = ShownName(run, run.inputName) + " has " + std::to_string(count) + " " + unit + (count == 1 ? "; " : "s; ") +
                          option + " " + RangeText(first, last);
  if (first > count) {
    throw morvane::Error(morvane::ErrorKind::invalidRequest, run.inputName, has + " starts past the end of the record");
  }
  console::PrintLine(console::Stream::error,
                     {"Morvane: Warning - ", has, " exports ", ExportedText(unit, exported)});
}

// A time range holds the points whose times lie in it: one that holds none is refused, and one
// that reaches past either end of the record's times is clipped with a warning.
void CheckTimeRange(morvane::WaveformFile& input, const morvane::IndexRun& indices, const RunRequest& run,
                    const char* unit) {
  const ExportSettings& s = run.settings;
  const std::int64_t count = input.Info().recordLength;
  std::string has =
      ShownName(run, run.inputName) + " has " + std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
  if (count > 0) {
    has += " from " + ExactNumber(input.SampleTime(0)) + " to " +
           ExactNumber(input.SampleTime(static_cast<std::int32_t>(count - 1)));
    const std::string& units = input.Info().horizontalUnits;
    if (!units.empty()) has += " " + units;
  }
  has += "; --time " + run.clipping.timeText;
  if (indices.count == 0) {
    throw morvane::Error(morvane::ErrorKind::invalidRequest, run.inputName, has + " holds none of them");
  }
  const double firstTime = input.SampleTime(0);
  const double lastTime = input.SampleTime(static_cast<std::int32_t>(count - 1));
  // An open end reaches the end of the record by intent.
  const bool startsBefore = std::isfinite(s.firstTime) && s.firstTime < std::min(firstTime, lastTime);
  const bool endsAfter = std::isfinite(s.lastTime) && s.lastTime > std::max(firstTime, lastTime);
  if (!startsBefore && !endsAfter) return;
  console::PrintLine(console::Stream::error, {"Morvane: Warning - ", has, " exports ",
                                              ExportedText(unit, indices)});
}

}  // namespace

void CheckNamedRanges(morvane::WaveformFile& input, const RunRequest& run) {
  const ExportSettings& s = run.settings;
  const morvane::WaveformInfo& info = input.Info();
  const std::int64_t points = info.recordLength;
  const morvane::ExportExtent extent = morvane::Extent(input, run.format, s);
  if (run.clipping.times) CheckTimeRange(input, extent.pointsOfTimes, run, info.isDatabase ? "column" : "point");
  if (info.isDatabase) {
    if (!run.clipping.points || !Beyond(s.firstPoint, s.lastPoint, points)) return;
    Check(run, points, "column", "--points", s.firstPoint, s.lastPoint, extent.points);
    return;
  }
  // A frame count of 0 still holds the one frame that is exported.
  const std::int64_t frames = std::max<std::int64_t>(1, info.frameCount);
  if (run.clipping.frames && Beyond(s.firstFrame, s.lastFrame, frames)) {
    Check(run, frames, "frame", "--frames", s.firstFrame, s.lastFrame, extent.frames);
  }
  if (run.clipping.points && Beyond(s.firstPoint, s.lastPoint, points)) {
    Check(run, points, "point", "--points", s.firstPoint, s.lastPoint, extent.points);
  }
}

}  // namespace morvane::cli
