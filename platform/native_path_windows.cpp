/*
 * Converts names between UTF-8 and the wide text of Windows paths, but finds the last part on the
 * UTF-8 bytes.
 */
#include "platform/native_path.h"

#include "platform/wide_names.h"
#include "platform/windows_files.h"

namespace morvane::detail {

namespace native_path {

std::filesystem::path ToPath(const std::string& name) { return std::filesystem::path(wide_names::WideFromUtf8(name)); }

std::string FromPath(const std::filesystem::path& path) { return wide_names::Utf8FromWide(path.native()); }

std::size_t FileNameStart(std::string_view name) {
  // ASCII bytes never occur inside a multi-byte UTF-8 character, so a byte search cannot split
  // one; "C:a" gives 2.
  const std::size_t separator = name.find_last_of("/\\:");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

std::optional<FileIdentity> RegularFileIdentity(const std::string& name) {
  const std::wstring path = wide_names::SystemName(name);
  // Folders are turned away before their identity is asked for.
  if (windows_files::IsFolder(path)) return std::nullopt;
  return windows_files::IdentityAt(path);
}

}  // namespace native_path

}  // namespace morvane::detail
