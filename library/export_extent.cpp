/*
 * Works out what an export would cover without running it: the ranges asked for, the part that
 * would be written, and the number of lines for text formats. Extent checks the format and the
 * input first, then fills one ExportExtent through the database or the waveform branch, using the
 * clipping functions of the export code.
 */
#include "morvane/export_extent.h"

#include "export/export_format.h"
#include "export/export_range.h"
#include "export/output_lines.h"
#include "export/point_times.h"
#include "library/waveform_file_parts.h"
#include "morvane/error.h"

namespace morvane {

using namespace detail;

namespace {

// From the first and last index, both included; none when last lies below first.
IndexRun RunFromTo(std::int64_t first, std::int64_t last) { return {first, last < first ? 0 : last - first + 1, 1}; }

const ExportFormat& RequireFormat(std::int32_t code) {
  const ExportFormat* format = FindFormatByCode(code);
  if (format == nullptr) throw Error(ErrorKind::invalidRequest, {}, "no format has the code " + std::to_string(code));
  return *format;
}

void AddDatabaseRanges(ExportExtent& extent, QuenWfm& waveform, const ExportSettings& settings,
                       const ExportFormat& format) {
  // The format decides how columns are clipped, so both clipping calls must get the same flag.
  const bool restarts = format.restartsColumnsBeyondRecord;
  const ColumnRange columns = ClipDatabaseColumns(waveform, settings.firstPoint, settings.lastPoint, restarts);
  extent.points = RunFromTo(columns.firstIndex, columns.lastIndex);
  extent.frames = {0, 0};
  const DatabaseGrid grid = ClipDatabaseGrid(waveform, settings, restarts);
  extent.writtenCells = grid.Cells();
  extent.recordCells = grid.recordCells;
}

void AddWaveformRanges(ExportExtent& extent, QuenWfm& waveform, const ExportSettings& settings) {
  const PointNumbers requested = RequestedPoints(waveform, settings);
  // Two clippings are reported side by side: ClipToRecord gives points and frames, while
  // ClipWaveformRange gives the written ranges and the record sizes.
  const WaveformRange record =
      ClipToRecord(waveform, requested.first, requested.last, settings.firstFrame, settings.lastFrame);
  extent.points = RunFromTo(record.firstIndex, record.lastIndex);
  extent.frames = RunFromTo(record.firstFrameIndex, record.lastFrameIndex);
  const WaveformRange written = ClipWaveformRange(waveform, settings);
  extent.writtenFrames = RunFromTo(written.firstFrameIndex, written.lastFrameIndex);
  extent.recordFrames = written.recordFrames;
  // The point range can be non-empty even when no frame is exported, so the count is forced to 0
  // then.
  extent.writtenPoints = written.ExportedFrames() > 0 ? written.PointCount() : 0;
  extent.recordPoints = written.recordPoints;
}

}  // namespace

ExportExtent Extent(WaveformFile& input, std::int32_t format, const ExportSettings& settings) {
  const ExportFormat& row = RequireFormat(format);
  QuenWfm& waveform = *ConvertiblePartsOf(input).waveform;
  ExportExtent extent;
  // Without pointsByTime, pointsOfTimes keeps its default; likewise lines below for a format that
  // is not text.
  if (settings.pointsByTime) {
    const TimeIndices times = IndicesOfTimes(waveform, settings.firstTime, settings.lastTime);
    extent.pointsOfTimes = RunFromTo(times.firstIndex, times.lastIndex);
  }
  if (waveform.IsWaveformDatabase()) {
    AddDatabaseRanges(extent, waveform, settings, row);
  } else {
    AddWaveformRanges(extent, waveform, settings);
  }
  if (row.IsText()) extent.lines = OutputLineCount(waveform, settings, row);
  return extent;
}

}  // namespace morvane
