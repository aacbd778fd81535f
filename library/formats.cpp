#include "morvane/formats.h"

#include "export/export_format.h"
#include "morvane/error.h"

namespace morvane {

using namespace detail;

std::vector<FormatInfo> Formats() {
  std::vector<FormatInfo> formats;
  for (const ExportFormat& format : ExportFormats()) {
    formats.push_back({std::string(format.name), format.code, std::string(format.extension),
                       std::string(format.description), format.IsText(), format.HasTable(), format.picture,
                       format.headerValues});
  }
  return formats;
}

std::string DerivedOutputName(const std::string& inputName, std::int32_t code, const std::string& directory) {
  const ExportFormat* format = FindFormatByCode(code);
  if (format == nullptr) throw Error(ErrorKind::invalidRequest, {}, "no format has the code " + std::to_string(code));
  // Folders may hold dots: the file name begins after the last slash.
  const std::size_t slash = inputName.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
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
