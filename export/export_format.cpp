/*
 * Keeps the table of export formats and answers the three lookups into it: by command line switch,
 * by numeric code and by short name. Each lookup passes its own test to one shared search, which
 * hands back a pointer to a row, and the caller then takes the writer from that row. The table is
 * constant, so lookups need no setup and no locking.
 */
#include "export/export_format.h"

#include <array>

#include "export/database_writers.h"
#include "export/table_writers.h"
#include "export/waveform_writers.h"

namespace morvane::detail {

// The binary formats' writers, one file each.
bool WriteNpyWaveform(CFile& output, WaveformSource& source, const WriterJob& job);
bool WriteNpyDatabase(CFile& output, WaveformSource& source, const WriterJob& job);
// The formats whose library is loaded at run time are in the table of a build that has it (CMake
// sets MORVANE_WITH_MAT and MORVANE_WITH_PICTURES).
#if MORVANE_WITH_MAT
bool WriteMatWaveform(CFile& output, WaveformSource& source, const WriterJob& job);
bool WriteMatDatabase(CFile& output, WaveformSource& source, const WriterJob& job);
#endif
#if MORVANE_WITH_PICTURES
// These share one condition with their rows in the table, because a row takes the address of its
// writers and so needs them at link time.
bool WritePngWaveform(CFile& output, WaveformSource& source, const WriterJob& job);
bool WritePngDatabase(CFile& output, WaveformSource& source, const WriterJob& job);
bool WriteSvgWaveform(CFile& output, WaveformSource& source, const WriterJob& job);
bool WriteSvgDatabase(CFile& output, WaveformSource& source, const WriterJob& job);
#endif

namespace {

// Rows are filled by position, so a new field of ExportFormat belongs at its end, with a default.
// A row that stops early has no table writers; the picture rows spell out both as nullptr only to
// reach the last flag. The array's length follows from the rows that the build includes.
constexpr std::array kFormats{
    ExportFormat{"txt", "/TXT", 2, "txt", "\t", "spreadsheet table, cells separated by a tab",
                 WriteSpreadsheetWaveform, WriteSpreadsheetDatabase, false, true, WriteSpreadsheetTableWaveform,
                 WriteSpreadsheetTableDatabase},
    ExportFormat{"csv", "/CSV", 1, "csv", ",", "spreadsheet table, cells separated by commas",
                 WriteSpreadsheetWaveform, WriteSpreadsheetDatabase, false, true, WriteSpreadsheetTableWaveform,
                 WriteSpreadsheetTableDatabase},
    ExportFormat{"mcad", "/MCAD", 3, "dat", "\t", "bare numbers for a mathematics package", WriteMathWaveform,
                 WriteMathDatabase, true, false, WriteMathTableWaveform, WriteMathDatabase},
    ExportFormat{"mlab", "/MLAB", 4, "dat", "\t", "the same as mcad, byte for byte", WriteMathWaveform,
                 WriteMathDatabase, true, false, WriteMathTableWaveform, WriteMathDatabase},
    ExportFormat{"npy", "", 11, "npy", "", "NumPy array: float64 values, or the int64 counts", WriteNpyWaveform,
                 WriteNpyDatabase, false, false},
#if MORVANE_WITH_MAT
    ExportFormat{"mat", "", 12, "mat", "", "MATLAB file: values, time and info; or counts", WriteMatWaveform,
                 WriteMatDatabase, false, false},
#endif
#if MORVANE_WITH_PICTURES
    ExportFormat{"png", "", 13, "png", "", "picture: the trace on a grid, or the database's hits", WritePngWaveform,
                 WritePngDatabase, false, false, nullptr, nullptr, true},
    ExportFormat{"svg", "", 14, "svg", "", "the same picture as png, drawn in SVG", WriteSvgWaveform,
                 WriteSvgDatabase, false, false, nullptr, nullptr, true},
#endif
};

// The first matching row wins. The loop variable must stay a reference: the returned pointer then
// points into the static table and remains valid, where the address of a copy would dangle.
template <typename Matches>
const ExportFormat* FindFormat(Matches&& matches) {
  for (const ExportFormat& format : kFormats) {
    if (matches(format)) return &format;
  }
  return nullptr;
}

}  // namespace

std::span<const ExportFormat> ExportFormats() { return kFormats; }

const ExportFormat* FindFormatBySwitch(std::string_view formatSwitch) {
  // A format without a switch holds an empty one, which an empty argument would otherwise match.
  if (formatSwitch.empty()) return nullptr;
  return FindFormat([&](const ExportFormat& format) { return format.formatSwitch == formatSwitch; });
}

// Codes are compared, not used as an index, since rows are not in code order: 3 fails against 2
// and 1, then finds mcad in the third row.
const ExportFormat* FindFormatByCode(std::int32_t code) {
  return FindFormat([&](const ExportFormat& format) { return format.code == code; });
}

// The comparison is exact, so "csv" finds its row and "CSV" gives nullptr.
const ExportFormat* FindFormatByName(std::string_view name) {
  return FindFormat([&](const ExportFormat& format) { return format.name == name; });
}

}  // namespace morvane::detail
