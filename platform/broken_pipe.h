// Whether the reader of the standard output has gone, as when `head` has read enough: a producer
// in a pipeline then stops quietly, as SIGPIPE would stop it.
#pragma once

namespace morvane::detail {

namespace broken_pipe {

// True when the standard output is a pipe or socket whose reading end is closed.
bool StandardOutputHasNoReader();

}  // namespace broken_pipe

}  // namespace morvane::detail
