// The files that an interruption deals with, in a fixed table of slots that a signal handler (or
// Windows' console control handler) may read: each file is swapped into an empty slot whole, and
// taken out whole, with no lock. What identifies a file is each platform's own (`File`).
#pragma once

#include <atomic>
#include <new>
#include <string>
#include <utility>

#include "platform/interrupt_cleanup.h"

namespace morvane::detail {

namespace interrupt_cleanup {

// The lines that an interruption prints about an output written in place, ready before it comes.
struct InterruptLines {
  std::string removed;
  std::string emptied;

  static InterruptLines For(OnInterrupt action, const char* shownName) {
    if (action != OnInterrupt::removeOrEmpty) return {};
    const std::string unfinished = std::string("Morvane: Fatal Error - Interrupted: the unfinished ") + shownName;
    return {unfinished + " was removed\n", unfinished + " could not be removed and was emptied\n"};
  }
};

template <typename File>
class ArmedFiles {
 public:
  // Takes the file over and answers its slot, or -1 when no slot is free or there is no memory.
  template <typename... Fields>
  int Add(Fields&&... fields) {
    auto* file = new (std::nothrow) File{std::forward<Fields>(fields)...};
    if (file == nullptr) return -1;
    for (int slot = 0; slot < kSlots; ++slot) {
      File* empty = nullptr;
      if (slots_[slot].compare_exchange_strong(empty, file)) return slot;
    }
    delete file;
    return -1;
  }

  void Remove(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    delete slots_[slot].exchange(nullptr);
  }

  // Calls each(file) for every armed file, taking it out first: in the handler, which ends the
  // process, so nothing is freed.
  template <typename Each>
  void TakeEach(Each&& each) {
    for (std::atomic<File*>& slot : slots_) {
      if (File* file = slot.exchange(nullptr)) each(*file);
    }
  }

 private:
  static constexpr int kSlots = 128;
  std::atomic<File*> slots_[kSlots]{};
};

}  // namespace interrupt_cleanup

}  // namespace morvane::detail
