/*
 * Splits the full wide path of an output at its last backslash into folder and file name, and
 * builds the paths of sibling files from that folder.
 */
#include "platform/output_location.h"

#include <cerrno>

#include "platform/wide_names.h"

namespace morvane::detail {

OutputLocation::~OutputLocation() = default;
OutputLocation::OutputLocation(OutputLocation&& other) noexcept = default;
OutputLocation& OutputLocation::operator=(OutputLocation&& other) noexcept = default;

int OutputLocation::Resolve(const std::string& outputName) {
  path_ = wide_names::SystemName(outputName);
  const std::size_t separator = path_.find_last_of(L'\\');
  // A root ("C:\") has no folder to write a temporary file in.
  if (separator == std::wstring::npos || separator + 1 == path_.size()) return ENOENT;
  // The separator is left out: "\\?\C:\scope.csv" gives the folder "\\?\C:", and PathOf puts the
  // backslash back.
  folderPath_ = path_.substr(0, separator);
  name_ = wide_names::Utf8FromWide(std::wstring_view(path_).substr(separator + 1));
  return 0;
}

std::wstring OutputLocation::PathOf(const std::string& name) const {
  return folderPath_ + L"\\" + wide_names::WideFromUtf8(name);
}

}  // namespace morvane::detail
