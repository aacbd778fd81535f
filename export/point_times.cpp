#include "export/point_times.h"

#include <limits>

namespace morvane::detail {

namespace {

// The first index in [0, count) for which `past` holds, where it is false up to some index and
// true after it; count when it never holds.
template <typename Past>
std::int64_t FirstWhere(std::int64_t count, Past past) {
  std::int64_t low = 0, high = count;
  while (low < high) {
    const std::int64_t middle = low + (high - low) / 2;
    if (past(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

}  // namespace

TimeIndices IndicesOfTimes(QuenWfmBase& waveform, double firstTime, double lastTime) {
  const std::int64_t count = waveform.GetRecordLength();
  auto time = [&](std::int64_t index) { return waveform.GetSampleTime(static_cast<std::int32_t>(index)); };
  const double interval = waveform.GetSampleInterval();
  // The times are those the outputs print, computed the same way, so that a point lies in the range
  // exactly when its printed time does.
  if (count <= 0) return {0, -1};
  if (interval > 0) {
    return {FirstWhere(count, [&](std::int64_t i) { return time(i) >= firstTime; }),
            FirstWhere(count, [&](std::int64_t i) { return time(i) > lastTime; }) - 1};
  }
  if (interval < 0) {
    return {FirstWhere(count, [&](std::int64_t i) { return time(i) <= lastTime; }),
            FirstWhere(count, [&](std::int64_t i) { return time(i) < firstTime; }) - 1};
  }
  // Every point stands at the same time (or none at a time that is a number).
  const double only = time(0);
  if (only >= firstTime && only <= lastTime) return {0, count - 1};
  return {0, -1};
}

PointNumbers RequestedPoints(QuenWfmBase& waveform, const morvane::ExportSettings& settings) {
  if (!settings.pointsByTime) return {settings.firstPoint, settings.lastPoint};
  const TimeIndices indices = IndicesOfTimes(waveform, settings.firstTime, settings.lastTime);
  if (indices.lastIndex < indices.firstIndex) {
    const std::int32_t count = waveform.GetRecordLength();
    const std::int32_t past = count < std::numeric_limits<std::int32_t>::max() ? count + 1 : count;
    return {past, past};
  }
  return {static_cast<std::int32_t>(indices.firstIndex + 1), static_cast<std::int32_t>(indices.lastIndex + 1)};
}

}  // namespace morvane::detail
