// "/MCAD" and "/MLAB" for waveform databases: a bare matrix of hit counts. Six header values go to a
// separate header file, into the first column of the output itself, or nowhere.
#include <algorithm>

#include "export/database_blocks.h"
#include "export/database_text_lines.h"
#include "export/database_traversal.h"
#include "export/database_writers.h"
#include "export/export_range.h"
#include "export/writer_conventions.h"

namespace morvane::detail {

namespace {
constexpr std::int64_t kHeaderValues = 6;
}  // namespace

bool WriteDatabaseHeaderValue(CFile* headerFile, std::string_view suffix, QuenWfmBase& waveform,
                              std::int64_t lineIndex, std::int64_t firstIndex, std::int64_t lastIndex,
                              std::int32_t rowCount, std::int32_t includeHeader, const NumberSpelling& spelling) {
  if (includeHeader == 0 || headerFile == nullptr) return true;
  TextLine text;
  switch (lineIndex) {
    case 0:
      text.Decimal(lastIndex - firstIndex + 1);
      break;
    case 1:
      text.General(waveform.GetSampleInterval(), 12, 9, spelling);
      break;
    case 2:
      text.Decimal(rowCount);
      break;
    case 3:
      text.General(waveform.GetVerticalInterval(), 12, 9, spelling);
      break;
    case 4:
      text.Decimal(waveform.GetTriggerPoint() - firstIndex);
      break;
    case 5:
      text.General(waveform.GetTriggerTime(), 12, 9, spelling);
      break;
    default:
      // Beyond the six values only an empty first cell remains, and only where it is a cell.
      if (suffix == GetLineTerminator(*headerFile)) return true;
      break;
  }
  text.Text(suffix);
  try {
    text.WriteTo(*headerFile);
  } catch (const CFileException& error) {
    ReportFileException(error);
    return false;
  }
  return true;
}

bool WriteMathDatabase(CFile& outputFile, WaveformSource& source, const WriterJob& job) {
  QuenWfmBase& waveform = source.Waveform();
  const morvane::ExportSettings& s = job.settings;
  const NumberSpelling spelling = job.Spelling();
  const std::string_view separator = job.separator;
  CFile* const headerFile = job.headerFile;
  const DatabaseGrid grid = ClipDatabaseGrid(source, s, false);
  const ColumnRange& columns = grid.columns;
  const std::int32_t rowCount = grid.rowCount;
  const DatabaseTraversal traversal(s.orientation, columns, rowCount);
  const std::int64_t lines = traversal.LineCount();
  // Header values in the output itself are cells of its first column; elsewhere they are lines.
  const std::string_view suffix =
      headerFile == &outputFile || headerFile == nullptr ? separator : GetLineTerminator(*headerFile);
  auto writeHeaderValue = [&](std::int64_t lineIndex) {
    return WriteDatabaseHeaderValue(headerFile, suffix, waveform, lineIndex, columns.firstIndex,
                                    columns.CountedLastIndex(), rowCount, s.includeHeader, spelling);
  };
  const bool headerValues = s.includeHeader != 0 && headerFile != nullptr;
  const bool headerCellsInOutput = headerValues && headerFile == &outputFile;
  // Past the header values, a line of the output itself starts with an empty first cell.
  auto emptyFirstCell = [&](TextLine& text, std::int64_t lineIndex) {
    if (headerCellsInOutput && lineIndex >= kHeaderValues) text.Text(separator);
  };
  // Lines without counts past the header values write nothing at all: billions of them must not
  // take their time in turn.
  const std::int64_t linesWritten = traversal.CellsPerLine() > 0 || headerCellsInOutput ? lines
                                    : headerValues                                     ? std::min(lines, kHeaderValues)
                                                                                       : 0;
  const DatabaseBlocks blocks(source, traversal, linesWritten, job.tuning.blockCells);
  const DatabaseTextLines text(separator, GetLineTerminator(outputFile), emptyFirstCell);
  try {
    if (!WriteDatabaseBlocks(outputFile, source, traversal, blocks, job.tuning, text,
                             headerValues ? kHeaderValues : 0, writeHeaderValue)) {
      return false;
    }
  } catch (const CFileException& error) {
    ReportFileException(error);
    return false;
  }
  for (std::int64_t lineIndex = lines; lineIndex < kHeaderValues; ++lineIndex) {
    if (!writeHeaderValue(lineIndex)) return false;
  }
  return true;
}

}  // namespace morvane::detail
