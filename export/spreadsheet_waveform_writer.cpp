// "/CSV" and "/TXT" for vector waveforms: one line per exported point, the time and the value, with
// descriptive header cells in the first three columns of the first seven lines.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "export/export_range.h"
#include "export/quoted_cell.h"
#include "export/short_text.h"
#include "export/value_column.h"
#include "export/waveform_blocks.h"
#include "export/waveform_text_lines.h"
#include "export/waveform_writers.h"
#include "export/writer_conventions.h"

namespace morvane::detail {

namespace {

constexpr std::int64_t kHeaderLines = 7;
constexpr int kTimeWidth = 12;

// Units stand bare in their cell; only a quote among them would start or break a quoted cell.
std::string UnitsCell(std::string_view units) {
  return units.find('"') == std::string_view::npos ? std::string(units) : Quoted(units);
}

}  // namespace

void FormatWaveformHeaderCell(std::int64_t lineIndex, TextLine& buffer, QuenWfmBase& waveform,
                              std::string_view separator, std::string_view lineEnd, std::int64_t firstIndex,
                              std::int64_t lastIndex,
                              std::int64_t exportedFrames, std::int32_t includeHeader,
                              const NumberSpelling& spelling) {
  if (includeHeader == 0) return;
  const std::string units = UnitsCell(waveform.GetHorizontalUnits());
  switch (lineIndex) {
    case 0:
      buffer.Text("\"Record Length\"").Text(separator).Decimal(lastIndex - firstIndex + 1).Text(separator);
      buffer.Text("\"Points\"").Text(separator);
      return;
    case 1:
      buffer.Text("\"Sample Interval\"").Text(separator).General(waveform.GetSampleInterval(), 12, 9, spelling);
      buffer.Text(separator).TextBreakingLines(units, lineEnd).Text(separator);
      return;
    case 2:
      buffer.Text("\"Trigger Point\"").Text(separator).Decimal(waveform.GetTriggerPoint() - firstIndex);
      buffer.Text(separator).Text("\"Samples\"").Text(separator);
      return;
    case 3:
      buffer.Text("\"Trigger Time\"").Text(separator).General(waveform.GetTriggerTime(), 12, 9, spelling);
      buffer.Text(separator).TextBreakingLines(units, lineEnd).Text(separator);
      return;
    case 4:
      buffer.TextBreakingLines(Quoted(waveform.GetLabel()), lineEnd).Text(separator).Text(separator).Text(separator);
      return;
    case 5:
      buffer.Text("\"Horizontial Offset\"").Text(separator).General(waveform.GetHorizontalOffset(), 12, 9, spelling);
      buffer.Text(separator).TextBreakingLines(units, lineEnd).Text(separator);
      return;
    case 6:
      if (exportedFrames >= 2) {
        buffer.Text("\"Segmark Count\"").Text(separator).Decimal(exportedFrames).Text(separator);
        buffer.Text("\"Frames\"").Text(separator);
        return;
      }
      break;
    default:
      break;
  }
  buffer.Text(separator).Text(separator).Text(separator);
}

bool WriteSpreadsheetWaveform(CFile& outputFile, WaveformSource& source, const WriterJob& job) {
  QuenWfmBase& waveform = source.Waveform();
  const morvane::ExportSettings& s = job.settings;
  const std::int32_t includeHeader = s.includeHeader;
  const std::string_view separator = job.separator;
  const NumberSpelling spelling = job.Spelling();
  const ExportTuning& tuning = job.tuning;
  const WaveformRange range = ClipWaveformRange(source, s);
  const std::string_view lineEnd = GetLineTerminator(outputFile);
  // The header cell groups depend on the line alone: lines 0 to 6 have their own, later lines
  // share three empty cells.
  std::vector<ShortText> groups;
  for (std::int64_t lineIndex = 0; lineIndex <= kHeaderLines; ++lineIndex) {
    TextLine group;
    FormatWaveformHeaderCell(lineIndex, group, waveform, separator, lineEnd, range.firstIndex, range.CountedLastIndex(),
                             range.ExportedFrames(), includeHeader, spelling);
    groups.emplace_back(group.View());
  }
  auto groupOf = [&](std::int64_t lineIndex) -> const ShortText& {
    return groups[static_cast<std::size_t>(std::min(lineIndex, kHeaderLines))];
  };
  ValueColumn values(source, range, tuning, lineEnd, spelling);

  const ShortText separatorText(separator);
  std::size_t longestGroup = 0;
  for (const ShortText& group : groups) longestGroup = std::max(longestGroup, group.size());
  // Each piece's fixed-size copy may store past the piece; the last piece's room covers it.
  const std::size_t maxLineBytes = std::max(longestGroup, ShortText::kStoreBytes) + spelling.MaxSampleBytes(kTimeWidth) +
                                   std::max(separator.size(), ShortText::kStoreBytes) + values.MaxCellBytes();

  auto formatLines = [&](LineBlock& block, unsigned worker) {
    block.encoded.ReserveMore(static_cast<std::size_t>(block.count) * maxLineBytes);
    numfmt::NineDigitRun times;
    const double* blockTimes = block.times.data();
    // Inline in each of the value column's loops, with the time: called, it cost some ten
    // instructions a line more.
    auto lineStart = [&](char* out, std::int32_t j) __attribute__((always_inline)) {
      out = groupOf(block.firstLine + j).CopyTo(out);
      if (includeHeader == 0) return out;
      return separatorText.CopyTo(spelling.NineDigitSample(out, times, blockTimes[j], kTimeWidth));
    };
    block.encoded.SetEnd(values.WriteLines(block.encoded.End(), block, worker, lineStart));
  };
  WaveformTextLines lines(source, values, includeHeader != 0, formatLines);
  try {
    std::int64_t lineIndex = WriteWaveformBlocks(outputFile, source, range, tuning, lines);
    // A short record still shows every header cell, each group on a line of its own.
    for (; lineIndex < kHeaderLines; ++lineIndex) {
      TextLine line;
      line.Text(groupOf(lineIndex).View()).Text(lineEnd);
      line.WriteTo(outputFile);
    }
  } catch (const CFileException& error) {
    ReportFileException(error);
    return false;
  }
  return true;
}

}  // namespace morvane::detail
