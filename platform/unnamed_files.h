// Unnamed files (O_TMPFILE): a file made in a directory without a name, which goes with its last
// descriptor unless it is linked.
#pragma once

#include <cerrno>

namespace morvane::detail {

// Whether an unnamed open failed only because the file system or the kernel has no unnamed files,
// so that a named file has to do.
inline bool UnnamedFilesUnsupported(int reason) { return reason == EOPNOTSUPP || reason == EISDIR || reason == EINVAL; }

}  // namespace morvane::detail
