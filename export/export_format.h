// The export formats, one row each: the command line, its usage text and the dispatcher all read
// this table, so a new format is one row here and one writer.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Which pair of writers (waveform, database) produces a format's layout.
enum class WriterFamily { spreadsheet, mathPackage };

struct ExportFormat {
  std::string_view formatSwitch;  // the command-line switch, matched exactly
  std::int32_t code;              // the request's format code
  std::string_view extension;     // replaces the input's in a derived output name
  std::string_view separator;     // between the cells of a line
  WriterFamily family;
  std::string_view name;          // a short name for the format, in lower case
};

// In the order that the usage text lists them.
inline constexpr std::array<ExportFormat, 4> kExportFormats{{
    {"/TXT", 2, "txt", "\t", WriterFamily::spreadsheet, "txt"},
    {"/CSV", 1, "csv", ",", WriterFamily::spreadsheet, "csv"},
    {"/MCAD", 3, "dat", "\t", WriterFamily::mathPackage, "mcad"},
    {"/MLAB", 4, "dat", "\t", WriterFamily::mathPackage, "mlab"},
}};

// The row of a switch, or nullptr for anything that is not exactly one.
constexpr const ExportFormat* FindFormatBySwitch(std::string_view formatSwitch) {
  for (const ExportFormat& format : kExportFormats) {
    if (format.formatSwitch == formatSwitch) return &format;
  }
  return nullptr;
}

// The row of a format code, or nullptr for a code that names no format.
constexpr const ExportFormat* FindFormatByCode(std::int32_t code) {
  for (const ExportFormat& format : kExportFormats) {
    if (format.code == code) return &format;
  }
  return nullptr;
}

// The row of a format's short name ("csv"), or nullptr.
constexpr const ExportFormat* FindFormatByName(std::string_view name) {
  for (const ExportFormat& format : kExportFormats) {
    if (format.name == name) return &format;
  }
  return nullptr;
}
