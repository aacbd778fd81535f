#include "platform/interrupt_cleanup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace interrupt_cleanup {
namespace {

// The handler only reads these: each path is swapped in whole while its slot is empty.
constexpr int kSlots = 128;
std::atomic<char*> armedPaths[kSlots];

// Holds alive in any thread, and the signal that came during one.
std::atomic<int> holds{0};
std::atomic<int> pendingSignal{0};

void RemoveArmedPathsAndDie(int signalNumber) {
  if (holds.load() > 0) {
    pendingSignal.store(signalNumber);
    if (holds.load() > 0) return;
    // The last hold went meanwhile: whoever takes the pending signal back carries it out.
    if (pendingSignal.exchange(0) == 0) return;
  }
  for (std::atomic<char*>& slot : armedPaths) {
    char* path = slot.exchange(nullptr);
    if (path != nullptr) ::unlink(path);
  }
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

// A signal ignored at start (nohup, a background job of a script) stays ignored: the caller asked
// for the run to survive it.
void InstallUnlessIgnored(int signalNumber) {
  struct sigaction current {};
  if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = RemoveArmedPathsAndDie;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
}

sigset_t HandledSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

}  // namespace

SignalsHeld::SignalsHeld() {
  sigset_t held = HandledSignals();
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
  holds.fetch_add(1);
}

SignalsHeld::~SignalsHeld() {
  const bool last = holds.fetch_sub(1) == 1;
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  // A signal deferred by another thread's handler is sent again, to whichever thread takes it now.
  if (last) {
    if (int signalNumber = pendingSignal.exchange(0); signalNumber != 0) ::kill(::getpid(), signalNumber);
  }
}

void InstallHandlers() {
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  InstallUnlessIgnored(SIGINT);
  InstallUnlessIgnored(SIGTERM);
  InstallUnlessIgnored(SIGHUP);
}

int Arm(const char* path) {
  if (path == nullptr || *path == '\0') return -1;
  std::size_t length = std::strlen(path);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return -1;
  std::memcpy(copy, path, length + 1);
  for (int slot = 0; slot < kSlots; ++slot) {
    char* empty = nullptr;
    if (armedPaths[slot].compare_exchange_strong(empty, copy)) return slot;
  }
  std::free(copy);
  return -1;
}

void Disarm(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  std::free(armedPaths[slot].exchange(nullptr));
}

}  // namespace interrupt_cleanup
