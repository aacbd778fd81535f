/*
 * Predicts the number of lines of a text export by repeating the writers' range clipping and
 * layout choices, without reading samples or counts itself. OutputLineCount picks the waveform or
 * the database rule, and each rule multiplies out the clipped range and then allows for header
 * lines. A change to how a writer lays out its lines has to be repeated here.
 */
#include "export/output_lines.h"

#include <algorithm>

#include "export/database_traversal.h"
#include "export/export_range.h"

namespace morvane::detail {

namespace {

// The spreadsheet layouts add header lines up to these; the math layouts write their lines alone.
constexpr std::int64_t kWaveformHeaderLines = 7;
constexpr std::int64_t kDatabaseHeaderLines = 9;

std::int64_t WaveformLines(WaveformSource& source, const morvane::ExportSettings& s, const ExportFormat& format) {
  const WaveformRange range = ClipWaveformRange(source, s);
  const std::int64_t frames = std::max<std::int64_t>(0, range.ExportedFrames());
  const bool spreadsheet = format.IsSpreadsheet();
  if (s.table && format.HasTable()) {
    // A table puts the frames side by side: 1000 points in 4 frames give 1000 lines, plus one for
    // a spreadsheet's header, where the plain layout gives 4000.
    return range.PointCount() * (frames > 0 ? 1 : 0) + (spreadsheet && s.includeHeader != 0 ? 1 : 0);
  }
  const std::int64_t lines = range.PointCount() * frames;
  // Header values share lines with the samples, so the larger number counts, not the sum: 3 points
  // still take 7 lines.
  return spreadsheet ? std::max(kWaveformHeaderLines, lines) : lines;
}

std::int64_t DatabaseLines(WaveformSource& source, const morvane::ExportSettings& s, const ExportFormat& format) {
  const bool spreadsheet = format.IsSpreadsheet();
  const bool table = s.table && format.HasTable() && spreadsheet;
  const DatabaseGrid grid = ClipDatabaseGrid(source, s, format.restartsColumnsBeyondRecord && !table);
  const DatabaseTraversal traversal(s.orientation, grid.columns, grid.rowCount);
  const bool counted = traversal.CellsPerLine() > 0;
  if (table) return (counted ? traversal.LineCount() : 0) + (s.includeHeader != 0 ? 1 : 0);
  // A line without counts ends with the next line's end, or writes nothing at all.
  const std::int64_t lines = counted ? traversal.LineCount() : 0;
  // As for waveforms, short data is filled up to the header's height: 4 counted lines give 9 in a
  // spreadsheet layout and 4 otherwise.
  return spreadsheet ? std::max(kDatabaseHeaderLines, lines) : lines;
}

}  // namespace

std::int64_t OutputLineCount(WaveformSource& source, const morvane::ExportSettings& settings,
                             const ExportFormat& format) {
  if (!format.IsText()) return 0;
  return source.Waveform().IsWaveformDatabase() ? DatabaseLines(source, settings, format)
                                                : WaveformLines(source, settings, format);
}

}  // namespace morvane::detail
