// File names as the program holds them, UTF-8 bytes as the command line gave them, and as the
// system's file interfaces take them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_identity.h"

namespace morvane::detail {

namespace native_path {

// The name for std::filesystem, and back.
std::filesystem::path ToPath(const std::string& name);
std::string FromPath(const std::filesystem::path& path);

// Where the last part of a name begins, after its folders: past the last '/' (on Windows also the
// last '\' or a drive's ':').
std::size_t FileNameStart(std::string_view name);

// The regular file that the name leads to; nothing for a missing name or anything but a regular file.
std::optional<FileIdentity> RegularFileIdentity(const std::string& name);

}  // namespace native_path

}  // namespace morvane::detail
