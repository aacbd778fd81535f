// The single door between the run and the writers: picks the layout by format and kind of data, and
// discards the output of a failed conversion.
#pragma once

#include <cstdint>

#include "export/conversion_request.h"
#include "export/export_tuning.h"

namespace morvane::detail {

class CStdioFile;

// Answers 0 when the writer succeeded, 1 otherwise; on failure the output file is closed and what
// it wrote is deleted.
std::int32_t ConvertWaveform(const ConversionRequest& request, const ExportTuning& tuning = {});

// Closes the output of a failed conversion and deletes what it wrote; a deletion that fails is
// reported as "Cannot delete <output>: <description>".
void DiscardFailedOutput(CStdioFile& output);

}  // namespace morvane::detail
