// Starting a thread can fail: a limit on processes, or no address space left for its stack. The
// work then stays with the threads that did start, down to the caller's own.
#pragma once

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// Answers false, with `threads` unchanged, when the thread could not be started.
template <typename Function>
bool TryStartThread(std::vector<std::thread>& threads, Function&& function) {
  try {
    threads.emplace_back(std::forward<Function>(function));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}
