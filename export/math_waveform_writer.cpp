// "/MCAD" and "/MLAB" for vector waveforms: one value per line and nothing else; the header values,
// when asked for, go to a separate header file before any value.
#include <string>

#include "export/export_range.h"
#include "export/value_column.h"
#include "export/waveform_blocks.h"
#include "export/waveform_writers.h"
#include "export/writer_conventions.h"

namespace {
constexpr std::int32_t kHeaderValues = 6;
}  // namespace

int WriteWaveformHeaderValue(CFile* headerFile, QuenWfmBase& waveform,
                             std::int32_t valueIndex, std::int64_t firstIndex, std::int64_t lastIndex,
                             std::int64_t exportedFrames, std::int32_t includeHeader,
                             const NumberSpelling& spelling) {
  if (includeHeader == 0 || headerFile == nullptr) return 1;
  TextLine text;
  switch (valueIndex) {
    case 0:
      text.Decimal(lastIndex - firstIndex + 1);
      break;
    case 1:
      text.General(waveform.GetSampleInterval(), 5, 3, spelling);
      break;
    case 2:
      text.Decimal(waveform.GetTriggerPoint() - firstIndex);
      break;
    case 3:
      text.General(waveform.GetTriggerTime(), 12, 9, spelling);
      break;
    case 4:
      text.General(waveform.GetHorizontalOffset(), 12, 9, spelling);
      break;
    case 5:
      if (exportedFrames < 2) return 1;
      text.Decimal(exportedFrames);
      break;
    default:
      return 1;
  }
  text.Text(GetLineTerminator(*headerFile));
  try {
    text.WriteTo(*headerFile);
  } catch (const CFileException& error) {
    ReportFileException(error);
    return 0;
  }
  return 1;
}

bool WriteMathWaveform(CFile& outputFile, WaveformSource& source, std::int32_t firstPoint, std::int32_t lastPoint,
                       std::string_view /*separator: a single column needs none*/, std::int32_t includeHeader,
                       CFile* headerFile, std::int32_t firstFrame, std::int32_t lastFrame,
                       const ExportTuning& tuning, const NumberSpelling& spelling) {
  QuenWfmBase& waveform = source.Waveform();
  const WaveformRange range = ClipWaveformRange(waveform, firstPoint, lastPoint, firstFrame, lastFrame);
  for (std::int32_t valueIndex = 0; valueIndex < kHeaderValues; ++valueIndex) {
    if (WriteWaveformHeaderValue(headerFile, waveform, valueIndex, range.firstIndex,
                                 range.lastIndex, range.ExportedFrames(), includeHeader, spelling) == 0) {
      return false;
    }
  }
  ValueColumn values(source, range, tuning, GetLineTerminator(outputFile), spelling);
  auto formatLines = [&](LineBlock& block, unsigned worker) { values.AppendAll(block.text, block, worker); };
  try {
    WriteWaveformLines(outputFile, source, range, tuning, false, values, formatLines);
  } catch (const CFileException& error) {
    ReportFileException(error);
    return false;
  }
  return true;
}
