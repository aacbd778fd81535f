// "--table": the outputs as plain tables that importers read with their defaults. A waveform is one
// line per point, its time and then the value of each exported frame at that point, under a line
// that names the columns ("mcad" and "mlab": the bare points-by-frames matrix). A database is a
// line of the column times (or row values) under a corner cell, then one line per database line,
// its row value (or time) and its counts. No descriptive cells.
#include <algorithm>
#include <string>
#include <vector>

#include "export/block_pipeline.h"
#include "export/database_blocks.h"
#include "export/database_text_lines.h"
#include "export/database_traversal.h"
#include "export/export_range.h"
#include "export/quoted_cell.h"
#include "export/table_writers.h"
#include "export/text_line.h"
#include "export/waveform_blocks.h"
#include "export/writer_conventions.h"

namespace morvane::detail {

namespace {

constexpr int kTimePrecision = 9;  // of the times, as NineDigitSample writes them
constexpr int kValuePrecision = 7;

// "time [s]", "CH1 [V]": a quantity and its unit, when there is one.
std::string ColumnName(std::string_view quantity, std::string_view units) {
  std::string name(quantity);
  if (!units.empty()) name += " [" + std::string(units) + "]";
  return name;
}

std::string TimeName(QuenWfmBase& waveform) { return ColumnName("time", waveform.GetHorizontalUnits()); }

std::string LabelOr(QuenWfmBase& waveform, std::string_view otherwise) {
  const std::string label = waveform.GetLabel();
  return label.empty() ? std::string(otherwise) : label;
}

// The names line of a waveform table: the time, then a column per exported frame.
std::string WaveformNames(WaveformSource& source, const WaveformRange& range, std::string_view separator,
                          std::string_view lineEnd) {
  QuenWfmBase& waveform = source.Waveform();
  const std::string label = LabelOr(waveform, "value");
  const std::string units = source.Facts().valueUnits;
  std::string line = Quoted(TimeName(waveform));
  for (std::int64_t frame = range.firstFrameIndex; frame <= range.lastFrameIndex; ++frame) {
    const std::string quantity =
        range.ExportedFrames() >= 2 ? label + " frame " + std::to_string(frame + 1) : label;
    line.append(separator).append(Quoted(ColumnName(quantity, units)));
  }
  return line.append(lineEnd);
}

// The points of every exported frame side by side, `count` points of each.
struct TableBlock {
  std::int64_t firstLine = 0;  // the exported point number of its first line
  std::int32_t count = 0;
  std::vector<unsigned char> bytes;     // frame after frame, `count` points each
  std::vector<std::size_t> delivered;   // of each frame
  std::vector<double> values;           // frame after frame
  std::vector<double> times;
  TextLine encoded;
};

// Writes the lines of a waveform table: each point's time (when `withTimes`) and its value in
// every frame, cells joined by the separator. The points of one block are read as a run of their
// own in each frame, so any source reads them in order.
void WriteTableLines(CFile& output, WaveformSource& source, const WaveformRange& range, const WriterJob& job,
                     bool withTimes, std::string_view lineEnd) {
  const NumberSpelling spelling = job.Spelling();
  const std::string_view separator = job.separator;
  const std::size_t pointBytes = source.BytesPerPoint();
  const std::int64_t frames = std::max<std::int64_t>(0, range.ExportedFrames());
  const std::int64_t step = range.step;
  const std::int64_t points = frames > 0 ? range.PointCount() : 0;
  // A block reaches over as many stored points as one of the waveform engine, whatever the frames.
  const std::int64_t blockPoints =
      std::min(std::max<std::int64_t>(1, points),
               std::max<std::int64_t>(1, job.tuning.blockPoints / std::max<std::int64_t>(1, frames * step)));
  const std::int64_t blocks = (points + blockPoints - 1) / blockPoints;
  const std::size_t cellBytes = spelling.MaxSampleBytes(0) + separator.size();

  auto read = [&](TableBlock& block, std::int64_t number) {
    block.firstLine = number * blockPoints;
    block.count = static_cast<std::int32_t>(std::min(blockPoints, points - block.firstLine));
    const auto reach = static_cast<std::int32_t>((block.count - 1) * step + 1);
    const auto first = static_cast<std::int32_t>(range.firstIndex + block.firstLine * step);
    const std::size_t frameBytes = static_cast<std::size_t>(block.count) * pointBytes;
    std::vector<unsigned char> run(static_cast<std::size_t>(reach) * pointBytes);
    block.bytes.resize(static_cast<std::size_t>(frames) * frameBytes);
    block.delivered.assign(static_cast<std::size_t>(frames), 0);
    for (std::int64_t f = 0; f < frames; ++f) {
      const WaveformSource::RunPiece piece{static_cast<std::int32_t>(range.firstFrameIndex + f), first, reach, 0,
                                           reach};
      std::size_t delivered = source.ReadPiece(run.data(), piece);
      if (step > 1) delivered = KeepEveryStep(run.data(), pointBytes, step, block.count, delivered);
      std::copy_n(run.data(), frameBytes, block.bytes.data() + static_cast<std::size_t>(f) * frameBytes);
      block.delivered[static_cast<std::size_t>(f)] = delivered;
    }
  };
  auto encode = [&](TableBlock& block, std::int64_t, unsigned) {
    const auto count = static_cast<std::size_t>(block.count);
    block.values.resize(static_cast<std::size_t>(frames) * count);
    for (std::size_t f = 0; f < static_cast<std::size_t>(frames); ++f) {
      source.DecodeValues(block.bytes.data() + f * count * pointBytes, block.delivered[f], count,
                          block.values.data() + f * count);
    }
    if (withTimes) {
      block.times.resize(count);
      source.DecodeTimes(block.bytes.data(), range.firstIndex + block.firstLine * step, step, count,
                         block.times.data());
    }
    TextLine& text = block.encoded;
    text.Clear();
    text.ReserveMore(count * (cellBytes * static_cast<std::size_t>(frames + 1) + lineEnd.size()));
    char* out = text.End();
    numfmt::NineDigitRun times;  // the times of a block mostly share their exponent
    for (std::size_t j = 0; j < count; ++j) {
      bool firstCell = true;
      if (withTimes) {
        out = spelling.NineDigitSample(out, times, block.times[j], 0);
        firstCell = false;
      }
      for (std::size_t f = 0; f < static_cast<std::size_t>(frames); ++f) {
        if (!firstCell) out = std::copy(separator.begin(), separator.end(), out);
        out = spelling.Sample(out, block.values[f * count + j], 0, kValuePrecision);
        firstCell = false;
      }
      out = std::copy(lineEnd.begin(), lineEnd.end(), out);
    }
    text.SetEnd(out);
  };
  auto write = [&](TableBlock& block, std::int64_t number) {
    if (number == 0) SetAsideRoomForBlocks(output, block.encoded.Size(), blocks);
    block.encoded.WriteTo(output);
    const std::int64_t linesDone = block.firstLine + block.count;
    NotifyProgress(static_cast<double>(linesDone) / static_cast<double>(points), linesDone * frames);
  };
  BlockPipeline<TableBlock> pipeline(job.tuning.threads, source.ReadsPiecesInParallel(), read, encode);
  pipeline.Run(blocks, write);
}

bool WriteWaveformTable(CFile& output, WaveformSource& source, const WriterJob& job, bool withNamesAndTimes) {
  const WaveformRange range = ClipWaveformRange(source, job.settings);
  const std::string_view lineEnd = GetLineTerminator(output);
  try {
    if (withNamesAndTimes && job.settings.includeHeader != 0) {
      const std::string names = WaveformNames(source, range, job.separator, lineEnd);
      output.Write(names.data(), names.size());
    }
    WriteTableLines(output, source, range, job, withNamesAndTimes, lineEnd);
  } catch (const CFileException& error) {
    ReportFileException(error);
    return false;
  }
  return true;
}

}  // namespace

bool WriteSpreadsheetTableWaveform(CFile& output, WaveformSource& source, const WriterJob& job) {
  return WriteWaveformTable(output, source, job, true);
}

bool WriteMathTableWaveform(CFile& output, WaveformSource& source, const WriterJob& job) {
  return WriteWaveformTable(output, source, job, false);
}

bool WriteSpreadsheetTableDatabase(CFile& output, WaveformSource& source, const WriterJob& job) {
  QuenWfmBase& waveform = source.Waveform();
  const morvane::ExportSettings& s = job.settings;
  const NumberSpelling spelling = job.Spelling();
  const std::string_view separator = job.separator;
  const std::string_view lineEnd = GetLineTerminator(output);
  const DatabaseGrid grid = ClipDatabaseGrid(source, s, false);
  const DatabaseTraversal traversal(s.orientation, grid.columns, grid.rowCount);
  const bool rowLines = s.orientation == 1 || s.orientation == 2;
  const bool downward = s.orientation == 2 || s.orientation == 4;
  const std::int32_t rows = grid.rowCount;
  // The value of database row `n` counted in the traversal's direction, and of exported column `n`.
  auto rowValue = [&](std::int64_t n) {
    return waveform.GetVerticalValue(static_cast<std::int32_t>(downward ? rows - 1 - n : n));
  };
  auto columnTime = [&](std::int64_t n) {
    return waveform.GetSampleTime(static_cast<std::int32_t>(grid.columns.Column(n)));
  };
  auto lineValue = [&](std::int64_t line) { return rowLines ? rowValue(line) : columnTime(line); };
  auto cellValue = [&](std::int64_t cell) { return rowLines ? columnTime(cell) : rowValue(cell); };
  const std::string rowsName = ColumnName(LabelOr(waveform, "value"), waveform.GetVerticalUnits());

  auto prefix = [&](TextLine& text, std::int64_t line) {
    text.General(lineValue(line), 0, kTimePrecision, spelling).Text(separator);
  };
  // Lines without counts are not written: a header can claim billions of them over no cells.
  const DatabaseBlocks blocks(source, traversal, traversal.CellsPerLine() > 0 ? traversal.LineCount() : 0,
                              job.tuning.blockCells);
  const DatabaseTextLines text(separator, lineEnd, prefix);
  try {
    if (s.includeHeader != 0) {
      TextLine names;
      names.Text(Quoted(rowLines ? rowsName + " \\ " + TimeName(waveform) : TimeName(waveform) + " \\ " + rowsName));
      for (std::int64_t cell = 0; cell < traversal.CellsPerLine(); ++cell) {
        names.Text(separator).General(cellValue(cell), 0, kTimePrecision, spelling);
      }
      names.Text(lineEnd);
      names.WriteTo(output);
    }
    WriteDatabaseBlocks(output, source, traversal, blocks, job.tuning, text, 0, [](std::int64_t) { return true; });
  } catch (const CFileException& error) {
    ReportFileException(error);
    return false;
  }
  return true;
}

}  // namespace morvane::detail
