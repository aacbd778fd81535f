// The clipping of requested point, frame and column numbers (counted from 1) into the indices
// (counted from 0) that the writers export, first to the record and then to the file: what lies
// wholly beyond the end of the file is never exported, so that a header that claims billions of
// frames or cells cannot make a few bytes into endless output. Indices are 64-bit so that no
// request can overflow.
#pragma once

#include <cstdint>

#include "morvane/export_settings.h"
#include "wfm/waveform_source.h"

namespace morvane::detail {

struct WaveformRange {
  std::int64_t firstIndex;
  std::int64_t lastIndex;       // never below firstIndex; an exported point
  std::int64_t firstFrameIndex;
  std::int64_t lastFrameIndex;  // below firstFrameIndex only when the file holds none of the frames
  // What the record gave before the file cut it, in exported points.
  std::int64_t recordPoints = 0;
  std::int64_t recordFrames = 0;
  std::int64_t step = 1;  // exported are firstIndex, firstIndex + step, ... up to lastIndex
  // The exported points of a frame.
  std::int64_t PointCount() const { return (lastIndex - firstIndex) / step + 1; }
  // The points of a frame from the first exported to the last, those skipped between included.
  std::int64_t SpanPoints() const { return lastIndex - firstIndex + 1; }
  // The last index as the header cells and values count the points, from firstIndex: they give
  // the number exported.
  std::int64_t CountedLastIndex() const { return firstIndex + PointCount() - 1; }
  std::int64_t ExportedFrames() const { return lastFrameIndex - firstFrameIndex + 1; }
};

// Both waveform writers clip alike to the record: first numbers are not bounded from above, last
// numbers of 0 or less or beyond the record mean the last one, and a frame count of 0 exports frame
// index 0.
WaveformRange ClipToRecord(QuenWfmBase& waveform, std::int32_t firstPoint, std::int32_t lastPoint,
                           std::int32_t firstFrame, std::int32_t lastFrame);

// The settings' range (their point numbers, or the points of their times: RequestedPoints) clipped
// so, and then to the file: the frames after the first that begin
// beyond the end of the file are left out. The first frame keeps its every point, those the file
// lacks written as missing, unless `firstFrameEndsWithFile`: then it ends where the file ends, and
// no frame at all is left when the file ends before it. Last comes the settings' point step.
WaveformRange ClipWaveformRange(WaveformSource& source, const morvane::ExportSettings& settings);

struct ColumnRange {
  std::int64_t firstIndex;
  std::int64_t lastIndex;  // may lie below firstIndex: then no column is exported
  std::int64_t step = 1;   // exported are firstIndex, firstIndex + step, ... up to lastIndex
  // The exported columns; 0 or less when none.
  std::int64_t ColumnCount() const {
    return lastIndex < firstIndex ? lastIndex - firstIndex + 1 : (lastIndex - firstIndex) / step + 1;
  }
  // Of exported column number `n`, counted from 0.
  std::int64_t Column(std::int64_t n) const { return firstIndex + n * step; }
  // As WaveformRange's: the header cells count the exported columns.
  std::int64_t CountedLastIndex() const { return firstIndex + ColumnCount() - 1; }
};

// The cells a database export traverses.
struct DatabaseGrid {
  ColumnRange columns;
  std::int32_t rowCount;
  // What the record gave before the file cut it.
  std::int64_t recordCells = 0;
  std::int64_t Cells() const;
};

// The database writers' column clipping to the record; only the spreadsheet layout moves a first
// column beyond the record back to the start.
ColumnRange ClipDatabaseColumns(QuenWfmBase& waveform, std::int32_t firstPoint, std::int32_t lastPoint,
                                bool restartBeyondRecord);

// The settings' columns clipped so, with the rows, and then to the file: the rows and columns that begin beyond the end of the file are left
// out, and a first line of the file's storage order that the file holds in part ends where the file
// ends: the grid keeps every cell of the file, and only a later line that the file cuts has cells
// that it lacks. Last comes the settings' point step, over the columns.
DatabaseGrid ClipDatabaseGrid(WaveformSource& source, const morvane::ExportSettings& settings,
                              bool restartBeyondRecord);

}  // namespace morvane::detail
