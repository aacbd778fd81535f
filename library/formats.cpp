#include "morvane/formats.h"

#include "export/export_format.h"
#include "morvane/error.h"
#include "platform/native_path.h"

namespace morvane {

using namespace detail;

namespace {

FormatInfo PublicRow(const ExportFormat& row) {
  FormatInfo format;
  format.name = row.name;
  format.code = row.code;
  format.extension = row.extension;
  format.description = row.description;
  format.text = row.IsText();
  format.table = row.HasTable();
  format.picture = row.picture;
  format.headerValues = row.headerValues;
  format.formatSwitch = row.formatSwitch;
  format.spreadsheet = row.IsSpreadsheet();
  return format;
}

// The format table's rows as callers see them, in the same order.
const std::vector<FormatInfo>& PublicRows() {
  static const std::vector<FormatInfo> rows = [] {
    std::vector<FormatInfo> all;
    for (const ExportFormat& row : ExportFormats()) all.push_back(PublicRow(row));
    return all;
  }();
  return rows;
}

// The public row of a table row that the table's own finders found.
const FormatInfo* PublicRowOf(const ExportFormat* row) {
  if (row == nullptr) return nullptr;
  return &PublicRows()[static_cast<std::size_t>(row - ExportFormats().data())];
}

}  // namespace

const std::vector<FormatInfo>& Formats() { return PublicRows(); }

const FormatInfo* FindFormatByCode(std::int32_t code) { return PublicRowOf(detail::FindFormatByCode(code)); }

const FormatInfo* FindFormatByName(std::string_view name) { return PublicRowOf(detail::FindFormatByName(name)); }

const FormatInfo* FindFormatBySwitch(std::string_view formatSwitch) {
  return PublicRowOf(detail::FindFormatBySwitch(formatSwitch));
}

std::string DerivedOutputName(const std::string& inputName, std::int32_t code, const std::string& directory) {
  const ExportFormat* format = detail::FindFormatByCode(code);
  if (format == nullptr) throw Error(ErrorKind::invalidRequest, {}, "no format has the code " + std::to_string(code));
  // Folders may hold dots: the file name begins after the last folder separator.
  const std::size_t nameStart = detail::native_path::FileNameStart(inputName);
  std::string stem = inputName.substr(nameStart);
  // A leading dot makes a hidden name, not an extension.
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string::npos && dot > 0) stem.resize(dot);
  const std::string fileName = stem + "." + std::string(format->extension);
  if (!directory.empty()) {
    return directory.back() == '/' ? directory + fileName : directory + "/" + fileName;
  }
  return inputName.substr(0, nameStart) + fileName;
}

}  // namespace morvane
