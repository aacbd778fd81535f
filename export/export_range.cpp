#include "export/export_range.h"

#include <algorithm>
#include <optional>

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

}  // namespace

WaveformRange ClipWaveformRange(WaveformSource& source, const morvane::ExportSettings& s) {
  WaveformRange range = ClipToRecord(source.Waveform(), s.firstPoint, s.lastPoint, s.firstFrame, s.lastFrame);
  WaveformSource::HeldFrames held =
      source.FramesInFile(range.firstFrameIndex, range.recordFrames, range.firstIndex, range.recordPoints);
  if (s.firstFrameEndsWithFile) {
    if (held.firstFramePoints == 0) {
      range.lastFrameIndex = range.firstFrameIndex - 1;
      return range;
    }
    if (held.firstFramePoints < range.recordPoints) {
      range.lastIndex = range.firstIndex + held.firstFramePoints - 1;
      held = source.FramesInFile(range.firstFrameIndex, range.recordFrames, range.firstIndex, range.PointCount());
    }
  }
  // Otherwise the first frame stays whatever the file holds of it.
  range.lastFrameIndex = range.firstFrameIndex + std::max<std::int64_t>(1, held.frames) - 1;
  return range;
}

std::int64_t DatabaseGrid::Cells() const {
  return std::max<std::int64_t>(0, columns.ColumnCount()) * std::max<std::int32_t>(0, rowCount);
}

DatabaseGrid ClipDatabaseGrid(WaveformSource& source, const morvane::ExportSettings& s, bool restartBeyondRecord) {
  QuenWfmBase& waveform = source.Waveform();
  DatabaseGrid grid{ClipDatabaseColumns(waveform, s.firstPoint, s.lastPoint, restartBeyondRecord),
                    waveform.GetVerticalSize()};
  grid.recordCells = grid.Cells();
  if (grid.recordCells == 0) return grid;
  const std::int64_t first = grid.columns.firstIndex;
  // A storage order that places no cell in the file: none of them is there.
  if (!source.CellNumber(0, 0)) {
    grid.columns.lastIndex = first - 1;
    grid.rowCount = 0;
    return grid;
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
  return grid;
}
