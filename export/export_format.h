// The export formats, one row each, holding everything about a format: its names, its extension,
// its writers and what it accepts. The command lines, the usage and help texts, the dispatcher and
// the fuzzer read the table, so a new format is one row and one writer file.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "export/writer_job.h"

namespace morvane::detail {

class CFile;
class WaveformSource;

// Every writer: true when the whole output was written, false after a reported failure.
using FormatWriter = bool (*)(CFile& output, WaveformSource& source, const WriterJob& job);

struct ExportFormat {
  std::string_view name;          // for -t, in lower case
  std::string_view formatSwitch;  // of the specified command line, matched exactly; empty: none
  std::int32_t code;              // the request's format code: 1 to 4 for the switches, then from 11
  std::string_view extension;     // of a derived output name
  std::string_view separator;     // between the cells of a text line; empty for a binary format
  std::string_view description;   // for the help text
  FormatWriter waveformWriter;
  FormatWriter databaseWriter;
  bool headerValues;              // writes header values to a header file of their own
  bool restartsColumnsBeyondRecord;  // a first database column beyond the record exports from the first
  // The plain tables of --table; none for a format that has no table.
  FormatWriter tableWaveformWriter = nullptr;
  FormatWriter tableDatabaseWriter = nullptr;
  bool picture = false;             // drawn: takes the picture's size and vertical range

  // Text layouts take the not-a-number text, line ends, exact numbers and header cells.
  bool IsText() const { return !separator.empty(); }
  bool HasTable() const { return tableWaveformWriter != nullptr; }
  // A table for a spreadsheet: the text layouts whose header values are cells of the output.
  bool IsSpreadsheet() const { return IsText() && !headerValues; }
  // The writer for a kind of data, as a table or not.
  FormatWriter WriterFor(bool database, bool table) const {
    if (table) return database ? tableDatabaseWriter : tableWaveformWriter;
    return database ? databaseWriter : waveformWriter;
  }
};

// In the order that the usage texts list them.
std::span<const ExportFormat> ExportFormats();

// The row of a switch, or nullptr for anything that is not exactly one.
const ExportFormat* FindFormatBySwitch(std::string_view formatSwitch);

// The row of a format code, or nullptr for a code that names no format.
const ExportFormat* FindFormatByCode(std::int32_t code);

// The row of a format's short name ("csv"), or nullptr.
const ExportFormat* FindFormatByName(std::string_view name);

}  // namespace morvane::detail
