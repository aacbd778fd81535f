// The names of the temporary files that an output is written to before it takes its own name, and
// the removal of those that a run killed outright (kill -9, a crash) left behind.
//
// A name says who made it: ".morvane-" followed by the boot, the process namespace and the process
// id of its maker, and six random letters. A leftover is provably ours, and removed, only when it
// was made during this boot in this process namespace by a process that no longer exists, and is a
// regular file of the caller's own with no other link. Anything else of that pattern (another
// machine's on a shared file system, another user's, one whose maker still runs) is left alone.
#pragma once

#include <string>

namespace morvane::detail {

namespace leftover_files {

// A fresh name for a temporary file; `attempt` varies it when a name is taken.
std::string TemporaryName(unsigned attempt);

// Removes the provable leftovers in the folder open as `folder` (an O_PATH descriptor will do), the
// first time a process asks about that folder.
void RemoveLeftovers(int folder);

}  // namespace leftover_files

}  // namespace morvane::detail
