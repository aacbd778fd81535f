// "/CSV" and "/TXT" for waveform databases: one line of hit counts per database row or column, each
// line led by two header cells; all nine header cells always appear.
#include "export/database_blocks.h"
#include "export/database_text_lines.h"
#include "export/database_traversal.h"
#include "export/database_writers.h"
#include "export/export_range.h"
#include "export/writer_conventions.h"

namespace morvane::detail {

namespace {

constexpr std::int64_t kHeaderLines = 9;

void AppendCells(TextLine& buffer, std::string_view label, std::string_view separator) {
  buffer.Text(label).Text(separator);
}

}  // namespace

// Appends the two header cells of one line, each followed by the separator. Orientations 1 and 2
// put database rows on the lines, 3 and 4 database columns, so the row and column labels trade
// values: with 100 rows and 500 exported columns, "Total Rows" is 100 for orientation 1 but 500
// for orientation 3.
void FormatDatabaseHeaderCell(std::int32_t orientation, std::int64_t lineIndex, TextLine& buffer,
                              QuenWfmBase& waveform, std::string_view separator, std::int64_t firstIndex,
                              std::int64_t lastIndex, std::int32_t rowCount, std::int32_t includeHeader,
                              const NumberSpelling& spelling) {
  // Not even the separators are written then, so no empty cells stand before the counts.
  if (includeHeader == 0) return;
  const bool rowLines = orientation == 1 || orientation == 2;
  const bool columnLines = orientation == 3 || orientation == 4;
  const std::int64_t columnCount = lastIndex - firstIndex + 1;
  // The row value of the first line and its step, in the direction of the traversal.
  auto firstRowValue = [&] {
    // Orientations 2 and 4 begin at the highest row index, which is why the step below is negated
    // for the same two: the first value plus n steps must give the value of row n as traversed.
    return (orientation == 2 || orientation == 4) ? waveform.GetVerticalValue(rowCount - 1)
                                                  : waveform.GetVerticalValue(0);
  };
  auto rowStep = [&] {
    return (orientation == 2 || orientation == 4) ? -waveform.GetVerticalInterval() : waveform.GetVerticalInterval();
  };
  auto firstTime = [&] { return waveform.GetSampleTime(static_cast<std::int32_t>(firstIndex)); };

  switch (lineIndex) {
    case 0:
      AppendCells(buffer, "Total Rows", separator);
      buffer.Decimal(rowLines ? rowCount : columnCount).Text(separator);
      return;
    case 1:
      // Any other orientation has no direction to take a value from, so the line gets neither
      // label nor separators.
      if (!rowLines && !columnLines) return;
      AppendCells(buffer, "Top Row ", separator);
      buffer.Fixed(rowLines ? firstRowValue() : firstTime(), spelling).Text(separator);
      return;
    case 2:
      if (!rowLines && !columnLines) return;
      AppendCells(buffer, "Row Increment", separator);
      buffer.General(rowLines ? rowStep() : waveform.GetSampleInterval(), 0, 6, spelling).Text(separator);
      return;
    case 3:
      AppendCells(buffer, "Total Columns", separator);
      buffer.Decimal(rowLines ? columnCount : rowCount).Text(separator);
      return;
    case 4:
      if (!rowLines && !columnLines) return;
      AppendCells(buffer, "Left Column ", separator);
      buffer.Fixed(rowLines ? firstTime() : firstRowValue(), spelling).Text(separator);
      return;
    case 5:
      if (!rowLines && !columnLines) return;
      AppendCells(buffer, "Column Increment", separator);
      buffer.General(rowLines ? waveform.GetSampleInterval() : rowStep(), 0, 6, spelling).Text(separator);
      return;
    case 6:
      AppendCells(buffer, "Trigger Point", separator);
      // Counted from the first exported column: trigger point 250 with firstIndex 200 gives 50,
      // and a trigger before the range gives a negative difference.
      buffer.Decimal(waveform.GetTriggerPoint() - firstIndex).Text(separator);
      return;
    case 7:
      AppendCells(buffer, "Trigger Time", separator);
      buffer.General(waveform.GetTriggerTime(), 12, 9, spelling).Text(separator);
      return;
    case 8:
      AppendCells(buffer, "Sample Interval", separator);
      buffer.General(waveform.GetSampleInterval(), 12, 9, spelling).Text(separator);
      return;
    default:
      // Lines after the ninth get two empty cells, which keeps their counts in the same
      // spreadsheet columns as those above.
      buffer.Text(separator).Text(separator);
      return;
  }
}

bool WriteSpreadsheetDatabase(CFile& outputFile, WaveformSource& source, const WriterJob& job) {
  QuenWfmBase& waveform = source.Waveform();
  const morvane::ExportSettings& s = job.settings;
  const NumberSpelling spelling = job.Spelling();
  const std::string_view separator = job.separator;
  const DatabaseGrid grid = ClipDatabaseGrid(source, s, true);
  const ColumnRange& columns = grid.columns;
  const std::int32_t rowCount = grid.rowCount;
  const DatabaseTraversal traversal(s.orientation, columns, rowCount);
  const std::int64_t lines = traversal.LineCount();
  // Shared by the lines of counts and the filling loop at the end, so that a header line has the
  // same cells whichever of them writes it.
  auto headerCells = [&](TextLine& text, std::int64_t lineIndex) {
    FormatDatabaseHeaderCell(s.orientation, lineIndex, text, waveform, separator, columns.firstIndex,
                             columns.CountedLastIndex(), rowCount, s.includeHeader, spelling);
  };
  // Without header cells, lines without counts write nothing: billions of them must not take their
  // time in turn.
  const bool silentLines = s.includeHeader == 0 && traversal.CellsPerLine() == 0;
  const DatabaseBlocks blocks(source, traversal, silentLines ? 0 : lines, job.tuning.blockCells);
  const DatabaseTextLines text(separator, GetLineTerminator(outputFile), headerCells);
  try {
    WriteDatabaseBlocks(outputFile, source, traversal, blocks, job.tuning, text, 0,
                        [](std::int64_t) { return true; });
    TextLine buffer;
    // Runs only when the traversal has fewer than nine lines: after 5 lines of counts, indices 5
    // to 8 follow with their header cells and a line end but no counts.
    for (std::int64_t lineIndex = lines; lineIndex < kHeaderLines; ++lineIndex) {
      // The buffer is reused, so without this each line would repeat those before it.
      buffer.Clear();
      headerCells(buffer, lineIndex);
      buffer.Text(GetLineTerminator(outputFile));
      buffer.WriteTo(outputFile);
    }
  } catch (const CFileException& error) {
    // Only a file exception raised while lines are written becomes a report and false; one raised
    // earlier, as the grid is clipped, passes to the caller.
    ReportFileException(error);
    return false;
  }
  return true;
}

}  // namespace morvane::detail
