// Starting a thread can fail: a limit on processes, no address space left for its stack, or no
// memory for its state. The work then stays with the threads that did start, down to the caller's
// own.
#pragma once

#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace morvane::detail {

// Runs `start`, which starts a thread; answers false when the thread could not be started.
template <typename Start>
bool ThreadStarted(Start&& start) {
  try {
    start();
    return true;
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Answers false, with `thread` left as it was, when the thread could not be started.
template <typename Function>
bool TryStartThread(std::thread& thread, Function&& function) {
  return ThreadStarted([&] { thread = std::thread(std::forward<Function>(function)); });
}

// Answers false, with `threads` unchanged, when the thread could not be started.
template <typename Function>
bool TryStartThread(std::vector<std::thread>& threads, Function&& function) {
  return ThreadStarted([&] { threads.emplace_back(std::forward<Function>(function)); });
}

// How a pipeline starts worker number `worker`. Tests put a starter of their own in its place to
// make chosen starts fail.
struct ThreadStarter {
  template <typename Function>
  bool operator()(std::thread& thread, unsigned /*worker*/, Function&& function) const {
    return TryStartThread(thread, std::forward<Function>(function));
  }
};

}  // namespace morvane::detail
