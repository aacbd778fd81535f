// The clipping of requested point, frame and column numbers (counted from 1) into the indices
// (counted from 0) that the writers export. Indices are 64-bit so that no request can overflow.
#pragma once

#include <cstdint>

#include "wfm/quen_wfm_base.h"

struct WaveformRange {
  std::int64_t firstIndex;
  std::int64_t lastIndex;       // never below firstIndex
  std::int64_t firstFrameIndex;
  std::int64_t lastFrameIndex;  // never below firstFrameIndex
  std::int64_t PointCount() const { return lastIndex - firstIndex + 1; }
  std::int64_t ExportedFrames() const { return lastFrameIndex - firstFrameIndex + 1; }
};

// Both waveform writers clip alike: first numbers are not bounded from above, last numbers of 0 or
// less or beyond the record mean the last one, and a frame count of 0 exports frame index 0.
inline WaveformRange ClipWaveformRange(QuenWfmBase& waveform, std::int32_t firstPoint, std::int32_t lastPoint,
                                       std::int32_t firstFrame, std::int32_t lastFrame) {
  WaveformRange range{};
  std::int64_t points = waveform.GetRecordLength();
  std::int64_t frames = waveform.GetFrameCount();
  range.firstIndex = firstPoint >= 1 ? firstPoint - 1 : 0;
  range.lastIndex = (lastPoint <= 0 || lastPoint > points) ? points - 1 : lastPoint - 1;
  if (frames == 0) {
    range.firstFrameIndex = range.lastFrameIndex = 0;
  } else {
    range.firstFrameIndex = firstFrame >= 1 ? firstFrame - 1 : 0;
    range.lastFrameIndex = (lastFrame <= 0 || lastFrame > frames) ? frames - 1 : lastFrame - 1;
    if (range.lastFrameIndex < range.firstFrameIndex) range.lastFrameIndex = range.firstFrameIndex;
  }
  if (range.lastIndex < range.firstIndex) range.lastIndex = range.firstIndex;
  return range;
}

struct ColumnRange {
  std::int64_t firstIndex;
  std::int64_t lastIndex;  // may lie below firstIndex: then no column is exported
  std::int64_t ColumnCount() const { return lastIndex - firstIndex + 1; }
};

// The database writers' column clipping; only the spreadsheet layout moves a first column beyond the
// record back to the start.
inline ColumnRange ClipDatabaseColumns(QuenWfmBase& waveform, std::int32_t firstPoint, std::int32_t lastPoint,
                                       bool restartBeyondRecord) {
  std::int64_t columns = waveform.GetRecordLength();
  ColumnRange range{};
  range.firstIndex = firstPoint >= 1 ? firstPoint - 1 : 0;
  range.lastIndex = (lastPoint <= 0 || lastPoint >= columns) ? columns - 1 : lastPoint - 1;
  if (restartBeyondRecord && range.firstIndex >= columns) range.firstIndex = 0;
  return range;
}
