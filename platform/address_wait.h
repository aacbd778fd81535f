// Waiting on a 32-bit atomic word until another thread changes it, and waking those who wait.
// std::atomic's own wait and notify_all where the standard library builds them on the system's
// address waits (a futex on Linux); on Windows the system's own WaitOnAddress: the library of
// mingw-w64's GCC 12 builds them on a shared condition variable instead, which can miss a notify
// and leave a waiter asleep for ever (GCC bug 106183).
#pragma once

#include <atomic>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace morvane::detail {

namespace address_wait {

// Returns once `word` may hold something other than `seen` (it may also return spuriously).
inline void WaitWhile(const std::atomic<std::uint32_t>& word, std::uint32_t seen) {
#ifdef _WIN32
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  if (word.load(std::memory_order_acquire) != seen) return;
  WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&word), &seen, sizeof seen, INFINITE);
  std::atomic_thread_fence(std::memory_order_acquire);
#else
  word.wait(seen, std::memory_order_acquire);
#endif
}

inline void WakeAll(std::atomic<std::uint32_t>& word) {
#ifdef _WIN32
  WakeByAddressAll(&word);
#else
  word.notify_all();
#endif
}

}  // namespace address_wait

}  // namespace morvane::detail
