// The two vector-waveform layouts: a spreadsheet table of time and value with header cells, and a
// bare value column for a mathematics package with its header values in a separate file.
#pragma once

#include <cstdint>
#include <string_view>

#include "export/writer_job.h"
#include "export/text_line.h"
#include "platform/file.h"
#include "wfm/quen_wfm_base.h"
#include "wfm/waveform_source.h"

namespace morvane::detail {

// Each clips the range as ClipWaveformRange does.
bool WriteSpreadsheetWaveform(CFile& outputFile, WaveformSource& source, const WriterJob& job);

// Appends the three header cells of line `lineIndex` and a separator; nothing when includeHeader is 0.
void FormatWaveformHeaderCell(std::int64_t lineIndex, TextLine& buffer, QuenWfmBase& waveform,
                              std::string_view separator, std::string_view lineEnd, std::int64_t firstIndex,
                              std::int64_t lastIndex,
                              std::int64_t exportedFrames, std::int32_t includeHeader,
                              const NumberSpelling& spelling = {});

bool WriteMathWaveform(CFile& outputFile, WaveformSource& source, const WriterJob& job);

// Writes header value `valueIndex` (0 to 5) as a line of headerFile. Answers 1 when it was written
// or there was nothing to write, 0 after a reported write failure.
int WriteWaveformHeaderValue(CFile* headerFile, QuenWfmBase& waveform,
                             std::int32_t valueIndex, std::int64_t firstIndex, std::int64_t lastIndex,
                             std::int64_t exportedFrames, std::int32_t includeHeader,
                             const NumberSpelling& spelling = {});

}  // namespace morvane::detail
