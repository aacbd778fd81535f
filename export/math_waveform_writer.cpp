// "/MCAD" and "/MLAB" for vector waveforms: one value per line and nothing else; the header values,
// when asked for, go to a separate header file before any value.
#include <string>

#include "export/export_range.h"
#include "export/value_column.h"
#include "export/waveform_blocks.h"
#include "export/waveform_text_lines.h"
#include "export/waveform_writers.h"
#include "export/writer_conventions.h"

namespace morvane::detail {

namespace {
constexpr std::int32_t kHeaderValues = 6;
}  // namespace

// Returns 0 only after a CFileException, which is reported here. A value that is left out still
// counts as success with 1, so the caller can run through the indices without knowing which of
// them apply.
int WriteWaveformHeaderValue(CFile* headerFile, QuenWfmBase& waveform,
                             std::int32_t valueIndex, std::int64_t firstIndex, std::int64_t lastIndex,
                             std::int64_t exportedFrames, std::int32_t includeHeader,
                             const NumberSpelling& spelling) {
  if (includeHeader == 0 || headerFile == nullptr) return 1;
  TextLine text;
  switch (valueIndex) {
    case 0:
      // Both ends are included: indices 100 to 599 give 500.
      text.Decimal(lastIndex - firstIndex + 1);
      break;
    case 1:
      text.General(waveform.GetSampleInterval(), 5, 3, spelling);
      break;
    case 2:
      // Counted from the first exported point, so it turns negative when the export starts after
      // the trigger: trigger point 100 with firstIndex 250 gives -150.
      text.Decimal(waveform.GetTriggerPoint() - firstIndex);
      break;
    case 3:
      text.General(waveform.GetTriggerTime(), 12, 9, spelling);
      break;
    case 4:
      text.General(waveform.GetHorizontalOffset(), 12, 9, spelling);
      break;
    case 5:
      // A single frame leaves this line out, so the header has five lines for one frame and six
      // from two frames on.
      if (exportedFrames < 2) return 1;
      text.Decimal(exportedFrames);
      break;
    default:
      return 1;
  }
  // The line end is that of the header file, not of the output that takes the samples.
  text.Text(GetLineTerminator(*headerFile));
  try {
    text.WriteTo(*headerFile);
  } catch (const CFileException& error) {
    ReportFileException(error);
    return 0;
  }
  return 1;
}

bool WriteMathWaveform(CFile& outputFile, WaveformSource& source, const WriterJob& job) {
  QuenWfmBase& waveform = source.Waveform();
  const morvane::ExportSettings& s = job.settings;
  const NumberSpelling spelling = job.Spelling();
  const WaveformRange range = ClipWaveformRange(source, s);
  // A failed header write ends the export before the first sample is written.
  for (std::int32_t valueIndex = 0; valueIndex < kHeaderValues; ++valueIndex) {
    if (WriteWaveformHeaderValue(job.headerFile, waveform, valueIndex, range.firstIndex, range.CountedLastIndex(),
                                 range.ExportedFrames(), s.includeHeader, spelling) == 0) {
      return false;
    }
  }
  // A single column needs no separator.
  ValueColumn values(source, range, job.tuning, GetLineTerminator(outputFile), spelling);
  // Captures values by reference, so values has to outlive lines and the WriteWaveformBlocks call
  // that uses them.
  auto formatLines = [&](LineBlock& block, unsigned worker) { values.AppendAll(block.encoded, block, worker); };
  WaveformTextLines lines(source, values, false, formatLines);
  try {
    WriteWaveformBlocks(outputFile, source, range, job.tuning, lines);
  } catch (const CFileException& error) {
    ReportFileException(error);
    return false;
  }
  return true;
}

}  // namespace morvane::detail
