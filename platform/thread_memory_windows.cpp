#include "platform/thread_memory.h"

namespace morvane::detail {

namespace thread_memory {

// Nothing to change: the Windows heap keeps no arena per thread, and a thread's stack is reserved
// at the size that the executable's header sets (the linker's 2 MB), committed only as it grows.
void ShareArenasAndShrinkStacks() {}

}  // namespace thread_memory

}  // namespace morvane::detail
