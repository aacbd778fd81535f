/*
 * Names reach the system as the bytes given, with no conversion in either direction.
 */
#include "platform/native_path.h"

#include <sys/stat.h>

namespace morvane::detail {

namespace native_path {

std::filesystem::path ToPath(const std::string& name) { return std::filesystem::path(name); }

std::string FromPath(const std::filesystem::path& path) { return path.string(); }

std::size_t FileNameStart(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  // "a/b" gives 2; "a/" also gives 2, its length, so the last part is empty.
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::optional<FileIdentity> RegularFileIdentity(const std::string& name) {
  struct stat info {};
  // stat follows symbolic links, so a link yields its target's identity.
  if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

}  // namespace native_path

}  // namespace morvane::detail
