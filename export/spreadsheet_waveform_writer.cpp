// "/CSV" and "/TXT" for vector waveforms: one line per exported point, the time and the value, with
// descriptive header cells in the first three columns of the first seven lines.
#include <cmath>

#include "export/export_range.h"
#include "export/sample_blocks.h"
#include "export/waveform_writers.h"
#include "export/writer_conventions.h"

namespace {

constexpr std::int64_t kHeaderLines = 7;

void AppendNumberOrNotAvailable(TextLine& line, double value, int width, int precision) {
  if (std::isnan(value)) {
    line.Text("#N/A");
  } else {
    line.General(value, width, precision);
  }
}

void AppendDataPart(TextLine& line, double time, double value, std::string_view separator,
                    std::int32_t includeHeader) {
  if (includeHeader != 0) {
    AppendNumberOrNotAvailable(line, time, 12, 9);
    line.Text(separator);
  }
  AppendNumberOrNotAvailable(line, value, 12, 7);
  line.Text(GetLineTerminator());
}

}  // namespace

void FormatWaveformHeaderCell(std::int64_t lineIndex, TextLine& buffer, QuenWfmBase& waveform,
                              std::string_view separator, std::int64_t firstIndex, std::int64_t lastIndex,
                              std::int64_t exportedFrames, std::int32_t includeHeader) {
  if (includeHeader == 0) return;
  const std::string_view units = waveform.GetHorizontalUnits();
  switch (lineIndex) {
    case 0:
      buffer.Text("\"Record Length\"").Text(separator).Decimal(lastIndex - firstIndex + 1).Text(separator);
      buffer.Text("\"Points\"").Text(separator);
      return;
    case 1:
      buffer.Text("\"Sample Interval\"").Text(separator).General(waveform.GetSampleInterval(), 12, 9);
      buffer.Text(separator).Text(units).Text(separator);
      return;
    case 2:
      buffer.Text("\"Trigger Point\"").Text(separator).Decimal(waveform.GetTriggerPoint() - firstIndex);
      buffer.Text(separator).Text("\"Samples\"").Text(separator);
      return;
    case 3:
      buffer.Text("\"Trigger Time\"").Text(separator).General(waveform.GetTriggerTime(), 12, 9);
      buffer.Text(separator).Text(units).Text(separator);
      return;
    case 4:
      buffer.Text("\"").Text(waveform.GetLabel()).Text("\"").Text(separator).Text(separator).Text(separator);
      return;
    case 5:
      buffer.Text("\"Horizontial Offset\"").Text(separator).General(waveform.GetHorizontalOffset(), 12, 9);
      buffer.Text(separator).Text(units).Text(separator);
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

bool WriteSpreadsheetWaveform(CFile& outputFile, QuenWfmBase& waveform, std::int32_t firstPoint,
                              std::int32_t lastPoint, std::string_view separator, std::int32_t includeHeader,
                              std::int32_t firstFrame, std::int32_t lastFrame) {
  const WaveformRange range = ClipWaveformRange(waveform, firstPoint, lastPoint, firstFrame, lastFrame);
  const std::int64_t exportedFrames = range.ExportedFrames();
  SampleBlocks blocks(range);
  TextLine line;
  std::int64_t lineIndex = 0;
  auto startLine = [&] {
    line.Clear();
    FormatWaveformHeaderCell(lineIndex, line, waveform, separator, range.firstIndex, range.lastIndex,
                             exportedFrames, includeHeader);
  };
  try {
    for (std::int64_t frame = range.firstFrameIndex; frame <= range.lastFrameIndex; ++frame) {
      blocks.ForEachBlock(waveform, frame, [&](std::int64_t start, std::int32_t count, const double* values) {
        for (std::int32_t j = 0; j < count; ++j) {
          startLine();
          double time = waveform.GetSampleTime(static_cast<std::int32_t>(start + j));
          AppendDataPart(line, time, values[j], separator, includeHeader);
          line.WriteTo(outputFile);
          ++lineIndex;
        }
      });
    }
    for (; lineIndex < kHeaderLines; ++lineIndex) {
      startLine();
      line.Text(GetLineTerminator());
      line.WriteTo(outputFile);
    }
  } catch (const CFileException& error) {
    ReportFileException(error);
    return false;
  }
  return true;
}
