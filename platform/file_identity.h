// Which file a name or an open file is: its device (a volume's serial number on Windows) and its
// number there (the inode, or the file index). Two names are the same file exactly when these
// match, whatever path, case or link led to each.
#pragma once

#include <cstdint>

namespace morvane::detail {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  bool operator==(const FileIdentity&) const = default;
};

}  // namespace morvane::detail
