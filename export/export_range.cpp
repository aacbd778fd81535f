#include "export/export_range.h"

#include <algorithm>
#include <optional>

#include "export/point_times.h"

namespace morvane::detail {

WaveformRange ClipToRecord(QuenWfmBase& waveform, std::int32_t firstPoint, std::int32_t lastPoint,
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
  range.recordPoints = range.PointCount();
  range.recordFrames = range.ExportedFrames();
  return range;
}

ColumnRange ClipDatabaseColumns(QuenWfmBase& waveform, std::int32_t firstPoint, std::int32_t lastPoint,
                                bool restartBeyondRecord) {
  std::int64_t columns = waveform.GetRecordLength();
  ColumnRange range{};
  range.firstIndex = firstPoint >= 1 ? firstPoint - 1 : 0;
  range.lastIndex = (lastPoint <= 0 || lastPoint >= columns) ? columns - 1 : lastPoint - 1;
  if (restartBeyondRecord && range.firstIndex >= columns) range.firstIndex = 0;
  return range;
}

namespace {

// The largest n in [low, high] for which held(n) is true, where held is true up to some point and
// false after it; low - 1 when it is false throughout.
template <typename Held>
std::int64_t LastHeld(std::int64_t low, std::int64_t high, Held held) {
  std::int64_t found = low - 1;
  while (low <= high) {
    const std::int64_t middle = low + (high - low) / 2;
    if (held(middle)) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return found;
}

// The step's last index from `first` up to `last`.
std::int64_t LastOfStep(std::int64_t first, std::int64_t last, std::int64_t step) {
  return last < first ? last : first + (last - first) / step * step;
}

std::int64_t StepOf(const morvane::ExportSettings& s) { return std::max<std::int64_t>(1, s.pointStep); }

void ApplyStep(WaveformRange& range, std::int64_t step) {
  range.recordPoints = (range.recordPoints - 1) / step + 1;
  range.lastIndex = LastOfStep(range.firstIndex, range.lastIndex, step);
  range.step = step;
}

}  // namespace

namespace {

// The points and frames of a range with no step, clipped to the file.
void ClipRangeToFile(WaveformSource& source, const morvane::ExportSettings& s, WaveformRange& range) {
  WaveformSource::HeldFrames held =
      source.FramesInFile(range.firstFrameIndex, range.recordFrames, range.firstIndex, range.recordPoints);
  if (s.firstFrameEndsWithFile) {
    if (held.firstFramePoints == 0) {
      range.lastFrameIndex = range.firstFrameIndex - 1;
      return;
    }
    if (held.firstFramePoints < range.recordPoints) {
      range.lastIndex = range.firstIndex + held.firstFramePoints - 1;
      held = source.FramesInFile(range.firstFrameIndex, range.recordFrames, range.firstIndex, range.PointCount());
    }
  }
  // Otherwise the first frame stays whatever the file holds of it.
  range.lastFrameIndex = range.firstFrameIndex + std::max<std::int64_t>(1, held.frames) - 1;
}

}  // namespace

WaveformRange ClipWaveformRange(WaveformSource& source, const morvane::ExportSettings& s) {
  const PointNumbers points = RequestedPoints(source.Waveform(), s);
  WaveformRange range = ClipToRecord(source.Waveform(), points.first, points.last, s.firstFrame, s.lastFrame);
  ClipRangeToFile(source, s, range);
  ApplyStep(range, StepOf(s));
  return range;
}

namespace {

void ClipGridToFile(WaveformSource& source, DatabaseGrid& grid) {
  if (grid.recordCells == 0) return;
  const std::int64_t first = grid.columns.firstIndex;
  // A storage order that places no cell in the file: none of them is there.
  if (!source.CellNumber(0, 0)) {
    grid.columns.lastIndex = first - 1;
    grid.rowCount = 0;
    return;
  }
  // Cells lie further into the file with the column and with the row, so the columns and rows
  // that begin in it come before those that do not.
  auto isHeld = [&](std::int64_t column, std::int64_t row) {
    return source.CellBeginsInFile(static_cast<std::int32_t>(column), static_cast<std::int32_t>(row));
  };
  grid.columns.lastIndex =
      LastHeld(first, grid.columns.lastIndex, [&](std::int64_t column) { return isHeld(column, 0); });
  grid.rowCount = grid.columns.lastIndex < first
                      ? 0
                      : static_cast<std::int32_t>(
                            LastHeld(0, grid.rowCount - 1, [&](std::int64_t row) { return isHeld(first, row); }) + 1);
}

}  // namespace

std::int64_t DatabaseGrid::Cells() const {
  return std::max<std::int64_t>(0, columns.ColumnCount()) * std::max<std::int32_t>(0, rowCount);
}

DatabaseGrid ClipDatabaseGrid(WaveformSource& source, const morvane::ExportSettings& s, bool restartBeyondRecord) {
  QuenWfmBase& waveform = source.Waveform();
  const PointNumbers points = RequestedPoints(waveform, s);
  DatabaseGrid grid{ClipDatabaseColumns(waveform, points.first, points.last, restartBeyondRecord),
                    waveform.GetVerticalSize()};
  // The count of a range with a step does not depend on where between two steps it ends.
  grid.columns.step = StepOf(s);
  grid.recordCells = grid.Cells();
  ClipGridToFile(source, grid);
  grid.columns.lastIndex = LastOfStep(grid.columns.firstIndex, grid.columns.lastIndex, grid.columns.step);
  return grid;
}

}  // namespace morvane::detail
