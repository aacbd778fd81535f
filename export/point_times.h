// Points chosen by their time: the one mapping from a time range to the point (or database
// column) numbers that every format exports, so that a time range means the same points whatever
// the layout.
#pragma once

#include <cstdint>

#include "morvane/export_settings.h"
#include "wfm/quen_wfm_base.h"

namespace morvane::detail {

// Point numbers counted from 1, as the settings hold them.
struct PointNumbers {
  std::int32_t first = 1;
  std::int32_t last = 0;  // 0: through the last point
};

// The 0-based indices of the points of the record whose time (GetSampleTime) lies from firstTime
// to lastTime, both included; lastIndex lies below firstIndex when there is none.
struct TimeIndices {
  std::int64_t firstIndex;
  std::int64_t lastIndex;
};
TimeIndices IndicesOfTimes(QuenWfmBase& waveform, double firstTime, double lastTime);

// The point numbers that the settings ask for: their own, or those of their times. A time range
// that holds no point of the record asks for the point after the last, which lies past its end.
PointNumbers RequestedPoints(QuenWfmBase& waveform, const morvane::ExportSettings& settings);

}  // namespace morvane::detail
