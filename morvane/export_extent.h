// What a conversion exports of a file before it writes: the ranges of its settings clipped to the
// record and to the file's end, and the lines of text it writes.
#pragma once

#include <cstdint>

#include "morvane/arrays.h"
#include "morvane/export_settings.h"
#include "morvane/waveform_file.h"

namespace morvane {

// Indices from 0, each range without a step (IndexRun::step 1).
struct ExportExtent {
  // With settings.pointsByTime: the points (columns of a database) whose times lie from
  // settings.firstTime to lastTime.
  IndexRun pointsOfTimes;
  // The points (columns) and frames the settings select, clipped to the record.
  IndexRun points;
  IndexRun frames;
  // What the conversion writes of them, the file's end and the point step applied: the frames of a
  // waveform and the points of the first of them, or the cells of a database; each beside what it
  // would write if the file held the whole record.
  IndexRun writtenFrames;
  std::int64_t recordFrames = 0;
  std::int64_t writtenPoints = 0;
  std::int64_t recordPoints = 0;
  std::int64_t writtenCells = 0;
  std::int64_t recordCells = 0;
  // The lines a text layout writes; 0 for a format that is not text.
  std::int64_t lines = 0;
};

// Raises Error (invalidRequest) for a format code that names no format, and (notConvertible) for a
// file that cannot be converted.
ExportExtent Extent(WaveformFile& input, std::int32_t format, const ExportSettings& settings);

}  // namespace morvane
