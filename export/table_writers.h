// The plain tables of --table: a names line and one line per point (or per database line), for
// importers that read a table with their defaults.
#pragma once

#include "export/writer_job.h"
#include "platform/file.h"
#include "wfm/waveform_source.h"

namespace morvane::detail {

// "csv" and "txt": the names line, then each point's time and its value in every exported frame.
bool WriteSpreadsheetTableWaveform(CFile& output, WaveformSource& source, const WriterJob& job);

// "mcad" and "mlab": the points-by-frames matrix alone, cells separated by a tab.
bool WriteMathTableWaveform(CFile& output, WaveformSource& source, const WriterJob& job);

// "csv" and "txt": a corner cell and the times of the columns (the row values when the lines are
// columns), then each line's row value (or time) and its counts, in the order of the orientation.
bool WriteSpreadsheetTableDatabase(CFile& output, WaveformSource& source, const WriterJob& job);

}  // namespace morvane::detail
