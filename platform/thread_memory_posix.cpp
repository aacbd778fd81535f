#include "platform/thread_memory.h"

#include <malloc.h>
#include <pthread.h>

#include <cstddef>

namespace morvane::detail {

namespace thread_memory {

void ShareArenasAndShrinkStacks() {
  // One arena for every thread: the runs were no slower than with four arenas (int16 and float32
  // "/CSV" of 10 M points and a database, on 15 CPUs, measured).
  constexpr int kArenas = 1;
  constexpr std::size_t kStackBytes = 2 * 1024 * 1024;
  mallopt(M_ARENA_MAX, kArenas);
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) != 0) return;
  if (pthread_attr_setstacksize(&attributes, kStackBytes) == 0) pthread_setattr_default_np(&attributes);
  pthread_attr_destroy(&attributes);
}

}  // namespace thread_memory

}  // namespace morvane::detail
