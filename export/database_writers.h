// The two waveform-database layouts: a spreadsheet grid of hit counts with nine header cells, and a
// bare matrix for a mathematics package with six header values.
#pragma once

#include <cstdint>
#include <string_view>

#include "export/writer_job.h"
#include "export/text_line.h"
#include "platform/file.h"
#include "wfm/quen_wfm_base.h"
#include "wfm/waveform_source.h"

namespace morvane::detail {

// Each clips the grid as ClipDatabaseGrid does.
bool WriteSpreadsheetDatabase(CFile& outputFile, WaveformSource& source, const WriterJob& job);

// Appends the two header cells of line `lineIndex`; nothing when includeHeader is 0.
void FormatDatabaseHeaderCell(std::int32_t orientation, std::int64_t lineIndex, TextLine& buffer,
                              QuenWfmBase& waveform, std::string_view separator, std::int64_t firstIndex,
                              std::int64_t lastIndex, std::int32_t rowCount, std::int32_t includeHeader,
                              const NumberSpelling& spelling = {});

bool WriteMathDatabase(CFile& outputFile, WaveformSource& source, const WriterJob& job);

// Writes header value `lineIndex` and the suffix to headerFile. Answers false only after a reported
// write failure.
bool WriteDatabaseHeaderValue(CFile* headerFile, std::string_view suffix, QuenWfmBase& waveform,
                              std::int64_t lineIndex, std::int64_t firstIndex, std::int64_t lastIndex,
                              std::int32_t rowCount, std::int32_t includeHeader, const NumberSpelling& spelling = {});

}  // namespace morvane::detail
